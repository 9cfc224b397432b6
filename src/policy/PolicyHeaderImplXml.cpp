// The header file members of PolicyHeaderImpl: reading and writing a header
// file, and the XML document of a header.

#include <QxConf/PolicyHeaderImpl.h>

#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/XmlWriter_t.h>

#include <filesystem>
#include <optional>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

// Serialises Read and Write of header files in the process; built when the
// library is loaded.
QxMubThread::Mutex_t g_headerFileMutex;

void WriteValue(QxMubXml::XmlWriter_t& writer, const char* tag, const String_t& value) {
    writer.OpenTag(tag);
    writer.Data(value);
    writer.CloseTag();
}

// Looks at the path itself without following a link, so a link with a missing target counts as
// taken. So does a path whose state can't be determined: only a definite "not found" leaves it
// free.
bool PathTaken(const File_t& file) {
    std::error_code ec;
    return std::filesystem::symlink_status(file.GetAbsolutePath().Str(), ec).type() != std::filesystem::file_type::not_found;
}

// Created exclusively and never through a symbolic link: a file (or link)
// that appeared after the caller's check is not truncated or written.
QxMubIo::FileOutputStream_t& OpenNewFile(std::optional<QxMubIo::FileOutputStream_t>& out, const File_t& file) {
    try {
        // The stream lives in the caller's optional, which must outlast the returned reference.
        return out.emplace(file.GetAbsolutePath(), QxMubIo::FileOutputStream_t::CreateNew);
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        // A failed open has two causes to tell apart: something now stands at the path, which
        // gives the same error as the caller's own check, or the file could not be created there,
        // which is reported with its name and parent directory.
        if (PathTaken(file)) Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(54) << file.GetAbsolutePath());
        RaiseWrapped<QxMubIo::FileNotFoundException_t>(
            GetPolicyTrace(), ErrorMsg(55) << file.GetName() << File_t(file.GetAbsolutePath()).GetParent(), e);
    }
}

}  // namespace

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Read(const File_t& file) { return Read(file, 0); }

// The parser feeds the handler, which builds the header and gives it out at the end. The lock is
// held for the whole parse, so no Write in this process runs meanwhile. The overload without a
// mask passes 0.
QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Read(const File_t& file, unsigned long requiredMask) {
    QxMubThread::MutexLock_t lock(g_headerFileMutex);
    PolicyXmlHandler handler;
    handler.InitRead(static_cast<std::uint32_t>(requiredMask));
    PolicyXmlParser::Parse(file, handler);
    return handler.GetPolicyHeader();
}

void PolicyHeaderImpl::Write(const File_t& file, const PolicyHeaderImpl& header) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Write policy xml header", __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(g_headerFileMutex);
    Trace(GetPolicyTrace(), 25, [&] { return "Using file name '" + file.GetAbsolutePath() + "'"; });
    if (file.IsNull()) Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(53));
    // An existing file is never overwritten; to replace a header, the caller has to remove the old
    // file first.
    if (PathTaken(file)) Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(54) << file.GetAbsolutePath());
    std::optional<QxMubIo::FileOutputStream_t> out;
    QxMubIo::FileOutputStream_t& stream = OpenNewFile(out, file);
    // The try block starts only after the file was created here. The cleanup below can therefore
    // not delete a file that made OpenNewFile fail.
    try {
        QxMubXml::XmlWriter_t writer(stream, QxMubCodeset::Codeset_t("UTF-8"));
        header.WriteXml(writer);
        stream.Close();
    } catch (...) {
        // A half-written header would fail every later read of the policy.
        out.reset();
        // Comes after the stream is gone, since some platforms, such as Windows, may refuse to
        // delete a file that is still open.
        file.Delete();
        throw;
    }
}

// Writes the elements in a fixed order. Most values come straight from the body, but attributes
// are read through the members that prefer handed-out objects, so changes made through handles
// reach the file.
void PolicyHeaderImpl::WriteXml(QxMubXml::XmlWriter_t& writer) const {
    const Values& v = *m_body;
    writer.OpenTag("header");
    writer.Namespace(PolicyXmlHandler::NamespaceUri());
    writer.OpenTag("policy");
    writer.OpenTag("ids");
    WriteValue(writer, "container_id", v.containerId);
    WriteValue(writer, "version_id", v.versionId);
    writer.CloseTag();
    WriteValue(writer, "name", v.name);
    WriteValue(writer, "version", v.version);
    WriteValue(writer, "description", v.description);
    WriteValue(writer, "status", v.status);
    WriteValue(writer, "owner", v.owner);
    writer.OpenTag("files");
    writer.OpenTag("data");
    // All files share one "data" element with no element around each file; only the order shows
    // what belongs together. Two files give eight elements in a row: name, encoding, checksum and
    // signature, twice.
    for (std::size_t i = 0; i < v.dataFiles.size(); ++i) {
        WriteValue(writer, "file_name", v.dataFiles[i]);
        WriteValue(writer, "encoding", i < v.dataFileEncodings.size() ? v.dataFileEncodings[i] : String_t());
        WriteValue(writer, "checksum", i < v.dataFileChecksums.size() ? v.dataFileChecksums[i] : String_t());
        // Signatures held by the header are not written; each file gets an empty element in their
        // place.
        WriteValue(writer, "signature", String_t(""));
    }
    writer.CloseTag();
    writer.CloseTag();
    writer.OpenTag("categories");
    for (const String_t& category : v.categories) WriteValue(writer, "category", category);
    writer.CloseTag();
    writer.OpenTag("attributes");
    for (int i = 0, n = GetAttributesCount(); i < n; ++i) {
        writer.OpenTag("attribute");
        WriteValue(writer, "name", GetAttributeName(i));
        WriteValue(writer, "value", GetAttributeValue(i));
        writer.CloseTag();
    }
    writer.CloseTag();
    writer.CloseTag();
    // Repeats tag names used under "policy", but here they carry the values of the policy type, so
    // the parent element decides what they mean.
    writer.OpenTag("policytype");
    WriteValue(writer, "container_id", v.typeId);
    WriteValue(writer, "version", v.typeVersion);
    WriteValue(writer, "name", v.typeName);
    writer.CloseTag();
    // Left empty like the signatures, even if the header holds a certificate.
    WriteValue(writer, "certificate", String_t(""));
    writer.CloseTag();
    writer.Close();
}

}  // namespace QxConf
