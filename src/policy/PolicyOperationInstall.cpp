// PolicyOperation::InstallTask and InstallPackageTask: put one policy, or
// the policies of a package, onto the node.
//
// The new policy is checked completely (install rules, names, data files,
// signatures, files of other policies) before anything installed is
// touched; then one commit (PolicyCommit) moves the staged files in and
// deletes the installed policy's old ones. A refused install leaves the
// installed policy's files and its cache entry as they were, and removes
// what it unpacked at once.

#include <QxConf/PolicyOperation.h>

#include "PolicyFiles.h"
#include <QxConf/PolicyXmlRecording.h>

#include <QxConf/AuditLog.h>
#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PlainName.h>
#include <QxConf/PolicyCommit.h>
#include <QxConf/PolicyArrayReader.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyUtil.h>
#include <QxConf/PolicyWriter.h>
#include <QxConf/PolicyXmlParser.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/Trace.h>

#include <QxConfCluster/ClusterUtil.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/ByteViewInputStream_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/TextEscape.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubIo::File_t;
using QxMubStr::NumToStr;
using QxMubStr::String_t;

namespace {

bool SameText(const String_t& a, const String_t& b) { return a.Str() == b.Str(); }

bool Lists(const PolicyHeaderImpl& header, const String_t& dataFile) {
    for (int i = 0; i < header.GetDataFileCount(); ++i)
        if (header.GetDataFile(i) == dataFile) return true;
    return false;
}

bool HasBlank(const String_t& text) {
    return std::any_of(text.Str().begin(), text.Str().end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A new policy refused before anything is installed: a name that would
// leave its directory is an unpacking error (605), a file of another policy
// an installation error (108); the reason is the detail.
constexpr unsigned kBadName = 605;
constexpr unsigned kTaken = 108;

[[noreturn]] void Refuse(unsigned number, const File_t& xmlFile, const QxMubMsg::Message_t& reason) {
    QxMubMsg::Message_t error = ErrorMsg(number);
    if (number == kTaken) error << xmlFile.GetAbsolutePath();
    error.AddDetails(reason);
    TraceMessage(GetPolicyTrace(), 20, error, 37);
    throw PolicyFileException(error);
}

QxMubMsg::CreateError_t Reason(const char* text) { return QxMubMsg::CreateError_t(String_t(text)); }

// Counts a change of installed files twice, as it starts and as it ends,
// so that a comparison made meanwhile is known not to hold.
class FileChange {
public:
    explicit FileChange(std::atomic<std::uint64_t>* changes) : m_changes(changes) { Count(); }
    ~FileChange() { Count(); }
    FileChange(const FileChange&) = delete;
    FileChange& operator=(const FileChange&) = delete;

private:
    void Count() {
        if (m_changes) m_changes->fetch_add(1, std::memory_order_acq_rel);
    }
    std::atomic<std::uint64_t>* m_changes;
};

// Files staged in the temporary directory ahead of an install's turn,
// deleted with the holder unless the install takes them.
class StagedAhead {
public:
    StagedAhead() = default;
    StagedAhead(StagedAhead&& other) noexcept { Swap(other); }
    StagedAhead& operator=(StagedAhead&& other) noexcept {
        if (this != &other) {
            DeleteAll();
            Swap(other);
        }
        return *this;
    }
    StagedAhead(const StagedAhead&) = delete;
    StagedAhead& operator=(const StagedAhead&) = delete;
    ~StagedAhead() { DeleteAll(); }

    void AddData(const String_t& name, const File_t& staged) { m_data.emplace_back(name, staged); }
    void SetHeader(const File_t& staged) { m_header = staged; }

    // The staged file of a data file, null when none; the caller has it.
    File_t TakeData(const String_t& name) {
        for (auto& [dataName, file] : m_data)
            if (dataName == name && !file.IsNull()) return std::exchange(file, File_t());
        return File_t();
    }
    File_t TakeHeader() { return std::exchange(m_header, File_t()); }

    void DeleteAll() noexcept {
        for (auto& [name, file] : m_data) Drop(file);
        m_data.clear();
        Drop(m_header);
    }

private:
    static void Drop(File_t& file) noexcept {
        if (file.IsNull()) return;
        try {
            file.Delete();
            file = File_t();
        } catch (...) {
            // Left for the temporary directory's emptying at the next start.
        }
    }
    void Swap(StagedAhead& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_header, other.m_header);
    }

    std::vector<std::pair<String_t, File_t>> m_data;
    File_t m_header;
};

// What an install takes from its policy array alone, before it looks at
// the node: the files the array carries and the one parse of its header.
// A package prepares its policies on a few threads ahead of installing them
// in order (PreparedPolicies); a failure waits here until the install
// reaches its step.
struct UnpackedArray {
    File_t xmlFile;
    // The names of the array's files, the XML file first, and the bytes of
    // the others in the same order.
    std::vector<String_t> carried;
    std::vector<CharArray_t> contents;
    CharArray_t headerBytes;
    // The parse of the array's header document, and the handler it read
    // the header with.
    std::unique_ptr<PolicyXmlHandler> reader;
    std::unique_ptr<PolicyXmlRecording> header;
    QxMubRef::RefPtr_t<PolicyHeaderImpl> parsed;
    // Once installed: the header it replaced in the cache.
    QxMubRef::RefPtr_t<PolicyHeaderImpl> replaced;
    std::exception_ptr unpackFailure;
    std::exception_ptr parseFailure;
    // Prepared ahead: the install options applied to the header (or how
    // they failed), and what the header's rewrite and the comparison with
    // the installed files came to. The install uses these only where it
    // finds in turn that they still hold.
    bool optionsApplied = false;
    std::exception_ptr optionsFailure;
    struct Ahead {
        bool made = false;
        // PolicyXmlHandler::RewriteValues of the header rendered.
        std::string renderedFrom;
        CharArray_t rendered;
        bool headerHolds = false;
        // Compared only when the header holds.
        bool dataCompared = false;
        bool dataHold = false;
        // The package's count of changes of installed files when the
        // comparison started (odd: during one).
        std::uint64_t filesSeen = 1;
    } ahead;
    // When the comparison found the installed files differ: the data
    // files, and the rendered header, staged for the commit.
    StagedAhead staged;
};

// What a package's policies are prepared with.
struct PrepareContext {
    const QxMubConfig::Configuration_t& server;
    const InstallOptionsImpl& options;
    const File_t& policyDirectory;
    // Counts up before and after each change of installed files that the
    // package makes while its policies are prepared.
    const std::atomic<std::uint64_t>& fileChanges;
};

}  // namespace

// One install of one policy array, under the operation mutex.
class PolicyOperation::InstallRun {
public:
    InstallRun(PolicyOperation& operation, const String_t& originator, const InstallOptionsImpl& options)
        : InstallRun(operation, originator, options, ConfBase::Get_NS_ConfServer().Open()) {}
    // With "conf.server" as the caller read it: a package reads it once.
    InstallRun(PolicyOperation& operation, const String_t& originator, const InstallOptionsImpl& options,
               const QxMubConfig::Configuration_t& server)
        : m_op(operation), m_originator(originator), m_options(options), m_server(server) {}

