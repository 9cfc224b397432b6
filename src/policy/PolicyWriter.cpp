/*
 * Rewrites a policy header document with the values of a given header and puts the result in the
 * place its type name and container id call for. The constructor opens the output file, Stage
 * renders the source into it and records the move in a commit's change, and Write runs that commit
 * and then removes the source. One writer stages one document: WriteOutput closes the file and
 * clears m_initialized, which CheckState tests.
 */
#include <QxConf/PolicyWriter.h>

#include <QxConf/Catalog.h>
#include <QxConf/ConfBase.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PlainName.h>
#include <QxConf/PolicyCommit.h>
#include <QxConf/PolicyXmlParser.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/Codeset_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/TextEscape.h>

#include <QxConf/PolicyXmlRecording.h>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

const String_t kHeaderSuffix(ConfBase::Get_g_FileSuffix());

void CheckPathPart(const String_t& name, const char* what) {
    if (PlainName::IsPlain(name)) return;
    QxMubMsg::Message_t message = QxMubMsg::CreateError_t(
        Catalog::GetCatalog(), 0, String_t("The %1 '%2' cannot name a policy file."));
    message << what << QxMubStr::EscapeControl(name.IsNull() ? String_t("") : name);
    Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), message, 12);
}

// The id is lowercased, so ids that differ only in case share one file: type "T" with id "AB12"
// gives "ab12" plus the suffix in directory "T".
File_t HeaderFile(const File_t& policyDirectory, const String_t& typeName, const String_t& id) {
    return File_t(File_t(policyDirectory, typeName), id.ToLower() + kHeaderSuffix);
}

// Compares paths as text; the files themselves are not looked at.
bool SameFile(const File_t& a, const File_t& b) { return a.GetAbsolutePath() == b.GetAbsolutePath(); }

}  // namespace

PolicyWriter::PolicyWriter(const File_t& output, const File_t& source, QxMubIo::InputStream_t& sourceStream,
                           const File_t& policyDirectory, PolicyHeaderImpl* header)
    : m_sourceStream(sourceStream) {
    if (output.IsNull() || source.IsNull() || !header)
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(96));
    m_output = output;
    m_source = source;
    m_policyDirectory = policyDirectory;
    m_header = header;
    const String_t path = output.GetAbsolutePath();
    try {
        // The output is a new, empty file: appending writes it from its start
        // without truncating it, which on ext4 would make its close start
        // writing the file out to the disk at once.
        m_fileOut = std::make_unique<QxMubIo::FileOutputStream_t>(path, true);
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        RaiseWrapped<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(97) << path, e);
    }
    // Set last, so it is true only once the output file is open.
    m_initialized = true;
}

PolicyWriter::~PolicyWriter() = default;

void PolicyWriter::Write(const String_t& oldId) {
    PolicyCommit commit(m_policyDirectory);
    const File_t source = m_source;
    Stage(oldId, commit.Add(IntentRecord::kCheck, *m_header));
    // The source is removed after this returns; a commit that throws leaves it where it is.
    commit.Run();
    const File_t destination = HeaderFile(m_policyDirectory, m_header->GetTypeName(), m_header->GetContainerId());
    // For a header change the source is the installed file itself.
    if (!SameFile(source, destination)) DirectoryImpl::RemoveFile(source);
}

void PolicyWriter::Stage(const String_t& oldId, IntentRecord::Change& change) {
    // State and names are checked before rendering, so a refused name leaves the output file
    // without content.
    CheckState();
    CheckNames(*m_header, oldId);
    const QxMubArray::CharArray_t document = Render(m_sourceStream, *m_header);
    m_sourceStream.Close();
    WriteOutput(document);
    StageWritten(m_output, m_policyDirectory, *m_header, oldId, change);
}

void PolicyWriter::StageWritten(const File_t& staged, const File_t& policyDirectory, const PolicyHeaderImpl& header,
                                const String_t& oldId, IntentRecord::Change& change) {
    // Works from its arguments alone and therefore checks the names itself instead of relying on
    // Stage.
    CheckNames(header, oldId);
    const String_t typeName = header.GetTypeName();
    const File_t destination = HeaderFile(policyDirectory, typeName, header.GetContainerId());
    PolicyCommit::Move(change, staged, typeName, destination.GetName());
    // An empty old id names no installed policy; the old header goes once
    // the new one is in place.
    if (!oldId.IsEmpty()) {
        const File_t old = HeaderFile(policyDirectory, typeName, oldId);
        // A change from id "AB1" to "ab1" leads to the same file, and deleting the old name would
        // then remove the header just moved there.
        if (!SameFile(old, destination)) change.deleteAfter.push_back({typeName, old.GetName()});
    }
}

namespace {

// The document a handler in rewrite mode makes of what feed gives it.
template <typename Feed>
QxMubArray::CharArray_t RenderWith(PolicyHeaderImpl& header, Feed feed) {
    QxMubIo::CharArrayOutputStream_t document;
    // Line breaks and blanks come from the handler's WriteIndent, so the writer is given an indent
    // of 0.
    QxMubXml::XmlWriter_t writer(
        document, QxMubXml::XmlWriter_t::Options_t().Encoding(QxMubCodeset::Codeset_t("UTF-8")).Indent(0));
    PolicyXmlHandler handler;
    handler.InitWrite(writer, &header);
    feed(handler);
    // The bytes are taken after the feed has ended, because the handler closes its writer in
    // EndDocument.
    document.Close();
    return document.ToCharArray();
}

}  // namespace

QxMubArray::CharArray_t PolicyWriter::Render(QxMubIo::InputStream_t& sourceStream, PolicyHeaderImpl& header) {
    return RenderWith(header, [&](PolicyXmlHandler& handler) { PolicyXmlParser::Parse(sourceStream, handler); });
}

// Renders from a recorded document, so the same source can be rewritten without parsing its XML
// again.
QxMubArray::CharArray_t PolicyWriter::Render(const PolicyXmlRecording& document, PolicyHeaderImpl& header) {
    return RenderWith(header, [&](PolicyXmlHandler& handler) { document.Replay(handler); });
}

void PolicyWriter::CheckState() const {
    if (!m_initialized) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(98));
}

// Checks the names in the form HeaderFile builds them, lowercased and with the suffix; a change to
// one has to be made in the other.
void PolicyWriter::CheckNames(const PolicyHeaderImpl& header, const String_t& oldId) {
    CheckPathPart(header.GetTypeName(), "policy type name");
    CheckPathPart(header.GetContainerId().ToLower() + kHeaderSuffix, "policy header file name");
    CheckPathPart(oldId.ToLower() + kHeaderSuffix, "policy header file name");
}

void PolicyWriter::WriteOutput(const QxMubArray::CharArray_t& document) {
    m_fileOut->Write(document.Data(), document.Size());
    // Complete before it is staged; the commit puts it on the disk together
    // with the other staged files.
    m_fileOut->Close();
    m_initialized = false;
}

}  // namespace QxConf
