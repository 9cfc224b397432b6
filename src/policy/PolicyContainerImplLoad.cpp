// Loading installed policy header files into the policy cache.

#include <QxConf/PolicyContainerImpl.h>

#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PlainName.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>
#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/DirLister_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/TextEscape.h>

#include <vector>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

const String_t kHeaderSuffix(ConfBase::Get_g_FileSuffix());

// A type name becomes a directory below the policy directory: only a plain
// name may.
void CheckTypeDirectoryName(const String_t& typeName) {
    if (PlainName::IsPlain(typeName)) return;
    QxMubMsg::Message_t message = QxMubMsg::CreateError_t(
        Catalog::GetCatalog(), 0, String_t("The policy type name '%1' cannot name a policy directory."));
    // A null name is shown as empty, and control characters are escaped so that they cannot
    // disturb the message or the trace.
    message << QxMubStr::EscapeControl(typeName.IsNull() ? String_t("") : typeName);
    Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), message, 12);
}

// One load: the directories the options choose, their header files, one
// handler reused for every file, and the files that could not be read.
class CacheLoader {
public:
    CacheLoader(PolicyContainerImpl& cache, const PolicyContainer::OptionsImpl& options)
        : m_cache(cache), m_kind(options.GetKind()), m_value(options.GetValue()),
          m_base(DirectoryImpl::GetPolicyDirectory()) {}

    // Files that fail to parse do not stop the run. They are collected and raised after the loop,
    // when the readable headers are already in the cache, so a caller that gets
    // PolicyFileException may still find new policies there.
    int Run() {
        // Declared outside the try because the check for an empty list below needs it.
        std::vector<File_t> directories;
        try {
            directories = Directories();
            for (const File_t& directory : directories) LoadDirectory(directory);
        } catch (const QxMubMsg::RuntimeException_t& e) {
            RaiseWrapped<QxMubMsg::RuntimeException_t>(GetPolicyTrace(), ErrorMsg(58), e);
        }
        // The two kinds that name a type return exactly one directory, so an empty list here means
        // that the policy directory itself has no entries. That is a warning and a count of 0, not
        // an error.
        if (directories.empty() && (m_kind == PolicyContainer::AllPolicies || m_kind == PolicyContainer::PolicyId)) {
            TraceMessage(GetPolicyTrace(), 2, WarnMsg(59));
            return 0;
        }
        RaiseCollected<PolicyFileException>(m_unreadable);
        return m_added;
    }

private:
    // Besides choosing the directories, this sets m_namePart or m_wantedName, which LoadFile and
    // LoadId compare against. It must therefore run before the first LoadDirectory.
    std::vector<File_t> Directories() {
        switch (m_kind) {
            case PolicyContainer::PolicyTypeName:
                CheckTypeDirectoryName(m_value);
                return {File_t(m_base, m_value)};
            case PolicyContainer::PolicyNameAndType: {
                String_t typePart;
                // For "Web=QxType" the name part is "Web" and the directory is "qxtype". Only the
                // type part is lowered; the name keeps its case because LoadFile compares it
                // exactly with the name in the header.
                SelectionContainer::SplitAttribute(m_value, m_namePart, typePart);
                SelectionContainer::CheckAttributeParameter(m_namePart);
                SelectionContainer::CheckAttributeParameter(typePart);
                typePart = typePart.ToLower();
                CheckTypeDirectoryName(typePart);
                return {File_t(m_base, typePart)};
            }
            default:
                // AllPolicies comes through here too but does not use the wanted name. The listing
                // may hold plain files as well as type directories, and LoadId handles both.
                m_wantedName = m_value + kHeaderSuffix;
                return QxMubIo::DirLister_t(m_base).GetFiles();
        }
    }

    void LoadDirectory(const File_t& directory) {
        if (m_kind == PolicyContainer::PolicyId) return LoadId(directory);
        m_files.ExtractPolicyFilenames(directory);
        for (int i = 0, n = m_files.GetPolicyFilenameCount(); i < n; ++i) {
            // A name and type select a single policy, so the search ends at the first header
            // added. A file with another name or one that cannot be read gives false, and the
            // search goes on.
            if (LoadFile(m_files.GetPolicyFilename(i)) && m_kind == PolicyContainer::PolicyNameAndType) return;
        }
    }