    // One policy of a package, prepared ahead (Prepare): its steps added
    // to the package's commit, which the package runs; `flush` runs what
    // the commit holds so far; `fileChanges` counts the changes of
    // installed files the package makes meanwhile.
    void InPackage(PolicyCommit& package, const std::function<void()>& flush,
                   std::atomic<std::uint64_t>& fileChanges) {
        m_package = &package;
        m_flush = flush;
        m_fileChanges = &fileChanges;
    }

    // What the install took from its array, and the installed header it
    // replaced, for a package to free on another thread; the header it
    // installed is not part of it.
    UnpackedArray Spent() {
        m_in.parsed.Reset();
        m_in.replaced = std::move(m_installed);
        return std::move(m_in);
    }

    void Run(const CharArray_t& policyArray) {
        Run([&] {
            Unpack(m_in, policyArray, m_server, String_t());
            TraceInstalling();
            ReadHeader(m_in);
        });
    }

    // With the array unpacked by Prepare beforehand.
    void Run(UnpackedArray&& unpacked) {
        m_in = std::move(unpacked);
        Run([&] {
            if (m_in.unpackFailure) std::rethrow_exception(m_in.unpackFailure);
            TraceInstalling();
            if (m_in.parseFailure) std::rethrow_exception(m_in.parseFailure);
        });
    }

    // The array's files, its header with the options applied, its rewrite
    // and the comparison with the installed files, on any thread: every
    // failure kept for the install's own step.
    static void Prepare(UnpackedArray& into, const CharArray_t& policyArray, const PrepareContext& context,
                        const String_t& group) {
        try {
            Unpack(into, policyArray, context.server, group);
        } catch (...) {
            into.unpackFailure = std::current_exception();
            return;
        }
        try {
            ReadHeader(into);
        } catch (...) {
            into.parseFailure = std::current_exception();
            return;
        }
        try {
            into.optionsApplied = true;
            ApplyOptions(*into.parsed, context.options);
        } catch (...) {
            into.optionsFailure = std::current_exception();
            return;
        }
        CompareAhead(into, context);
        StageAhead(into);
    }

private:
    void TraceInstalling() const {
        Trace(GetPolicyTrace(), 1, [&] { return "Installing policy file '" + m_in.xmlFile.GetAbsolutePath() + "'."; });
    }

    template <typename Unpacking>
    void Run(const Unpacking& unpacking) {
        try {
            unpacking();
            m_new = m_in.parsed;
            if (m_in.optionsFailure) std::rethrow_exception(m_in.optionsFailure);
            if (!m_in.optionsApplied) ApplyOptions(*m_new, m_options);
            FindInstalled();
            ApplyRules();
            ClusterStatus();
            CheckNewPolicy();
            RemoveLimitedPolicies();
            CommitFiles();
            Commit();
        } catch (const PolicyException& e) {
            CleanUp(e);
            throw;
        } catch (const QxMubMsg::Exception_t&) {
            // Staged files that a commit left in place are still to be
            // moved by it; everything else that was unpacked goes now.
            if (!m_commitPending) DeleteUnpacked();
            throw;
        }
        if (m_options.GetNotify()) m_op.m_notifyStore.SendAll();
    }

    // --- Step 1: the array's files, in memory ------------------------------------
    static void Unpack(UnpackedArray& in, const CharArray_t& policyArray, const QxMubConfig::Configuration_t& server,
                       const String_t& group) {
        Trace(GetPolicyTrace(), 25, [] { return String_t("Unpacking policy data and xml file from the policy array."); });
        try {
            PolicyArrayReader::CheckSize(policyArray.Size(), server);
            PolicyArrayReader reader(policyArray);
            const std::int32_t count = reader.ReadFileCount();
            Trace(GetPolicyTrace(), 25,
                  [&] { return "Number of files stored inside the policy array: '" + NumToStr(count) + "'."; });
            File_t incoming = DirectoryImpl::GetIncomingDirectory();
            if (!group.IsEmpty()) incoming = File_t(incoming, group);
            for (std::int32_t i = 0; i < count; ++i) {
                const String_t name = reader.ReadFileName();
                if (std::find(in.carried.begin(), in.carried.end(), name) != in.carried.end())
                    throw QxMubIo::IOException_t(
                        Reason("The policy array holds the file '%1' twice.") << QxMubStr::EscapeControl(name));
                const std::int32_t length = reader.ReadLength();
                if (i == 0) {
                    in.xmlFile = File_t(incoming, name);
                    Trace(GetPolicyTrace(), 25, [&] {
                        return "Policy xml file for the policy: '" + in.xmlFile.GetAbsolutePath() + "'.";
                    });
                } else {
                    Trace(GetPolicyTrace(), 25, [&] { return "Extracting file number #: '" + NumToStr(i) + "'."; });
                    Trace(GetPolicyTrace(), 25, [&] { return "Data file name: '" + name + "'."; });
                    Trace(GetPolicyTrace(), 25, [&] { return "File length: '" + NumToStr(length) + "'."; });
                }
                // Written only when the install changes the installed policy.
                CharArray_t bytes = PolicyOperation::ReadIncomingFile(name, reader.GetStream(), length);
                in.carried.push_back(name);
                if (i == 0)
                    in.headerBytes = std::move(bytes);
                else
                    in.contents.push_back(std::move(bytes));
            }
        } catch (const ConfException&) {
            throw;  // the incoming-file writer's own 605
        } catch (const QxMubMsg::RuntimeException_t& e) {
            RaiseUnpackError(QxMubMsg::Message_t(e.GetMessageList()));
        }
    }

