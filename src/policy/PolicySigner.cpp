/*
 * Signs the data files that a policy header lists and writes the header anew with the signatures
 * and the certificate. The header is parsed twice: the first pass builds the object that gathers
 * the new values in memory, the second walks the old document again while the new one is written
 * from it. Checks come first, then the key, the signatures in list order, the temporary file and
 * last the rename. Up to that rename the old header file is only read, so a failure on the way
 * leaves it as it was.
 */
#include "PolicySigner.h"

#include "ConfNamespaces.h"
#include "PolicyDataAccess.h"

#include <QxConf/ConfException.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedOutputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/Codeset_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/XmlWriter_t.h>

#include <QxSecCore/Key.h>
#include <QxSecCore/KeyStore.h>
#include <QxSecCore/SecCoreException.h>
#include <QxSecCore/Signature.h>
#include <QxSecCore/X509Certificate.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

// Data files go to the signature engine in pieces of this many bytes, so memory use does not grow
// with the size of the file.
constexpr std::size_t kPieceSize = 8192;
const String_t kCoreIdKey("CORE_ID");
// Temporary files beside the header; the name never looks like a header.
const String_t kTempPrefix("POL");

// The default argument is evaluated where Step is called, so the trace line shows the caller's
// place and not this one. The text is built before the level is checked; longer texts, such as the
// encoded signature, therefore use Trace with a lambda.
void Step(const String_t& text, SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) {
    Trace(GetPolicyTrace(), 25, [&] { return text; }, where);
}

CharArray_t Base64(const CharArray_t& bytes) {
    QxMubIo::CharArrayOutputStream_t text;
    QxMubIo::Base64OutputStream_t encoder(text);
    encoder.Write(bytes);
    // Closed before the text is taken: the encoder can pad the last group only when it knows the
    // input has ended. 256 bytes, for example, make 85 full groups of three with one byte over.
    encoder.Close();
    return text.ToCharArray();
}

// The header as it is on disk, read without the header-file mutex.
QxMubRef::RefPtr_t<PolicyHeaderImpl> ReadHeader(const File_t& headerFile, const String_t& path) {
    try {
        PolicyXmlHandler handler;
        handler.InitRead();
        PolicyXmlParser::Parse(headerFile, handler);
        return handler.GetPolicyHeader();
    } catch (const QxMubMsg::Exception_t& e) {
        RaiseWrapped<PolicyFileException>(GetPolicyTrace(), ErrorMsg(41) << path, e);
    }
}

// Both parts come from the same alias, so the certificate put into the header belongs to the key
// that made the signatures.
struct SigningKey {
    QxSecCore::X509Certificate certificate;
    QxSecCore::Key privateKey;
};

SigningKey OpenKey(const String_t& alias, const String_t& headerPath) {
    try {
        QxSecCore::KeyStore store;
        SigningKey key;
        store.GetCertificate(alias, key.certificate);
        store.GetPrivateKey(alias, key.privateKey);
        return key;
    } catch (const QxMubMsg::Exception_t& e) {
        // Whatever fails in the key store reaches the caller as this one type, with the path of
        // the header being signed in the message.
        RaiseWrapped<QxSecCore::KeyStoreException>(GetPolicyTrace(), ErrorMsg(45) << headerPath, e);
    }
}

// Returns the signature of one data file as Base64 text. The steps have separate try blocks so
// that a key that cannot be used, a file that is not there and a failure while reading or signing
// each get their own message.
CharArray_t SignFile(QxSecCore::Signature& engine, const SigningKey& key, const File_t& dataFile,
                     const String_t& dataPath) {
    try {
        // The engine is shared by all data files of a header; this starts it afresh for each one.
        engine.InitSign(key.privateKey);
    } catch (const QxMubMsg::Exception_t& e) {
        RaiseWrapped<QxMubMsg::RuntimeException_t>(GetPolicyTrace(), ErrorMsg(47) << dataPath, e);
    }
    // Optional, so that the stream can be opened under its own handler and still be alive in the
    // block that reads it.
    std::optional<QxMubIo::FileInputStream_t> in;
    try {
        in.emplace(dataFile);
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        RaiseWrapped<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(48) << dataPath, e);
    }
    try {
        CharArray_t piece;
        piece.Resize(kPieceSize);
        // Only the n bytes just read are passed on, as the rest of the piece may hold bytes of the
        // read before. With full reads, a file of 20000 bytes gives 8192, 8192 and 3616, then -1
        // ends the loop.
        for (long n; (n = in->Read(piece)) != -1;) engine.Update(piece.Data(), static_cast<std::size_t>(n));
        in->Close();
        CharArray_t signature;
        engine.Sign(signature);
        CharArray_t text = Base64(signature);
        Trace(GetPolicyTrace(), 25, [&] { return "Output encoded '" + String_t(text) + "'"; });
        return text;
    } catch (const QxMubMsg::Exception_t& e) {
        RaiseWrapped<QxMubMsg::RuntimeException_t>(GetPolicyTrace(), ErrorMsg(49) << dataPath, e);
    }
}

