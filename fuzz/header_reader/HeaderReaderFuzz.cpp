// Arbitrary bytes into the policy header reader, as they arrive with a
// remote install. A document that reads is rewritten with the header it gave
// and read again: the second header must equal the first, so the rewrite
// loses nothing it should keep and writes nothing twice (signatures beyond
// the data files, which belong to no file, are dropped). Failures of the
// platform's exception family are the reader refusing input; any other
// exception, or a difference, is a finding.

#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/XmlWriter_t.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using Header = QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl>;

// Every element that may be missing is waived, so that more documents get
// as far as the rewrite.
constexpr std::uint32_t kAllWaived = 1022;

Header Read(const QxMubArray::CharArray_t& bytes) {
    QxMubIo::CharArrayInputStream_t in(bytes);
    QxConf::PolicyXmlHandler handler;
    handler.InitRead(kAllWaived);
    QxConf::PolicyXmlParser::Parse(in, handler);
    return handler.GetPolicyHeader();
}

QxMubArray::CharArray_t Rewrite(const QxMubArray::CharArray_t& bytes, QxConf::PolicyHeaderImpl& source) {
    QxMubIo::CharArrayInputStream_t in(bytes);
    QxMubIo::CharArrayOutputStream_t out;
    QxMubXml::XmlWriter_t writer(out, QxMubXml::XmlWriter_t::Options_t().Encoding("UTF-8").Indent(0));
    QxConf::PolicyXmlHandler handler;
    handler.InitRead(kAllWaived);
    handler.InitWrite(writer, &source);
    QxConf::PolicyXmlParser::Parse(in, handler);
    return out.ToCharArray();
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "header reader finding: %s\n", what);
    std::abort();
}

void RequireEqual(const QxConf::PolicyHeaderImpl& a, const QxConf::PolicyHeaderImpl& b) {
    Require(a.GetContainerId() == b.GetContainerId(), "container id");
    Require(a.GetVersionId() == b.GetVersionId(), "version id");
    Require(a.GetName() == b.GetName(), "name");
    Require(a.GetVersion() == b.GetVersion(), "version");
    Require(a.GetDescription() == b.GetDescription(), "description");
    Require(a.GetStatus() == b.GetStatus(), "status");
    Require(a.GetOwner() == b.GetOwner(), "owner");
    Require(a.GetTypeId() == b.GetTypeId(), "type id");
    Require(a.GetTypeVersion() == b.GetTypeVersion(), "type version");
    Require(a.GetTypeName() == b.GetTypeName(), "type name");
    Require(a.GetCertificateText() == b.GetCertificateText(), "certificate");
    Require(a.GetDataFileCount() == b.GetDataFileCount(), "data file count");
    // Signatures pair with data files by position; the rewrite writes one
    // per data file and drops any beyond them.
    Require(b.GetSignatureCount() == a.GetDataFileCount(), "signature count");
    for (int i = 0; i < a.GetDataFileCount(); ++i) {
        Require(a.GetDataFile(i) == b.GetDataFile(i), "data file");
        Require(a.GetDataFileEncoding(i) == b.GetDataFileEncoding(i), "encoding");
        Require(a.GetDataFileChecksum(i).Str() == b.GetDataFileChecksum(i).Str(), "checksum");
        Require(a.GetSignatureText(i) == b.GetSignatureText(i), "signature");
    }
    Require(a.GetCategoryCount() == b.GetCategoryCount(), "category count");
    for (int i = 0; i < a.GetCategoryCount(); ++i) Require(a.GetCategory(i) == b.GetCategory(i), "category");
    Require(a.GetAttributesCount() == b.GetAttributesCount(), "attribute count");
    for (int i = 0; i < a.GetAttributesCount(); ++i) {
        Require(a.GetAttribute(i)->GetName() == b.GetAttribute(i)->GetName(), "attribute name");
        Require(a.GetAttribute(i)->GetValue() == b.GetAttribute(i)->GetValue(), "attribute value");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QxMubArray::CharArray_t input(data, size);
    Header first;
    try {
        first = Read(input);
    } catch (const QxMubMsg::Exception_t&) {
        return 0;
    }
    Require(static_cast<bool>(first), "no header after a read");

    QxMubArray::CharArray_t rewritten;
    try {
        rewritten = Rewrite(input, *first);
    } catch (const QxMubMsg::Exception_t&) {
        // A header with fewer signatures than data files cannot be rewritten.
        Require(first->GetSignatureCount() < first->GetDataFileCount(), "rewrite of a readable document failed");
        return 0;
    }
    Header second;
    try {
        second = Read(rewritten);
    } catch (const QxMubMsg::Exception_t& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Require(false, "the rewrite gave a document that does not read");
    }
    RequireEqual(*first, *second);
    return 0;
}