    // --- Step 3: the header, from the bytes in memory ------------------------------
    static void ReadHeader(UnpackedArray& in) {
        in.reader = std::make_unique<PolicyXmlHandler>();
        in.reader->InitRead();
        QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Parsing policy header (from memory)", __FILE__,
                                     __LINE__);
        if (IsTraceLevelOn(GetPolicyTrace(), PolicyUtil::kDumpMask)) {
            const String_t text = PolicyUtil::DumpPrefix(in.headerBytes);
            Trace(GetPolicyTrace(), 25,
                  [&] { return "Content of policy xml (only first 4096 bytes): '" + text + "'."; });
        }
        QxMubIo::ByteViewInputStream_t stream(in.headerBytes);
        // The one parse of the header: the rewrite takes the recording.
        in.header = std::make_unique<PolicyXmlRecording>(*in.reader);
        PolicyXmlParser::Parse(stream, *in.header);
        in.headerBytes = CharArray_t();
        in.parsed = in.reader->GetPolicyHeader();
    }

    // The rewrite of the header as the options leave it, and whether the
    // installed files are those the install would write, worked out ahead:
    // the install checks in turn that the header's values and the installed
    // files are still those these were made from. Any failure here is left
    // for the install to meet at its own step.
    static void CompareAhead(UnpackedArray& in, const PrepareContext& context) {
        UnpackedArray::Ahead& ahead = in.ahead;
        try {
            PolicyHeaderImpl& h = *in.parsed;
            ahead.filesSeen = context.fileChanges.load(std::memory_order_acquire);
            ahead.renderedFrom = PolicyXmlHandler::RewriteValues(h);
            ahead.rendered = PolicyWriter::Render(*in.header, h);
            const String_t type = h.GetTypeName();
            ahead.headerHolds = PolicyFiles::Holds(
                PolicyFiles::HeaderFile(context.policyDirectory, type, h.GetContainerId()), ahead.rendered);
            if (ahead.headerHolds) {
                ahead.dataHold = true;
                for (int i = 0; i < h.GetDataFileCount() && ahead.dataHold; ++i) {
                    const String_t name = h.GetDataFile(i);
                    const CharArray_t* content = Carried(in, name);
                    ahead.dataHold = content && PolicyFiles::Holds(
                                                    PolicyFiles::DataFile(context.policyDirectory, type, name), *content);
                }
                ahead.dataCompared = true;
            }
            ahead.made = true;
        } catch (...) {
            ahead = UnpackedArray::Ahead();
        }
    }

    // The files an install that is to write them stages, written on the
    // preparing thread: the data files' bytes are the array's own, and the
    // header is taken only when its rendering made ahead still holds in
    // turn. A failure stages nothing: the install meets it at its step.
    static void StageAhead(UnpackedArray& in) {
        const UnpackedArray::Ahead& ahead = in.ahead;
        if (!ahead.made || (ahead.headerHolds && ahead.dataHold)) return;
        try {
            const PolicyHeaderImpl& h = *in.parsed;
            std::set<String_t> staged;
            for (int i = 0; i < h.GetDataFileCount(); ++i) {
                const String_t name = h.GetDataFile(i);
                const CharArray_t* content = Carried(in, name);
                if (content && PlainName::IsDataFileName(name) && staged.insert(name).second)
                    in.staged.AddData(name, DirectoryImpl::StageFile(*content));
            }
            in.staged.SetHeader(DirectoryImpl::StageFile(ahead.rendered));
        } catch (...) {
            in.staged.DeleteAll();
        }
    }

    // --- Step 4: of the options alone, so a package applies them ahead ------------
    static void ApplyOptions(PolicyHeaderImpl& h, const InstallOptionsImpl& options) {
        if (options.GetRemoveOwner()) {
            h.SetOwner(String_t(""));
        } else if (!options.GetOwner().IsEmpty()) {
            Trace(GetPolicyTrace(), 25, [&] { return "Setting owner to: '" + options.GetOwner() + "'"; });
            h.SetOwner(options.GetOwner());
        }
        if (options.GetEnableState() == EnableEnabled) h.SetEnabled();
        if (options.GetEnableState() == EnableDisabled) h.SetDisabled();
        Trace(GetPolicyTrace(), 25, [&] { return "Setting status for source xml header to : '" + h.GetStatus() + "'"; });

        if (options.GetRemoveAllCategories()) {
            h.RemoveAllCategories();
        } else {
            for (const String_t& category : options.GetRemoveCategories()) h.RemoveCategory(category);
        }
        for (const String_t& category : options.GetAddCategories()) h.SetCategory(category);

        if (options.GetRemoveAllAttributes()) {
            h.RemoveAllAttributes();
        } else {
            for (const auto& [name, value] : options.GetRemoveAttributes()) h.RemoveAttribute(name, value);
        }
        for (const auto& [name, value] : options.GetAddAttributes()) h.SetAttribute(name, value);
    }

    // --- Step 5 -----------------------------------------------------------------
    void FindInstalled() {
        PolicyContainerImpl& cache = *m_op.m_cache;
        m_installed.Reset(cache.Find(m_new->GetContainerId()));
        if (m_installed) {
            Trace(GetPolicyTrace(), 18,
                  [&] { return "Policy id: '" + m_new->GetContainerId() + "' is already installed"; });
            return;
        }
        // A new policy is the common case: it is looked up without an
        // exception unless the lookup's errors (traced at 2, or at 12 for a
        // name the cache cannot hold) are to be traced.
        if (!IsTraceLevelOn(GetPolicyTrace(), 2) && !IsTraceLevelOn(GetPolicyTrace(), 12)) {
            m_installed.Reset(cache.FindByName(m_new->GetName(), m_new->GetTypeName()));
            if (m_installed) InstalledByName();
            return;
        }
        try {
            // A name the cache cannot hold (empty, or with "=") is not installed
            // by that name.
            m_installed.Reset(cache.GetPolicyHeader(m_new->GetName(), m_new->GetTypeName()));
            InstalledByName();
        } catch (const QxMubMsg::Exception_t& e) {
            Trace(GetPolicyTrace(), 26, [&] {
                return "Policy is not installed. Error: '" +
                       String_t(QxMubMsg::MessageList_t(e.GetMessageList()).Format(16)) + "'.";
            });
        }
    }

