/*
 * Reads a policy's data file and checks its certificate and signature before the caller gets a
 * verdict. GetData follows one fixed path: permission, plain names, path, a single read into
 * memory, then FailedCheck over those same bytes. CheckSignature reports a failure by exception;
 * FailedCheck turns it into a message held as a value, so that GetData can fill the output first
 * and raise afterwards. Decoded certificates are reused between calls through
 * PolicyCertificateCache, while validity, signing right and issuer trust are asked again on each
 * call.
 */
#include "PolicyDataAccess.h"

#include "PolicyCertificateCache.h"

#include <QxConf/Authorization.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/Catalog.h>
#include <QxConf/PlainName.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/File_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

#include <QxSecCore/KeyStore.h>
#include <QxSecCore/SecCoreException.h>
#include <QxSecCore/Signature.h>
#include <QxSecCore/X509Certificate.h>

#include <optional>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubIo::File_t;
using QxMubMsg::Message_t;
using QxMubStr::String_t;

namespace {

// ReadAll grows its array by this much per pass. Eight pieces make up one buffer of 65536 bytes.
constexpr std::size_t kPieceSize = 8192;
// The stream below the pieces reads this much per system call.
constexpr std::size_t kBufferSize = 65536;

// The default argument is evaluated at the call, so the trace shows the caller's file and line,
// not this one. Passing where on to Trace is what keeps that position.
void Step(const char* text, SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) {
    Trace(GetPolicyTrace(), 25, [text] { return String_t(text); }, where);
}

// A failed check: its own message, with what was caught as details.
[[noreturn]] void Fail(const Message_t& message) { throw QxSecCore::SecCoreException(message); }
[[noreturn]] void Fail(Message_t message, const QxMubMsg::Exception_t& caught) {
    message.AddDetails(caught.GetMessageList());
    throw QxSecCore::SecCoreException(message);
}

// Both texts are escaped because they can hold control characters from a header file. They fill %1
// and %2 in the order they are streamed, so name has to come first.
[[noreturn]] void RaiseName(const char* text, const String_t& name, const String_t& where) {
    QxMubMsg::CreateError_t message(Catalog::GetCatalog(), 0, String_t(text));
    message << QxMubStr::EscapeControl(name) << QxMubStr::EscapeControl(where);
    Raise<PolicyHeaderException>(GetPolicyTrace(), message);
}

// Both names come from the header file; a path made of them must stay
// inside the policy's type directory.
void CheckNames(const PolicyHeaderImpl& header, const String_t& fileName) {
    // The type name becomes a directory in the path and the file name its last part, so both have
    // to pass before GetData builds a File_t from them.
    if (!PlainName::IsPlain(header.GetTypeName()))
        RaiseName("The policy type name '%1' of policy '%2' is not a plain name.", header.GetTypeName(),
                  header.GetName());
    PolicyDataAccess::CheckDataFileName(fileName, header.GetName());
}

// Reads until the stream reports its end by a negative count, whatever length the file had at the
// start. With full reads, a file of 10000 bytes grows to 8192, then to 16384 and back to 10000
// after 1808 bytes; one more pass gets the negative count and restores 10000.
CharArray_t ReadAll(const File_t& file, const String_t& path) {
    try {
        QxMubIo::FileInputStream_t in(file);
        QxMubIo::BufferedInputStream_t buffered(in, kBufferSize);
        CharArray_t content;
        // The length only sizes the reservation. A file that grows or shrinks meanwhile is still
        // read to its real end.
        content.Reserve(static_cast<std::size_t>(file.Length()));
        for (;;) {
            std::size_t used = content.Size();
            content.Resize(used + kPieceSize);
            long n = buffered.Read(content.Data() + used, kPieceSize);
            // Cuts off the part of the piece that was not filled. At the end of the file n is
            // negative and the size falls back to used, so no filler bytes reach the signature
            // check.
            content.Resize(used + (n > 0 ? static_cast<std::size_t>(n) : 0));
            if (n < 0) break;
        }
        buffered.Close();
        return content;
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        // The same message as for the Exists() test in GetData, so a file that disappears between
        // that test and the open is reported alike.
        RaiseWrapped<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(18) << path, e);
    } catch (const QxMubIo::IOException_t& e) {
        RaiseWrapped<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(19) << path, e);
    }
}