// The text is the bare Base64 of the encoded certificate, without PEM marker lines. The header
// serves only to name the policy in the trace.
CharArray_t CertificateText(const SigningKey& key, const PolicyHeaderImpl& header) {
    try {
        CharArray_t der;
        key.certificate.GetEncoded(der);
        CharArray_t text = Base64(der);
        Trace(GetPolicyTrace(), 25, [&] {
            return "Encoded certificate '" + String_t(text) + "' for policy '" + header.GetName() + "'";
        });
        return text;
    } catch (const QxMubMsg::Exception_t& e) {
        RaiseWrapped<QxMubMsg::RuntimeException_t>(GetPolicyTrace(), ErrorMsg(50), e);
    }
}

// The old document rewritten with the signed header's values into a new
// file beside it, put on the disk before it may replace anything.
void WriteHeader(const File_t& headerFile, PolicyHeaderImpl& header, const File_t& temp) {
    String_t tempPath = temp.GetAbsolutePath();
    try {
        QxMubIo::FileOutputStream_t file(temp);
        QxMubIo::BufferedOutputStream_t out(file);
        QxMubXml::XmlWriter_t writer(
            out, QxMubXml::XmlWriter_t::Options_t().Encoding(QxMubCodeset::Codeset_t("UTF-8")).Indent(0));
        PolicyXmlHandler handler;
        handler.InitWrite(writer, &header);
        // The old header is still being read while the new one is written, so temp must be a
        // different file.
        PolicyXmlParser::Parse(headerFile, handler);
        // The order matters: bytes still in the buffer when Sync runs would not be covered by it.
        out.Flush();
        file.Sync();
        out.Close();
    } catch (const QxMubMsg::Exception_t& e) {
        // A half-written file is of no use, so it goes before the error is raised.
        temp.Delete();
        RaiseWrapped<PolicyFileException>(GetPolicyTrace(), ErrorMsg(51) << tempPath, e);
    }
}

// Where the new header goes: the file a link names, so that the link stays.
File_t ReplacementTarget(const File_t& headerFile) {
    std::error_code ec;
    std::filesystem::path path(headerFile.GetAbsolutePath().Str());
    // With an error code nothing is thrown here; a path that cannot be examined counts as no link,
    // and the header file itself is the target.
    if (!std::filesystem::is_symlink(path, ec)) return headerFile;
    // Follows a chain of links to its end: with a to b and b to c, the result is c.
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? headerFile : File_t(String_t(target.string()));
}

void Replace(const File_t& temp, const File_t& target) {
    String_t tempPath = temp.GetAbsolutePath();
    String_t targetPath = target.GetAbsolutePath();
    Step("Overwrite policy header file '" + targetPath + "' with the new policy file '" + tempPath + "'");
    // The new header keeps the permissions of the one it replaces.
    std::error_code ec;
    // Done before the rename, so that the new file does not first appear under the header's name
    // with the temporary file's own permissions. An error here does not stop the replacement.
    std::filesystem::permissions(tempPath.Str(), std::filesystem::status(targetPath.Str(), ec).permissions(), ec);
    if (!temp.RenameTo(target)) {
        temp.Delete();
        Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(52) << tempPath << targetPath);
    }
}

}  // namespace