    void InstalledByName() {
        m_installedByNameId = m_installed->GetContainerId();
        Trace(GetPolicyTrace(), 18, [&] {
            return "Policy with name: '" + m_new->GetName() + "' and policy type: '" + m_new->GetTypeName() +
                   "' is already installed with the id: '" + m_installedByNameId + "'";
        });
    }

    // --- Step 6 -----------------------------------------------------------------
    void ApplyRules() {
        if (m_installed)
            ApplyInstalledRules();
        else
            CheckMultiplePolicies();
    }

    void ApplyInstalledRules() {
        const PolicyHeaderImpl& old = *m_installed;
        PolicyHeaderImpl& h = *m_new;
        Trace(GetPolicyTrace(), 17, [] { return String_t("The Policy is already installed."); });
        if (m_options.GetForceAll()) return;
        if (old.GetTypeName() != h.GetTypeName()) {
            const QxMubMsg::Message_t error = ErrorMsg(606) << h.GetContainerId() << h.GetName() << h.GetTypeName()
                                                            << old.GetTypeName();
            TraceMessage(GetPolicyTrace(), 4, error, 37);
            throw PolicyException(error);
        }
        if (!m_options.GetForceOwner() && !old.GetOwner().IsEmpty() && !SameText(old.GetOwner(), h.GetOwner()))
            Raise<PolicyOwnerError>(
                GetPolicyTrace(), ErrorMsg(104) << h.GetOwner() << old.GetOwner() << old.GetTypeName() << old.GetName(),
                18);
        if (m_options.GetCheckVersion() && h.GetVersion() <= old.GetVersion())
            Raise<PolicyVersionError>(
                GetPolicyTrace(),
                ErrorMsg(105) << h.GetVersion() << old.GetVersion() << old.GetName() << old.GetTypeName(), 18);

        if (!m_options.GetForceState()) {
            Trace(GetPolicyTrace(), 25, [] { return String_t("Keeping the current state of the policy"); });
            if (old.IsEnabled())
                h.SetEnabled();
            else
                h.SetDisabled();
        } else {
            Trace(GetPolicyTrace(), 25, [] {
                return String_t("Changing the installed policy state to match with that of the policy to be installed");
            });
            if (m_options.GetEnableState() == EnableEnabled)
                h.SetEnabled();
            else
                h.SetDisabled();
        }
        if (!m_options.GetForceCat() && old.GetCategoryCount() > 0) {
            h.RemoveAllCategories();
            for (int i = 0; i < old.GetCategoryCount(); ++i) {
                const String_t category = old.GetCategory(i);
                Trace(GetPolicyTrace(), 25, [&] { return "Setting category: '" + category + "'"; });
                h.SetCategory(category);
            }
        }
        if (!m_options.GetForceAttr() && old.GetAttributesCount() > 0) {
            h.RemoveAllAttributes();
            for (int i = 0; i < old.GetAttributesCount(); ++i) {
                const String_t name = old.GetAttributeName(i);
                const String_t value = old.GetAttributeValue(i);
                Trace(GetPolicyTrace(), 25,
                      [&] { return "Setting attribute name:'" + name + "' value: '" + value + "'"; });
                h.SetAttribute(name, value);
            }
        }
    }

    void CheckMultiplePolicies() {
        const String_t type = m_new->GetTypeName();
        const String_t limited = m_server.GetValue("NOMULTIPLEPOLICIES");
        if (limited.IsNull() || limited.Find(type) == String_t::npos || !m_op.IsPolicyTypeNameInstalled(type)) return;
        if (!m_options.GetForceAll()) {
            const QxMubMsg::Message_t error = ErrorMsg(678) << type;
            TraceMessage(GetPolicyTrace(), 4, error, 37);
            throw NoMultiplePoliciesException(error);
        }
        // Done once the new policy has passed every check.
        m_removeLimited = true;
    }

    // --- Step 7 -----------------------------------------------------------------
    void ClusterStatus() {
        Trace(GetPolicyTrace(), 17, [] { return String_t("Check Kvo for policy status."); });
        try {
            QxConfCluster::ClusterUtil::ChangeHeader(m_new.Get());
        } catch (const QxMubMsg::RuntimeException_t& e) {
            QxMubMsg::Message_t warning = WarnMsg(106);
            warning.AddDetails(e.GetMessageList());
            TraceMessage(GetPolicyTrace(), 18, warning, 37);
        }
        Trace(GetPolicyTrace(), 17, [] { return String_t("Check Kvo for policy status finished."); });
        Trace(GetPolicyTrace(), 17,
              [&] { return "Policy will be installed with status: '" + m_new->GetStatus() + "'."; });
    }

    // --- Step 8: everything about the new policy, before anything is touched ------
    void CheckNewPolicy() {
        const PolicyHeaderImpl& h = *m_new;
        const String_t id = h.GetContainerId();
        const String_t type = h.GetTypeName();
        if (!PlainName::IsPlain(id) || HasBlank(id))
            Refuse(kBadName, m_in.xmlFile, Reason("The container id '%1' is not a plain name without blanks.")
                                  << QxMubStr::EscapeControl(id));
        if (!PlainName::IsPlain(type))
            Refuse(kBadName, m_in.xmlFile, Reason("The policy type name '%1' is not a plain name.") << QxMubStr::EscapeControl(type));

        const File_t incoming = m_in.xmlFile.GetParentFile();
        std::set<String_t> listed;
        for (int i = 0; i < h.GetDataFileCount(); ++i) {
            const String_t name = h.GetDataFile(i);
            if (!PlainName::IsDataFileName(name))
                Refuse(kBadName, m_in.xmlFile, Reason("The data file name '%1' is not a plain file name, or it ends in "
                                         "\"_header.xml\".")
                                      << QxMubStr::EscapeControl(name));
            if (!listed.insert(name).second)
                Refuse(kBadName, m_in.xmlFile, Reason("The data file '%1' is listed twice.") << QxMubStr::EscapeControl(name));
            // Only what this array carried counts: the incoming directory may
            // hold what an earlier install left. What it carried was written
            // there by the unpacking (or the install has failed).
            const bool carried = std::find(m_in.carried.begin() + 1, m_in.carried.end(), name) != m_in.carried.end();
            if (!carried) {
                const File_t file(incoming, name);
                const QxMubMsg::Message_t error = ErrorMsg(107) << file.GetAbsolutePath() << m_in.xmlFile.GetAbsolutePath()
                                                                << id;
                TraceMessage(GetPolicyTrace(), 20, error, 4);
                throw PolicyFileException(error);
            }
        }
        // The header file is rewritten with one signature per data file.
        if (h.GetSignatureCount() < h.GetDataFileCount()) {
            const QxMubMsg::Message_t error = ErrorMsg(84);
            TraceMessage(GetPolicyTrace(), 18, error);
            throw PolicyHeaderException(error);
        }
        if (!m_removeLimited) CheckFilesOfOtherPolicies(listed);
    }