// The checks in their order; the first that fails raises SecCoreException
// with its message. The key store's own KeyStoreException passes when no
// check has a message for it.
void CheckSignature(const PolicyHeaderImpl& header, int index, const CharArray_t& content) {
    using namespace QxSecCore;

    // The undecoded text from the header is the cache key, here and again for VerifiedBy below.
    const CharArray_t certificateText = header.GetCertificateText();
    CharArray_t der;
    X509Certificate certificate;
    // A hit saves only the decoding and parsing. The checks further down still run, since their
    // answers can change while the certificate text stays the same.
    if (PolicyCertificateCache::Find(certificateText, der, certificate)) {
        Step("Policy certificate decoded before.");
    } else {
        Step("Decoding policy certificate from Base64");
        try {
            der = header.GetCertificate();
        } catch (const QxMubMsg::Exception_t& e) {
            Fail(ErrorMsg(20), e);
        }
        Step("Decoding OK");

        Step("Creating X509 certificate from policy xml data");
        try {
            certificate = X509Certificate(der);
        } catch (const QxMubMsg::RuntimeException_t& e) {
            Fail(ErrorMsg(21), e);
        }
        Step("Create X509 certificate OK");
        // Reached only when decoding and parsing both worked, so a broken certificate is not kept.
        // Being kept says nothing about validity, which is checked next.
        PolicyCertificateCache::Keep(certificateText, der, certificate);
    }

    Step("Check if certificate is valid.");
    bool valid = false;
    try {
        valid = certificate.CheckValidity();
    } catch (const QxMubMsg::RuntimeException_t& e) {
        Fail(ErrorMsg(22), e);
    }
    // A plain false gives the same message 22 as an exception does, but without details.
    if (!valid) Fail(ErrorMsg(22));
    Step("Certificate is valid.");

    Step("Check if the id from the certificate is allowed to sign a policy.");
    String_t subject = certificate.GetSubjectCN();
    if (!Authorization::GetInstance()->IsAuthorized(subject, kRightSign))
        Fail(ErrorMsg(23) << QxMubStr::EscapeControl(subject));

    Step("Get certificate CA issuer name.");
    String_t issuer = certificate.GetIssuerCN();
    Step("Check if the issuer CA is trusted.");
    KeyStore store;
    // The trust question is asked by the issuer name that the policy certificate itself carries. A
    // matching name does not prove who signed it; the VerifiedBy step below does that with the
    // issuer's certificate from the key store.
    if (!store.IsTrustedCertEntry(issuer)) Fail(ErrorMsg(24));
    Step("Issuer CA is trusted.");

    Step("Create certificate from issuer CA name.");
    Step("Getting CA issuer certificate from the security key store.");
    X509Certificate issuerCertificate;
    try {
        store.GetCertificate(issuer, issuerCertificate);
    } catch (const EntryNotFoundException& e) {
        Fail(ErrorMsg(25) << QxMubStr::EscapeControl(issuer), e);
    }

    Step("Verify public key from issuer CA with policy certificate.");
    bool chained = false;
    try {
        chained = PolicyCertificateCache::VerifiedBy(certificateText, certificate, issuerCertificate);
    } catch (const QxMubMsg::IllegalArgumentError_t& e) {
        Fail(ErrorMsg(27), e);
    }
    if (!chained) Fail(ErrorMsg(26) << QxMubStr::EscapeControl(issuer));
    Step("Verify certificate with issuer CA OK");

    Step("Init verification for signature check.");
    // The engine has to be used in this order: InitVerify with the certificate's key, Update with
    // the content, then Verify.
    Signature engine(Signature::SHA256_WITH_KEY_ALGORITHM);
    try {
        engine.InitVerify(certificate.GetPublicKey());
    } catch (const InvalidKeyException& e) {
        Fail(ErrorMsg(28), e);
    }
    Step("Initialize verify OK");
    engine.Update(content);

    Step("Decoding policy signature from Base64");
    CharArray_t signature;
    try {
        // Signatures and data files are paired by index: this must be the index GetData used to
        // pick the file name.
        signature = header.GetSignature(index);
    } catch (const QxMubMsg::RuntimeException_t& e) {
        Fail(ErrorMsg(29), e);
    }
    Step("Decoding policy signature OK");

    Step("Verify the signature.");
    bool verified = false;
    try {
        verified = engine.Verify(signature);
    } catch (const SignatureException& e) {
        Fail(ErrorMsg(31), e);
    }
    // Message 30 means the signature was processed and does not match; message 31 above means it
    // could not be processed.
    if (!verified) Fail(ErrorMsg(30));
    Step("Verification OK for policy data.");
}