    // A policy id names one file in each type directory: it is looked up
    // there instead of listing the directory. An id that is not a plain name
    // matches no listed file.
    void LoadId(const File_t& entry) {
        if (!PlainName::IsPlain(m_value)) return;
        if (entry.IsDirectory()) {
            const File_t file(entry, m_wantedName);
            // Most ids exist in few type directories, so a missing file is passed over here;
            // parsing it would put it among the unreadable files.
            if (file.Exists()) LoadFile(file);
        } else if (entry.GetName() == m_wantedName) {
            LoadFile(entry);  // a header file directly in the policy directory
        }
    }

    // True when the file's header was added.
    bool LoadFile(const File_t& file) {
        try {
            // The handler still holds what it took from the file before, so it is prepared again
            // ahead of each parse.
            m_handler.InitRead();
            PolicyXmlParser::Parse(file, m_handler);
            const QxMubRef::RefPtr_t<PolicyHeaderImpl> header = m_handler.GetPolicyHeader();
            // The name is known only after parsing, so each candidate file is read in full before
            // it can be turned down. A mismatch is traced and is not an error.
            if (m_kind == PolicyContainer::PolicyNameAndType && header->GetName() != m_namePart) {
                Trace(GetPolicyTrace(), 25, [&] { return "Ignoring file: " + file.GetPath(); });
                return false;
            }
            Trace(GetPolicyTrace(), 17, [&] {
                return "Adding policy '" + header->GetContainerId() + "' from file '" + file.GetPath() + "'.";
            });
            m_cache.Add(header.Get());
            // Counted after Add has returned, so a header whose adding throws is reported as
            // unreadable and not included in the result.
            ++m_added;
            return true;
        } catch (const QxMubMsg::RuntimeException_t& e) {
            Unreadable(file, e);
        } catch (const QxMubMsg::IllegalArgumentError_t& e) {
            // A value the header refuses (an attribute name with "=") makes
            // that file unreadable, not the whole cache.
            Unreadable(file, e);
        }
        return false;
    }

    // Keeps the cause as details of a warning that names the file, and lets the loop continue with
    // the next one.
    void Unreadable(const File_t& file, const QxMubMsg::Exception_t& e) {
        QxMubMsg::Message_t message = WarnMsg(57) << file.GetAbsolutePath();
        message.AddDetails(e.GetMessageList());
        m_unreadable.Add(Traced(GetPolicyTrace(), message, 2));
    }

    PolicyContainerImpl& m_cache;
    const PolicyContainer::OptionsKind m_kind;
    const String_t m_value;
    const File_t m_base;
    String_t m_namePart;    // kind 3
    String_t m_wantedName;  // kind 1: the id's header file name
    PolicyXmlHandler m_handler;
    DirectoryImpl m_files;
    QxMubMsg::MessageList_t m_unreadable;
    int m_added = 0;
};

}  // namespace

// Each call builds its own loader, so the count and the list of unreadable files start empty and
// only the cache carries over between calls.
int PolicyContainerImpl::CheckPolicy(const PolicyContainer::OptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "CheckPolicy", __FILE__, __LINE__);
    return CacheLoader(*this, options).Run();
}

// Looks the ids up one after the other and adds up the files found: an id present in two type
// directories counts 2. If the lookup of one id throws, the ids after it are not looked up, while
// headers added earlier stay in the cache.
int PolicyContainerImpl::CheckPolicy(const String_t& ids) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "CheckPolicy for id list", __FILE__, __LINE__);
    int total = 0;
    PolicyContainer::OptionsImpl options;
    options.SetKind(PolicyContainer::PolicyId);
    for (const String_t& id : SelectionContainer::GetVectorFromString(ids.ToLower())) {
        options.SetValue(id);
        const int found = CheckPolicy(options);
        Trace(GetPolicyTrace(), 25, [&] {
            return "Found '" + QxMubStr::NumToStr(found) + "' policy file(s) for id '" + id + "'.";
        });
        total += found;
    }
    return total;
}

// Relies on the kind that a default OptionsImpl starts with.
int PolicyContainerImpl::CheckPolicy() { return CheckPolicy(PolicyContainer::OptionsImpl()); }

}  // namespace QxConf