    // The policies of one type share their directory: a data file of another
    // installed policy of the type must not be replaced by this one.
    void CheckFilesOfOtherPolicies(const std::set<String_t>& listed) {
        const String_t type = m_new->GetTypeName();
        const bool sameType = m_installed && m_installed->GetTypeName() == type;
        for (const String_t& name : listed) {
            // The installed policy's own file needs no look at the disk.
            if (sameType && Lists(*m_installed, name)) continue;
            const File_t destination = PolicyFiles::DataFile(m_op.m_policyDirectory, type, name);
            if (!destination.Exists() && !(m_package && m_package->Stages(type, name))) continue;
            for (const PolicyHeaderImpl* other : *m_op.m_cache) {
                if (other == m_installed.Get() || other->GetTypeName() != type || !Lists(*other, name)) continue;
                Refuse(kTaken, m_in.xmlFile, Reason("The data file '%1' belongs to the installed policy '%2' (id '%3') of the "
                                         "same type.")
                                      << name << other->GetName() << other->GetContainerId());
            }
        }
    }

    // --- Step 6, deferred: the other policies of a type limited to one -------------
    void RemoveLimitedPolicies() {
        if (!m_removeLimited) return;
        // What was compared ahead with the installed files no longer holds.
        const FileChange change(m_fileChanges);
        // The removal looks at the files on the disk.
        if (m_package) m_flush();
        const String_t type = m_new->GetTypeName();
        Trace(GetPolicyTrace(), 9, [&] {
            return "Calling Remove for the installed policies of type '" + type +
                   "'as it is limited to NOMULTIPLEPOLICIES";
        });
        try {
            Selection selection;
            selection.SetPolicyTypeName(type);
            m_op.Remove(m_originator, selection, PolicyForwarder::Options().GetImpl());
        } catch (const NoPoliciesInstalledError&) {
        } catch (const PolicyNotFoundError&) {
        }
    }

    // --- Steps 9 to 12: the new files in place of the installed ones, in one commit ----
    // The data files and the rewritten header are staged, the old files
    // listed, and the commit carries it all out (PolicyCommit): a kill at
    // any step leaves the old policy or, after the next start, the new one.
    void CommitFiles() {
        const CharArray_t header = RenderHeader();
        if (Unchanged(header, m_renderedAhead && FilesAsSeenAhead())) {
            Trace(GetPolicyTrace(), 17, [&] {
                return "The installed files of policy id '" + m_new->GetContainerId() +
                       "' are the same as the new ones: none is written.";
            });
            return;
        }
        PolicyCommit own(m_op.m_policyDirectory);
        PolicyCommit& commit = m_package ? *m_package : own;
        IntentRecord::Change& change = commit.Add(IntentRecord::kCheck, *m_new);
        const String_t type = m_new->GetTypeName();
        for (int i = 0; i < m_new->GetDataFileCount(); ++i) {
            const String_t name = m_new->GetDataFile(i);
            Trace(GetPolicyTrace(), 25, [&] { return "Move data file '" + name + "'"; });
            PolicyCommit::Move(change, StageData(name), type, name);
        }
        StageHeader(header, change);
        if (m_installed) ListInstalledFiles(commit, change);
        if (m_package) return;
        try {
            for (const PolicyCommit::Outcome& outcome : commit.Run())
                for (const File_t& file : outcome.notDeleted)
                    Trace(GetPolicyTrace(), 2, [&] {
                        return "Cannot delete the previous file '" + file.GetAbsolutePath() + "' of policy name '" +
                               m_installed->GetName() + "' and type name '" + m_installed->GetTypeName() + "'.";
                    });
        } catch (const QxMubMsg::Exception_t&) {
            m_commitPending = commit.Pending();
            throw;
        }
        m_stagedHeader = File_t();
        m_stagedData.clear();
    }

    // The header file as the install would write it: the array's document
    // with the header's values after the options and rules.
    // Made ahead when the header's values are still those it was made of.
    CharArray_t RenderHeader() {
        CharArray_t header;
        if (m_in.ahead.made && RewriteValuesAsAhead()) {
            header = std::move(m_in.ahead.rendered);
            m_renderedAhead = true;
        } else {
            header = PolicyWriter::Render(*m_in.header, *m_new);
        }
        if (!m_package) m_in.header.reset();
        return header;
    }

    bool RewriteValuesAsAhead() const {
        try {
            return PolicyXmlHandler::RewriteValues(*m_new) == m_in.ahead.renderedFrom;
        } catch (const QxMubMsg::Exception_t&) {
            return false;  // the rewrite meets the same failure in turn
        }
    }

    // Whether the package has changed no installed file since the
    // comparison made ahead began.
    bool FilesAsSeenAhead() const {
        const std::uint64_t seen = m_in.ahead.filesSeen;
        return m_in.ahead.made && m_fileChanges && seen % 2 == 0 &&
               seen == m_fileChanges->load(std::memory_order_acquire);
    }

    // Whether the installed policy's files are byte for byte those the
    // install would put in their place: then it writes none of them. Files
    // that a package's pending commit moves or deletes are not known yet.
    // With `known`, the comparison made ahead of this header with the same
    // files stands.
    bool Unchanged(const CharArray_t& header, bool known) const {
        if (!m_installed || !m_installedByNameId.IsEmpty()) return false;
        const String_t type = m_new->GetTypeName();
        if (m_installed->GetTypeName() != type) return false;
        const File_t installedHeader =
            PolicyFiles::HeaderFile(m_op.m_policyDirectory, type, m_new->GetContainerId());
        if (installedHeader.IsNull() || (m_package && m_package->Touches(type, installedHeader.GetName())) ||
            !(known ? m_in.ahead.headerHolds : PolicyFiles::Holds(installedHeader, header)))
            return false;
        // The data files do not depend on the header's values.
        const bool dataKnown = FilesAsSeenAhead() && m_in.ahead.dataCompared;
        if (dataKnown && !m_in.ahead.dataHold) return false;
        // The same header lists the same data files.
        for (int i = 0; i < m_new->GetDataFileCount(); ++i) {
            const String_t name = m_new->GetDataFile(i);
            const File_t installed = PolicyFiles::DataFile(m_op.m_policyDirectory, type, name);
            if (installed.IsNull() || (m_package && m_package->Touches(type, name)) ||
                (!dataKnown && !PolicyFiles::Holds(installed, Content(name))))
                return false;
        }
        return true;
    }