// The message GetData raises when a check failed; none when all passed.
std::optional<Message_t> FailedCheck(const PolicyHeaderImpl& header, int index, const CharArray_t& content,
                                     const String_t& path) {
    // Only these two exception types become a message. Anything else leaves GetData before the
    // output is assigned.
    try {
        CheckSignature(header, index, content);
        return std::nullopt;
    } catch (const QxSecCore::KeyStoreException& e) {
        Message_t message = ErrorMsg(32) << path << header.GetName() << header.GetContainerId();
        message.AddDetails(e.GetMessageList());
        TraceMessage(GetPolicyTrace(), 26, message);
        return message;
    } catch (const QxSecCore::SecCoreException& e) {
        Message_t message = ErrorMsg(33) << path << header.GetName() << header.GetContainerId();
        TraceMessage(GetPolicyTrace(), 26, message);
        Trace(GetPolicyTrace(), 26, [&] {
            return "SecCore Exception '" + e.GetMessageList().Format(kTraceFormat) + "'";
        });
        message.AddDetails(e.GetMessageList());
        return message;
    }
}

}  // namespace

void PolicyDataAccess::GetData(const PolicyHeaderImpl& header, int index, CharArray_t& out) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Get policy data (including security checks).", __FILE__,
                                 __LINE__);
    // Comes before any use of the names or the disk, so a header without this permission causes no
    // file access.
    if (!header.IsDataReadAllowed()) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(17), 28);
    Step("Reading data part allowed.");
    Trace(GetPolicyTrace(), 25, [&] {
        return "Policy name '" + header.GetName() + "'. Get policy data nr '" + QxMubStr::NumToStr(index) + "'";
    });

    String_t fileName = header.GetDataFile(index);
    CheckNames(header, fileName);
    // A type name "net" and a file name "a.xml" give <policy directory>/net/a.xml.
    File_t file(File_t(DirectoryImpl::GetPolicyDirectory(), header.GetTypeName()), fileName);
    String_t path = file.GetAbsolutePath();
    Trace(GetPolicyTrace(), 25, [&] { return "Policy data file '" + path + "'."; });
    if (!file.Exists()) Raise<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(18) << path);

    CharArray_t content = ReadAll(file, path);
    Trace(GetPolicyTrace(), 25, [&] { return "Policy data '" + fileName + "' read. Now checking signature."; });

    // Checks the bytes already in memory. Reading the file again for the output could hand out
    // content other than what was checked.
    std::optional<Message_t> failure = FailedCheck(header, index, content, path);

    // The move must follow the check, which still needs content, and precede the throw below. A
    // filled output is therefore no sign of success; only a return without an exception is.
    out = std::move(content);
    Step("Read/Copy data file to internal buffer.");
    if (failure) {
        Trace(GetPolicyTrace(), 26, [] { return "Warning: Security check did not succeed for the policy data."; });
        throw QxSecCore::SecCoreException(*failure);
    }
    Step("Security check OK for policy data file.");
}

void PolicyDataAccess::CheckDataFileName(const String_t& name, const String_t& where) {
    if (!PlainName::IsDataFileName(name))
        RaiseName("The data file name '%1' of policy '%2' does not name a data file of the policy.", name, where);
}

// --- The header's data access ---------------------------------------------------

void PolicyHeaderImpl::GetData(int index, CharArray_t& out) const { PolicyDataAccess::GetData(*this, index, out); }

void PolicyHeader::GetData(int index, CharArray_t& out) const { Impl().GetData(index, out); }

// The encoding is set only after GetData has returned. When a security check fails, out is filled
// but encoding keeps its old value.
void PolicyHeader::GetData(int index, CharArray_t& out, String_t& encoding) const {
    Impl().GetData(index, out);
    encoding = Impl().GetDataFileEncoding(index);
}

}  // namespace QxConf