void PolicySigner::SignData(const File_t& headerFile) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "SignData", __FILE__, __LINE__);
    if (headerFile.IsNull()) Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(36));

    const QxMubConfig::ConfigNamespace_t& nameSpace = ConfNamespaces::SecCore();
    CharArray_t alias(nameSpace.Open().GetValue(kCoreIdKey));
    // Without an alias there is no key to ask for, so the call ends before the header is even
    // looked at.
    if (alias.IsEmpty())
        Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(37) << kCoreIdKey << nameSpace.GetName());
    Step("Core id alias '" + String_t(alias) + "'");
    SignData(headerFile, alias);
}

void PolicySigner::SignData(const File_t& headerFile, const CharArray_t& aliasBytes) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Signdata (with given COREID)", __FILE__, __LINE__);
    String_t alias(aliasBytes);
    Step("Using '" + alias + "' as " + kCoreIdKey);

    // The null check stands before the first use of the file's path, which the later messages
    // need.
    if (headerFile.IsNull()) Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(38));
    String_t headerPath = headerFile.GetAbsolutePath();
    if (!headerFile.Exists()) Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(39) << headerPath);
    if (headerFile.IsDirectory()) Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(40) << headerPath);

    Step("Reading policy file '" + headerPath + "'");
    QxMubRef::RefPtr_t<PolicyHeaderImpl> header = ReadHeader(headerFile, headerPath);

    // Only a warning: signing again is allowed, and the old certificate is replaced further down.
    if (!header->GetCertificateText().IsEmpty())
        TraceMessage(GetPolicyTrace(), 2, WarnMsg(42) << headerPath);
    const int count = header->GetDataFileCount();
    if (count == 0) Raise<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(43) << headerPath);
    Step("Found '" + QxMubStr::NumToStr(count) + "' data files in xml header");
    // Names from the file become paths: all are checked before any is used.
    for (int i = 0; i < count; ++i) PolicyDataAccess::CheckDataFileName(header->GetDataFile(i), headerPath);

    if (header->GetSignatureCount() > 0)
        TraceMessage(GetPolicyTrace(), 2, WarnMsg(44) << QxMubStr::NumToStr(header->GetSignatureCount()));
    // Signatures are added in the order of the data files, so the list must start empty for
    // signature i to stand for data file i.
    header->ClearSignatures();

    QxSecCore::Signature engine(QxSecCore::Signature::SHA256_WITH_KEY_ALGORITHM);
    // Opened after the header has passed its checks, so a header that is refused never leads to
    // the private key being fetched.
    SigningKey key = OpenKey(alias, headerPath);

    // Taken from the absolute path, since a bare relative name may have no parent. If the header
    // is a link, this is the directory of the link, whereas the temporary file below goes beside
    // the link's target.
    File_t directory = File_t(headerPath).GetParentFile();
    for (int i = 0; i < count; ++i) {
        File_t dataFile(directory, header->GetDataFile(i));
        String_t dataPath = dataFile.GetAbsolutePath();
        Step("Signing data file nr '" + QxMubStr::NumToStr(i) + "': '" + dataPath + "'");
        // A missing file ends the call even if earlier ones were signed; their signatures exist
        // only in memory and are dropped.
        if (!dataFile.Exists())
            Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(46) << dataPath << headerPath);
        header->AddSignature(SignFile(engine, key, dataFile, dataPath));
    }
    header->SetCertificate(CertificateText(key, *header));

    Step("Write new policy header file");
    File_t target = ReplacementTarget(headerFile);
    // Created in the target's directory, because a rename can replace a file in one step only
    // within one file system.
    File_t temp = File_t::CreateTempFile(kTempPrefix, target.GetParentFile());
    Step("Writing new policy file '" + temp.GetAbsolutePath() + "'");
    WriteHeader(headerFile, *header, temp);
    Replace(temp, target);
}

// --- The header's signing -------------------------------------------------------

void PolicyHeaderImpl::SignData(const File_t& headerFile) { PolicySigner::SignData(headerFile); }

void PolicyHeaderImpl::SignData(const File_t& headerFile, const CharArray_t& alias) {
    PolicySigner::SignData(headerFile, alias);
}

// Works on the file alone: nothing held in a PolicyHeader is read or changed, so an object parsed
// earlier does not show the new signatures.
void PolicyHeader::SignData(const File_t& headerFile) { PolicySigner::SignData(headerFile); }

void PolicyHeader::SignData(const File_t& headerFile, const CharArray_t& alias) {
    PolicySigner::SignData(headerFile, alias);
}

}  // namespace QxConf