    const CharArray_t& Content(const String_t& name) const { return *Carried(m_in, name); }

    // The bytes of a data file the array carried, null for one it did not.
    static const CharArray_t* Carried(const UnpackedArray& in, const String_t& name) {
        const auto carried = std::find(in.carried.begin() + 1, in.carried.end(), name);
        if (carried == in.carried.end()) return nullptr;
        return &in.contents[static_cast<std::size_t>(carried - in.carried.begin() - 1)];
    }

    // A data file the header lists, staged in a temporary file of its own
    // for the commit to move: no directory per policy is made or removed.
    // The files the array carried that the header does not list have no
    // use and are never written.
    // Staged ahead on a preparing thread when it could be.
    File_t StageData(const String_t& name) {
        File_t staged = m_in.staged.TakeData(name);
        if (staged.IsNull()) {
            try {
                staged = DirectoryImpl::StageFile(Content(name));
            } catch (const QxMubMsg::RuntimeException_t& e) {
                RaiseUnpackError(QxMubMsg::Message_t(e.GetMessageList()));
            }
        }
        m_stagedData.push_back(staged);
        return staged;
    }

    // The header as rendered, staged, to replace the installed header of
    // its id and, when the policy was installed by its name with another
    // id, that one's header after it.
    void StageHeader(const CharArray_t& header, IntentRecord::Change& change) {
        const String_t oldId = m_installed ? m_installedByNameId : String_t("");
        // Names that cannot name a header file are refused before anything is staged.
        PolicyWriter::CheckNames(*m_new, oldId);
        if (m_renderedAhead) m_stagedHeader = m_in.staged.TakeHeader();
        if (m_stagedHeader.IsNull()) m_stagedHeader = DirectoryImpl::StageFile(header);
        Trace(GetPolicyTrace(), 25,
              [&] { return "temp filename for new policy xml header: '" + m_stagedHeader.GetAbsolutePath() + "'."; });
        if (m_installed) Trace(GetPolicyTrace(), 25, [&] { return "installedPolicyId: " + m_installedByNameId; });
        PolicyWriter::StageWritten(m_stagedHeader, m_op.m_policyDirectory, *m_new, oldId, change);
    }

    // The installed policy's files that the new one does not replace go
    // once the new ones are in place. Of another type (force all) they are
    // a change of that type of their own, with its header, and its
    // directory goes when no other policy is left in it.
    void ListInstalledFiles(PolicyCommit& commit, IntentRecord::Change& change) {
        const PolicyHeaderImpl& old = *m_installed;
        const String_t type = old.GetTypeName();
        m_installedType = type;
        const bool sameType = type == m_new->GetTypeName();
        IntentRecord::Change* oldChange = &change;
        if (!sameType) {
            // The reference of Add stays valid up to the next Add: the new
            // policy's change is complete by now.
            oldChange = &commit.Add(IntentRecord::kCheck, old);
            const File_t header = PolicyFiles::HeaderFile(m_op.m_policyDirectory, type, old.GetContainerId());
            if (!header.IsNull()) oldChange->deleteAfter.push_back({type, header.GetName()});
            const bool othersOfType = std::any_of(m_op.m_cache->begin(), m_op.m_cache->end(), [&](const PolicyHeaderImpl* h) {
                return h != m_installed.Get() && h->GetTypeName() == type;
            });
            if (!othersOfType) commit.RemoveTypeIfEmpty(type);
        }
        for (int i = 0; i < old.GetDataFileCount(); ++i) {
            const String_t name = old.GetDataFile(i);
            // Replaced by the move already.
            if (sameType && Lists(*m_new, name)) continue;
            if (PolicyFiles::DataFile(m_op.m_policyDirectory, type, name).IsNull()) {
                Trace(GetPolicyTrace(), 26, [&] { return "Data file name '" + name + "' is not a plain name; skipped."; });
                continue;
            }
            oldChange->deleteAfter.push_back({type, name});
        }
    }

    // --- Steps 13 to 18 -----------------------------------------------------------------
    void Commit() {
        const String_t type = m_new->GetTypeName();
        const String_t id = m_new->GetContainerId();
        // An update of a policy of the same type needs no look through the cache.
        const bool typeInstalled =
            (m_installed && m_installed->GetTypeName() == type) || m_op.IsPolicyTypeNameInstalled(type);
        if (!typeInstalled) m_op.m_notifyStore.AddFirstPolicy(type);
        Trace(GetPolicyTrace(), 1,
              [&] { return "Installed policy name '" + m_new->GetName() + "' with policy id '" + id + "'"; });
        m_op.m_notifyStore.AddCheckNotification(type, id);
        // Cached before the record, so that a record that cannot be written
        // fails the call without leaving the installed files uncached.
        m_op.m_cache->Add(m_new.Get());
        m_cached = true;
        m_op.Audit(m_originator, m_new->GetName(), id, AuditLog::kInstall, true);
    }

    // --- Clean-up of a failure of the policy family ------------------------------------
    void CleanUp(const PolicyException& caught) {
        QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Start cleanup from install task", __FILE__, __LINE__);
        QxMubMsg::Message_t error = ErrorMsg(108) << m_in.xmlFile.GetAbsolutePath();
        error.AddDetails(caught.GetMessageList());
        TraceMessage(GetPolicyTrace(), 20, error, 36);
        if (!m_in.xmlFile.IsNull()) {
            Trace(GetPolicyTrace(), 25, [&] { return "Deleting policy xml file '" + m_in.xmlFile.GetName() + "'."; });
            if (m_in.xmlFile.Exists() && !m_in.xmlFile.Delete())
                Trace(GetPolicyTrace(), 26,
                      [&] { return "Deleting policy xml filename " + m_in.xmlFile.GetAbsolutePath() + "' failed."; });
        }
        if (m_new && !m_cached) {
            QxMubTrc::BlockTrace_t files(GetPolicyBlockTrace(), 9, "Deleting data files from policy.", __FILE__,
                                         __LINE__);
            DeleteCarriedDataFiles();
            m_op.Audit(m_originator, m_new->GetName(), m_new->GetContainerId(), AuditLog::kInstall, false);
        } else {
            DeleteCarriedDataFiles();
            m_op.Audit(m_originator, AuditLog::kInstall, false);
        }
        Trace(GetPolicyTrace(), 9, [] { return String_t("End cleanup from install task"); });
    }

