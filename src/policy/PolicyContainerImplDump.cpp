// The merged list of installed policy header files, for hosts.

#include <QxConf/PolicyContainerImpl.h>

#include <QxConf/Catalog.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedOutputStream_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/DirLister_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MBS_t.h>
#include <QxMub/MessageList_t.h>

#include <array>
#include <memory>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

constexpr unsigned kTextAndDetails = 49;
// The write in Dump passes sizeof less one, which leaves out the terminating NUL that sizeof
// counts.
const char kSeparator[] = "\n-------------------------------\n\n";

void WriteText(QxMubIo::OutputStream_t& out, const String_t& text) {
    const QxMubStr::MBS_t bytes(text, 0);
    out.Write(bytes.c_str(), bytes.Length());
}

// The list is written beside the output file and takes its place only when
// complete, so a failed dump leaves an earlier one as it was.
class DumpFile {
public:
    // The temporary file is created in the destination's own directory, so Place only has to
    // rename it there. The path is made absolute first, which gives even a bare file name a parent
    // directory.
    explicit DumpFile(const File_t& destination) : m_destination(destination) {
        const String_t path = destination.GetAbsolutePath();
        try {
            m_temp = File_t::CreateTempFile(".qxdump", File_t(path).GetParentFile());
            m_file = std::make_unique<QxMubIo::FileOutputStream_t>(m_temp);
        } catch (const QxMubIo::IOException_t& e) {
            // A destructor does not run for an object whose constructor throws, so the temporary
            // file is removed here. m_temp is still null when CreateTempFile itself failed.
            if (!m_temp.IsNull()) m_temp.Delete();
            RaiseWrapped<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(64) << path, e);
        }
        m_out = std::make_unique<QxMubIo::BufferedOutputStream_t>(*m_file);
    }
    ~DumpFile() {
        // The buffered stream writes through *m_file, so it has to go first, and both are gone
        // before the file is deleted.
        m_out.reset();
        m_file.reset();
        if (!m_placed) m_temp.Delete();
    }
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;

    QxMubIo::OutputStream_t& Out() { return *m_out; }

    void Place() {
        // Closing comes before the rename so that bytes still held in the buffer reach the file
        // before it gets its final name. If the rename fails, m_placed stays false and the
        // destructor deletes the temporary file.
        m_out->Close();
        if (!m_temp.RenameTo(m_destination)) {
            QxMubMsg::Message_t message = QxMubMsg::CreateError_t(
                Catalog::GetCatalog(), 0, String_t("The policy list could not be put in place of '%1'."));
            message << m_destination.GetAbsolutePath();
            Raise<QxMubIo::IOException_t>(GetPolicyTrace(), message);
        }
        m_placed = true;
    }

private:
    File_t m_destination;
    File_t m_temp;
    std::unique_ptr<QxMubIo::FileOutputStream_t> m_file;
    std::unique_ptr<QxMubIo::BufferedOutputStream_t> m_out;
    bool m_placed = false;
};

// Copies the file's bytes unchanged; false when it cannot be opened, which
// is logged.
bool CopyFile(const File_t& file, QxMubIo::OutputStream_t& out) {
    // Declared outside the try because only the opening may fail quietly. An exception while
    // reading leaves this function, and the caller's DumpFile then discards the partial list.
    std::unique_ptr<QxMubIo::FileInputStream_t> in;
    try {
        in = std::make_unique<QxMubIo::FileInputStream_t>(file.GetAbsolutePath());
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        QxMubMsg::Message_t message = ErrorMsg(67) << file.GetAbsolutePath();
        message.AddDetails(e.GetMessageList());
        TraceMessage(GetPolicyTrace(), 4, message);
        QxMubLog::Log(QxMubMsg::MessageList_t(message));
        return false;
    }
    std::array<char, 8192> buffer;
    // Read gives the number of bytes it stored, or -1 at the end. A file of 10000 bytes may arrive
    // as 8192 and then 1808, and only that many bytes of the buffer are written each time.
    for (long n; (n = in->Read(buffer.data(), buffer.size())) != -1;) out.Write(buffer.data(), static_cast<std::size_t>(n));
    in->Close();
    return true;
}

}  // namespace

// An empty typeName takes every entry of the policy directory; otherwise the loop handles the one
// entry whose name matches without regard to case, then stops.
void PolicyContainerImpl::Dump(const File_t& file, const String_t& typeName) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Dump policy operation", __FILE__, __LINE__);
    const bool allTypes = typeName.IsEmpty();
    const String_t wanted = typeName.ToLower();
    if (file.Exists())
        Trace(GetPolicyTrace(), 26, [&] {
            return "The file '" + file.GetAbsolutePath() + "' exists and will be overwritten.";
        });

    DumpFile dump(file);
    QxMubIo::OutputStream_t& out = dump.Out();
    WriteText(out, PlainMsg(65).Format(kTextAndDetails));
    bool listed = false;
    DirectoryImpl headers;
    const QxMubIo::DirLister_t lister(DirectoryImpl::GetPolicyDirectory());
    for (const File_t& entry : lister.GetFiles()) {
        if (!allTypes && entry.GetName().ToLower() != wanted) continue;
        headers.ExtractPolicyFilenames(entry);
        for (int i = 0, n = headers.GetPolicyFilenameCount(); i < n; ++i) {
            const File_t header = headers.GetPolicyFilename(i);
            // Set before the copy, so a header that cannot be opened still counts as listed. Its
            // path line stays in the output, without a separator after it.
            listed = true;
            WriteText(out, (PlainMsg(66) << header.GetAbsolutePath()).Format(kTextAndDetails));
            if (CopyFile(header, out)) out.Write(kSeparator, sizeof kSeparator - 1);
        }
        if (!allTypes) break;
    }
    // The list is put in place before the check below. With no headers found, the output file
    // therefore holds just the opening text and the caller still gets NoPoliciesInstalledError.
    dump.Place();
    if (!listed) throw NoPoliciesInstalledError(QxMubMsg::CreateMessage_t(String_t("")));
}

}  // namespace QxConf