    void DeleteUnpacked() {
        if (!m_in.xmlFile.IsNull() && m_in.xmlFile.Exists()) m_in.xmlFile.Delete();
        DeleteCarriedDataFiles();
    }

    // Only the files this install staged are deleted, the header staged
    // for a commit with them.
    void DeleteCarriedDataFiles() {
        if (!m_stagedHeader.IsNull() && m_stagedHeader.Exists()) m_stagedHeader.Delete();
        for (const File_t& file : m_stagedData) {
            Trace(GetPolicyTrace(), 25, [&] { return "Deleting data file '" + file.GetAbsolutePath() + "'."; });
            if (file.Exists() && !file.Delete())
                Trace(GetPolicyTrace(), 26, [&] { return "Deleting data file '" + file.GetAbsolutePath() + "' failed."; });
        }
    }

    PolicyOperation& m_op;
    const String_t& m_originator;
    const InstallOptionsImpl& m_options;
    // "conf.server" as it is when the install starts.
    const QxMubConfig::Configuration_t m_server;
    UnpackedArray m_in;
    // The data files staged in the temporary directory.
    std::vector<File_t> m_stagedData;
    QxMubRef::RefPtr_t<PolicyHeaderImpl> m_new;
    QxMubRef::RefPtr_t<PolicyHeaderImpl> m_installed;
    String_t m_installedByNameId = String_t("");
    String_t m_installedType;
    bool m_removeLimited = false;
    bool m_cached = false;
    PolicyCommit* m_package = nullptr;
    std::function<void()> m_flush;
    std::atomic<std::uint64_t>* m_fileChanges = nullptr;
    bool m_renderedAhead = false;
    // The rewritten header in the temporary directory, until its commit.
    File_t m_stagedHeader;
    // A commit failed with its record in place: its staged files stay.
    bool m_commitPending = false;
};

void PolicyOperation::InstallTask(const String_t& originator, const CharArray_t& policyArray,
                                  const InstallOptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Installation task", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [] { return String_t("Policy installation task."); });
    // The run reads "conf.server" when it is made: files that need not be
    // read while other operations wait for the mutex.
    InstallRun run(*this, originator, options);
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    run.Run(policyArray);
}

namespace {

// The next policy array of the package, its fields checked as they are
// passed over, then copied in one piece.
CharArray_t NextArray(PolicyArrayReader& package) {
    const std::size_t start = package.Offset();
    const std::int32_t count = package.ReadFileCount();
    Trace(GetPolicyTrace(), 25, [&] { return "Number of files inside the policy array: '" + NumToStr(count) + "'."; });
    for (std::int32_t i = 0; i < count; ++i) {
        const String_t name = package.ReadFileName();
        const std::int32_t length = package.ReadLength();
        Trace(GetPolicyTrace(), 25, [&] { return (i == 0 ? "File: '" : "Filename: '") + name + "'."; });
        Trace(GetPolicyTrace(), 25,
              [&] { return (i == 0 ? "File length: '" : "length: '") + NumToStr(length) + "'."; });
        package.SkipContent(length);
    }
    return package.CopySince(start);
}

// Reads the policy arrays of a package in turn and prepares them on a few
// threads, ahead of the install that takes them in package order: at most
// kAhead policies, and about kAheadBytes of their arrays, wait prepared at
// a time. Without a thread to spare, Next prepares the policy itself.
class PreparedPolicies {
public:
    // Reads the next policy array of the package.
    using Read = std::function<CharArray_t()>;
    // Prepares the array of the policy numbered (from 1) into the value.
    using Prepare = std::function<void(UnpackedArray&, const CharArray_t&, std::int32_t)>;

    PreparedPolicies(std::int32_t count, Read read, Prepare prepare)
        : m_count(count), m_read(std::move(read)), m_prepare(std::move(prepare)), m_slots(kAhead) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
        try {
            for (unsigned t = 0; t < threads && static_cast<std::int32_t>(t) < count; ++t)
                m_threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Those started do the work.
        }
    }

    ~PreparedPolicies() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_room.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    PreparedPolicies(const PreparedPolicies&) = delete;
    PreparedPolicies& operator=(const PreparedPolicies&) = delete;

    // The next policy in package order; a failure to read its array from
    // the package is raised here, as the install reaches it.
    UnpackedArray Next() {
        if (m_threads.empty()) {
            UnpackedArray unpacked;
            m_prepare(unpacked, m_read(), ++m_taken);
            return unpacked;
        }
        std::unique_lock lock(m_mutex);
        Slot& slot = m_slots[static_cast<std::size_t>(m_taken % kAhead)];
        m_prepared.wait(lock, [&] { return slot.ready; });
        const std::exception_ptr failure = slot.readFailure;
        UnpackedArray unpacked = std::move(slot.unpacked);
        m_bytesAhead -= slot.bytes;
        slot = Slot();
        ++m_taken;
        // The threads that wait for room go on together once half of it
        // is free, not one wake-up per policy taken.
        const bool wake = m_waitingForRoom > 0 && HalfFree();
        lock.unlock();
        if (wake) m_room.notify_all();
        if (failure) std::rethrow_exception(failure);
        return unpacked;
    }

    // What an install is done with, freed on the threads, not in turn.
    void Recycle(UnpackedArray&& spent) {
        if (m_threads.empty()) return;
        const std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(spent));
    }

private:
    static constexpr std::int32_t kAhead = 64;
    static constexpr std::size_t kAheadBytes = 32u << 20;
    // More contend for the allocator (qxconfd runs with two arenas) and
    // wait longer for it than they save.
    static constexpr unsigned kMaxThreads = 4;

    struct Slot {
        bool ready = false;
        std::exception_ptr readFailure;
        UnpackedArray unpacked;
        std::size_t bytes = 0;
    };

    bool MayStart() const {
        return !m_readFailed && m_started < m_count && m_started - m_taken < kAhead && m_bytesAhead < kAheadBytes;
    }

    bool HalfFree() const { return m_started - m_taken <= kAhead / 2 && m_bytesAhead <= kAheadBytes / 2; }

    bool Ended() const { return m_stopping || m_readFailed || m_started == m_count; }

    void Work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!MayStart() && !Ended()) {
                ++m_waitingForRoom;
                m_room.wait(lock, [&] { return Ended() || HalfFree(); });
                --m_waitingForRoom;
            }
            if (m_stopping || !MayStart()) return;
            // The package is read in turn, under the lock.
            const std::int32_t number = ++m_started;
            Slot& slot = m_slots[static_cast<std::size_t>((number - 1) % kAhead)];
            CharArray_t array;
            try {
                array = m_read();
            } catch (...) {
                slot.readFailure = std::current_exception();
                slot.ready = true;
                m_readFailed = true;
                m_prepared.notify_all();
                m_room.notify_all();
                return;
            }
            slot.bytes = array.Size();
            m_bytesAhead += slot.bytes;
            std::vector<UnpackedArray> spent = std::move(m_spent);
            m_spent.clear();
            lock.unlock();
            spent.clear();
            UnpackedArray unpacked;
            try {
                m_prepare(unpacked, array, number);
            } catch (...) {
                unpacked.unpackFailure = std::current_exception();
            }
            lock.lock();
            slot.unpacked = std::move(unpacked);
            slot.ready = true;
            m_prepared.notify_one();
        }
    }

    const std::int32_t m_count;
    const Read m_read;
    const Prepare m_prepare;
    std::mutex m_mutex;
    // A slot became ready; there is room to prepare one more, or the end.
    std::condition_variable m_prepared;
    std::condition_variable m_room;
    // Policy n waits in slot (n - 1) % kAhead.
    std::vector<Slot> m_slots;
    std::int32_t m_started = 0;
    std::int32_t m_taken = 0;
    std::size_t m_bytesAhead = 0;
    int m_waitingForRoom = 0;
    std::vector<UnpackedArray> m_spent;
    bool m_readFailed = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace

void PolicyOperation::InstallPackageTask(const String_t& originator, const CharArray_t& package,
                                         const InstallOptionsImpl& options) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Install package task", __FILE__, __LINE__);
    PolicyUtil::TracePackage(GetPolicyTrace(), package);

    // The caller's record stays as it is: the policies are installed with
    // notification off, and the queue is sent once at the end.
    InstallOptionsImpl each(options);
    const bool notify = each.GetNotify();
    each.SetNotify(false);
    QxMubMsg::Message_t refusals = ErrorMsg(677);
    int refused = 0;

    std::unique_ptr<PolicyArrayReader> reader;
    std::int32_t count = 0;
    // As it is when the package starts, for each of its policies.
    QxMubConfig::Configuration_t server;
    try {
        server = ConfBase::Get_NS_ConfServer().Open();
        PolicyArrayReader::CheckSize(package.Size(), server);
        reader = std::make_unique<PolicyArrayReader>(package);
        Trace(GetPolicyTrace(), 25, [&] {
            return "Number of bytes available from the policy package: '" +
                   NumToStr(static_cast<unsigned long long>(reader->Available())) + "'.";
        });
        count = reader->ReadPolicyCount();
    } catch (const QxMubMsg::RuntimeException_t& e) {
        RaiseUnpackError(QxMubMsg::Message_t(e.GetMessageList()));
    }
    Trace(GetPolicyTrace(), 17,
          [&] { return "Number of policies stored inside the package: '" + NumToStr(count) + "'."; });

    // The whole package is one commit: its policies are cached as they are
    // checked while their files wait in the commit, so no other operation
    // may see the cache until the commit has run.
    QxMubThread::MutexLock_t lock(m_operationMutex);
    CompletePendingChange();
    PolicyCommit commit(m_policyDirectory);
    const auto flush = [&] {
        try {
            commit.Run();
        } catch (const QxMubMsg::Exception_t&) {
            // Before its record was in place nothing moved: the cache goes
            // back to what the files say.
            if (!commit.Pending()) LoadCache();
            throw;
        }
    };

    // Counts the changes of installed files while policies are prepared.
    std::atomic<std::uint64_t> fileChanges{0};
    const PrepareContext context{server, each, m_policyDirectory, fileChanges};
    try {
        const auto read = [&] {
            QxMubTrc::BlockTrace_t copy(GetPolicyBlockTrace(), 9,
                                        "Creating policy package in memory for policy array install.", __FILE__,
                                        __LINE__);
            Trace(GetPolicyTrace(), 25, [&] {
                return "Number of bytes available from the stream: '" +
                       NumToStr(static_cast<unsigned long long>(reader->Available())) + "'.";
            });
            try {
                return NextArray(*reader);
            } catch (const QxMubMsg::RuntimeException_t& e) {
                RaiseUnpackError(QxMubMsg::Message_t(e.GetMessageList()));
            }
        };
        const auto prepare = [&](UnpackedArray& into, const CharArray_t& array, std::int32_t i) {
            // Names the policy's files in messages apart from those of
            // the other policies.
            InstallRun::Prepare(into, array, context, String_t("p" + NumToStr(i)));
        };
        PreparedPolicies prepared(count, read, prepare);
        for (std::int32_t i = 1; i <= count; ++i) {
            UnpackedArray unpacked = prepared.Next();
            Trace(GetPolicyTrace(), 17, [&] { return "Install policy #: '" + NumToStr(i) + "'"; });
            try {
                QxMubTrc::BlockTrace_t task(GetPolicyBlockTrace(), 9, "Installation task", __FILE__, __LINE__);
                InstallRun run(*this, originator, each, server);
                run.InPackage(commit, flush, fileChanges);
                run.Run(std::move(unpacked));
                prepared.Recycle(run.Spent());
                commit.SyncAhead();
            } catch (const NoMultiplePoliciesException& e) {
                refusals.AddDetails(e.GetMessageList());
                ++refused;
            }
            Trace(GetPolicyTrace(), 25, [&] { return "End installing policy #: '" + NumToStr(i) + "'"; });
        }
    } catch (const QxMubMsg::Exception_t&) {
        // The policies before the failed one stay installed.
        flush();
        throw;
    }
    flush();

    if (notify) SendNotify(originator);
    if (refused > 0) {
        TraceMessage(GetPolicyTrace(), 4, refusals, 37);
        throw NoMultiplePoliciesException(refusals);
    }
}

}  // namespace QxConf
