// The policy header reader: what a document becomes, the required-element
// checks with their waivers, the namespace check, and documents that try to
// reach outside (document types, entities).

#include <QxConf/ConfException.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>

#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/TraceObj_t.h>

#include "ExpectMessage.h"
#include "PolicyXmlTestSupport.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace PolicyXmlTest;
using QxConf::PolicyHeaderException;
using QxConf::PolicyHeaderImpl;
using QxConf::PolicyXmlHandler;
using QxMubStr::String_t;

// Parses header texts through PolicyXmlHandler in read mode and checks either the PolicyHeaderImpl
// that comes out or the type and message number of the exception. Most cases start from a default
// DocParts, replace or clear some of its fields, and pass Text() to ReadText, which sets the
// waiver mask with InitRead, parses, and takes the header. Where a test holds the handler itself,
// the order is InitRead, ParseText, GetPolicyHeader, and a new InitRead before the next parse. The
// round-trip cases get their text from WriteXmlText instead.
std::string Bytes(const QxMubArray::CharArray_t& bytes) { return bytes.ToStdString(); }

// A header with every kind of field filled, texts that need escaping and
// ids in upper case.
QxMubRef::RefPtr_t<PolicyHeaderImpl> RichHeader() {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> h(new PolicyHeaderImpl());
    h->SetContainerId("C0FFEE-ID");
    h->SetVersionId("VER-7");
    h->SetName("  Disk <space> & \"more\"");
    h->SetVersion("3.1");
    // The trailing carriage return is the hard part. An XML parser turns a raw CR into a line
    // feed, so the description reads back equal only if the writer puts it out as a character
    // reference.
    h->SetDescription("Zeile eins\nzweite Zeile: \xc3\xa4\xc3\xb6\xc3\xbc\r");
    h->SetStatus("disabled");
    h->SetOwner("ops team");
    h->SetTypeId("TYPE-ID");
    h->SetTypeVersion("1.2");
    h->SetTypeName("LogFileEncapsulator");
    h->SetDataFile("one.dat", "application/octet-stream", "sum1");
    h->SetDataFile("two.txt");
    h->SetCategory("Cat A");
    h->SetCategory("b");
    // The value may hold '=' signs; in an attribute name the same sign is refused with message 71.
    h->SetAttribute("HARG:group", "value=with=equals");
    h->SetAttribute("empty", "");
    return h;
}

TEST(PolicyXmlRead, WrittenHeaderReadsBackEqual) {
    auto written = RichHeader();
    auto read = ReadText(WriteXmlText(*written));

    // Ids and the type name come back in lower case, VER-7 as ver-7, so they are compared with
    // literals. Name and categories keep their case, and the name also its leading blanks.
    EXPECT_EQ(read->GetContainerId(), String_t("c0ffee-id"));
    EXPECT_EQ(read->GetVersionId(), String_t("ver-7"));
    EXPECT_EQ(read->GetName(), written->GetName());
    EXPECT_EQ(read->GetVersion(), written->GetVersion());
    EXPECT_EQ(read->GetDescription(), written->GetDescription());
    EXPECT_EQ(read->GetStatus(), String_t("disabled"));
    EXPECT_EQ(read->GetOwner(), written->GetOwner());
    EXPECT_EQ(read->GetTypeId(), String_t("type-id"));
    EXPECT_EQ(read->GetTypeVersion(), written->GetTypeVersion());
    EXPECT_EQ(read->GetTypeName(), String_t("logfileencapsulator"));
    // Stops the test here if the count is wrong, because the loop below uses the indexes 0 and 1
    // unconditionally.
    ASSERT_EQ(read->GetDataFileCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read->GetDataFile(i), written->GetDataFile(i));
        EXPECT_EQ(read->GetDataFileEncoding(i), written->GetDataFileEncoding(i));
        EXPECT_EQ(read->GetDataFileChecksum(i).Str(), written->GetDataFileChecksum(i).Str());
        EXPECT_TRUE(read->GetSignatureText(i).IsEmpty());
    }
    // RichHeader adds no signature, yet two empty ones are read back, one for each data file, so
    // index i means the same file in both lists.
    EXPECT_EQ(read->GetSignatureCount(), 2);
    EXPECT_TRUE(read->GetCertificateText().IsEmpty());
    ASSERT_EQ(read->GetCategoryCount(), 2);
    EXPECT_EQ(read->GetCategory(0), String_t("Cat A"));
    EXPECT_EQ(read->GetCategory(1), String_t("b"));
    ASSERT_EQ(read->GetAttributesCount(), 2);
    EXPECT_EQ(read->GetAttribute(0)->GetName(), String_t("HARG:group"));
    EXPECT_EQ(read->GetAttribute(0)->GetValue(), String_t("value=with=equals"));
    EXPECT_EQ(read->GetAttribute(1)->GetName(), String_t("empty"));
    EXPECT_EQ(read->GetAttribute(1)->GetValue().Str(), "");
}

TEST(PolicyXmlRead, EmptyHeaderPassesEveryCheckWithEmptyListElements) {
    const PolicyHeaderImpl empty;
    const std::string text = WriteXmlText(empty);
    // An element without children is closed in its start tag, while the empty certificate value is
    // written as a start and end tag pair.
    EXPECT_NE(text.find("<data/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<certificate></certificate>"), std::string::npos) << text;
    // The mask is 0, so nothing is waived: the checks ask whether a required element is present,
    // not whether it has any text.
    auto read = ReadText(text);
    EXPECT_EQ(read->GetDataFileCount(), 0);
    EXPECT_EQ(read->GetSignatureCount(), 0);
    EXPECT_EQ(read->GetCategoryCount(), 0);
    EXPECT_EQ(read->GetAttributesCount(), 0);
    // The status was never set; "enabled" is what a new header holds, and it survives the round
    // trip.
    EXPECT_EQ(read->GetStatus(), String_t("enabled"));
}

TEST(PolicyXmlRead, OrderParentsAndPairingDecideWhatBelongsTogether) {
    DocParts parts;
    // Another order; the data files spread over two "data" elements, an
    // encoding before any file name, a file without encoding, two files
    // and one signature.
    parts.files =
        "<files><data><encoding>lost</encoding><signature>S1</signature><file_name>f1</file_name>"
        "<checksum>k1</checksum><encoding>  text/xml  </encoding></data>"
        "<data><file_name>f2</file_name></data></files>";
    // The version id stands before the container id here, so the reader must go by element name
    // and not by position.
    parts.ids = "<ids><version_id>V</version_id><container_id>MixedCase</container_id></ids>";
    parts.name = "<name>  leading blanks</name>";
    // Misplaced elements are unknown: a category under "attributes", a
    // name under an unknown element.
    parts.attributes =
        "<attributes><category>wrong</category><attribute><value>v1</value><name>n1</name></attribute>"
        "<attribute><name>n2</name></attribute></attributes>";
    parts.extraInPolicy = "<unknown some=\"attr\">text<name>inner</name></unknown>";
    auto h = ReadText(parts.Text());

    EXPECT_EQ(h->GetContainerId(), String_t("mixedcase"));
    EXPECT_EQ(h->GetName(), String_t("  leading blanks"));
    // Both "data" elements feed one list, in document order: f1 gets index 0 and f2 index 1.
    ASSERT_EQ(h->GetDataFileCount(), 2);
    EXPECT_EQ(h->GetDataFile(0), String_t("f1"));
    // An encoding applies to the file name read before it. "lost" has none before it and
    // disappears; the later one belongs to f1 and loses its surrounding blanks, unlike the name
    // above.
    EXPECT_EQ(h->GetDataFileEncoding(0), String_t("text/xml"));
    EXPECT_EQ(h->GetDataFileChecksum(0), String_t("k1"));
    EXPECT_EQ(h->GetDataFile(1), String_t("f2"));
    // No encoding follows f2, so it has the default text/plain.
    EXPECT_EQ(h->GetDataFileEncoding(1), String_t("text/plain"));
    // Signatures are collected on their own: S1 counts although it stands before its file name,
    // and the missing one of f2 is not filled up. A header read this way can have fewer signatures
    // than data files.
    ASSERT_EQ(h->GetSignatureCount(), 1);
    EXPECT_EQ(Bytes(h->GetSignatureText(0)), "S1");
    // The one category is cat1 from the default "categories" part; "wrong" is not added.
    EXPECT_EQ(h->GetCategoryCount(), 1);
    ASSERT_EQ(h->GetAttributesCount(), 2);
    EXPECT_EQ(h->GetAttribute(0)->GetName(), String_t("n1"));
    EXPECT_EQ(h->GetAttribute(0)->GetValue(), String_t("v1"));
    // The second attribute has no value of its own: it does not take the
    // first one's.
    EXPECT_EQ(h->GetAttribute(1)->GetName(), String_t("n2"));
    EXPECT_EQ(h->GetAttribute(1)->GetValue().Str(), "");
}

TEST(PolicyXmlRead, ValueOfAnElementWithChildrenIsTheTextAfterTheLastChild) {
    DocParts parts;
    // Of the three pieces of text, "dis" before the child and "x" inside it do not count; "abled"
    // after the child becomes the status.
    parts.status = "<status>dis<b>x</b>abled</status>";
    EXPECT_EQ(ReadText(parts.Text())->GetStatus(), String_t("abled"));
}

// One row of the table below: a change to an otherwise complete document, the waiver mask to read
// it with, and the outcome.
struct MissingCase {
    const char* what;
    std::function<void(DocParts&)> change;
    // One bit for each element that may be missing: 2 container_id, 4 name, 8 owner, 16 version,
    // 32 description, 64 status, 128 policytype, 256 the name in policytype, 512 certificate. All
    // of them together give 1022.
    std::uint32_t mask;
    unsigned error;  // 0: the document is accepted
};

TEST(PolicyXmlRead, RequiredElementsAndTheirWaivers) {
    // Rows with mask 1022 that still fail show that "policy" and "ids" cannot be waived. The
    // policytype and its name are separate checks: with 128 alone the missing name still fails
    // with 82, and 128 + 256 = 384 lets both go. An element in the wrong place counts as missing,
    // such as a name directly under the header.
    const MissingCase cases[] = {
        {"complete", [](DocParts&) {}, 0, 0},
        {"no policy", [](DocParts& p) { p.policy = false; }, 1022, 73},
        {"no ids", [](DocParts& p) { p.ids.clear(); }, 1022, 74},
        {"no container_id", [](DocParts& p) { p.ids = "<ids><version_id>v</version_id></ids>"; }, 0, 75},
        {"no container_id, waived", [](DocParts& p) { p.ids = "<ids/>"; }, 2, 0},
        {"no name", [](DocParts& p) { p.name.clear(); }, 0, 76},
        {"name under header instead", [](DocParts& p) { p.name.clear(); p.extraInHeader = "<name>x</name>"; }, 0, 76},
        {"no name, waived", [](DocParts& p) { p.name.clear(); }, 4, 0},
        {"no owner", [](DocParts& p) { p.owner.clear(); }, 0, 77},
        {"no owner, waived", [](DocParts& p) { p.owner.clear(); }, 8, 0},
        {"no version", [](DocParts& p) { p.version.clear(); }, 0, 78},
        {"no version, waived", [](DocParts& p) { p.version.clear(); }, 16, 0},
        {"no description", [](DocParts& p) { p.description.clear(); }, 0, 79},
        {"no description, waived", [](DocParts& p) { p.description.clear(); }, 32, 0},
        {"no status", [](DocParts& p) { p.status.clear(); }, 0, 80},
        {"no status, waived", [](DocParts& p) { p.status.clear(); }, 64, 0},
        {"no policytype", [](DocParts& p) { p.policytype.clear(); }, 0, 81},
        {"no policytype, only it waived", [](DocParts& p) { p.policytype.clear(); }, 128, 82},
        {"no policytype, waived with its name", [](DocParts& p) { p.policytype.clear(); }, 384, 0},
        {"no policytype name", [](DocParts& p) { p.policytype = "<policytype><version>1</version></policytype>"; }, 0, 82},
        {"policytype name at the wrong depth",
         [](DocParts& p) { p.policytype = "<policytype><x><name>n</name></x></policytype>"; }, 0, 82},
        {"no certificate", [](DocParts& p) { p.certificate.clear(); }, 0, 83},
        {"no certificate, waived", [](DocParts& p) { p.certificate.clear(); }, 512, 0},
        {"only header, policy and ids, all waived",
         [](DocParts& p) {
             // Files, categories and attributes go too. The empty "ids" has to stay, because no
             // bit of the mask covers it.
             p.name = p.version = p.description = p.status = p.owner = p.files = p.categories = p.attributes = "";
             p.ids = "<ids/>";
             p.policytype = p.certificate = "";
         },
         1022, 0},
        {"first missing element wins", [](DocParts& p) { p.owner.clear(); p.name.clear(); }, 0, 76},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row changes a fresh document, so no change carries over to the next row.
        DocParts parts;
        c.change(parts);
        if (c.error == 0) {
            EXPECT_NO_THROW(ReadText(parts.Text(), c.mask));
        } else {
            // The number is checked as well as the type, since the missing elements all raise the
            // same exception class and differ only in it.
            ExpectThrowsNumber<PolicyHeaderException>([&] { ReadText(parts.Text(), c.mask); }, c.error, c.what);
        }
    }
}

TEST(PolicyXmlRead, NamespaceOfAnotherVersionIsReadWithAWarning) {
    TraceCapture trace;
    // Set before the parse, because the warning looked for below is traced while the document is
    // read.
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    DocParts parts;
    // The known prefix with another ending: enough to be accepted, but not equal to the current
    // namespace.
    parts.ns = PolicyXmlHandler::NamespacePrefix().Str() + "2009/11";
    parts.extraInPolicy = "<newer>element</newer>";
    auto h = ReadText(parts.Text());
    EXPECT_EQ(h->GetName(), String_t("Policy One"));
    EXPECT_TRUE(trace.Contains("Namespace from policy is possibly from a different version"));
}

TEST(PolicyXmlRead, ForeignOrMissingNamespaceIsRefused) {
    // Three refusals: an unrelated URI, no xmlns at all (Text() leaves it out when ns is empty),
    // and the first 20 characters of the prefix. The last one relies on the prefix being longer
    // than that, and shows that a partial match is not enough.
    for (const std::string& ns : {std::string("http://example.org/other"), std::string(),
                                 PolicyXmlHandler::NamespacePrefix().Str().substr(0, 20)}) {
        SCOPED_TRACE(ns);
        DocParts parts;
        parts.ns = ns;
        auto e = CatchAs<PolicyHeaderException>([&] { ReadText(parts.Text()); });
        // Ends the test when nothing was caught, before e is dereferenced.
        ASSERT_TRUE(e);
        const auto& message = e->GetMessageList()[0];
        EXPECT_EQ(message.GetNumber(), 86u);
        ASSERT_EQ(message.GetArgs().size(), 3u);
        // The arguments are the namespace found, the one expected, and the accepted prefix, in
        // this order. For a document without xmlns the first one is empty.
        EXPECT_EQ(message.GetArgs()[0].Str(), ns);
        EXPECT_EQ(message.GetArgs()[1], PolicyXmlHandler::NamespaceUri());
        EXPECT_EQ(message.GetArgs()[2], PolicyXmlHandler::NamespacePrefix());
    }
}

// Counts the elements that reached the handler.
class CountingHandler : public PolicyXmlHandler {
public:
    void StartElement(const String_t& uri, const String_t& localName, const String_t& qName,
                      const QxMubXml::SAX::Attributes_t& attributes) override {
        // Counted before the base class runs, so an element that the base class rejects with an
        // exception is counted as well.
        ++elements;
        PolicyXmlHandler::StartElement(uri, localName, qName, attributes);
    }
    int elements = 0;
};

TEST(PolicyXmlRead, DocumentTypesAndEntitiesAreRefusedBeforeAnyElement) {
    // Cuts off the XML declaration, which must stay at the very start, so that a document type can
    // be put between it and the root element. The two DocParts are separate but equal, so the
    // position found in one text fits the other.
    const std::string body = DocParts().Text().substr(DocParts().Text().find("<header"));
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    // From a bare document type to external and nested entities. The body never refers to an
    // entity, so the declaration alone has to cause the refusal.
    const std::string documents[] = {
        decl + "<!DOCTYPE header>" + body,
        decl + "<!DOCTYPE header SYSTEM \"file:///etc/passwd\">" + body,
        decl + "<!DOCTYPE header [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" + body,
        decl + "<!DOCTYPE header [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" + body,
    };
    for (const std::string& doc : documents) {
        SCOPED_TRACE(doc.substr(0, 90));
        CountingHandler handler;
        // Without it, a parse that got as far as an element could fail for the missing mode
        // instead.
        handler.InitRead();
        EXPECT_THROW(ParseText(doc, handler), QxMubXml::SAX::SAXParseException_t);
        // Zero shows that the parser stopped at the document type, before even the root element
        // was reported.
        EXPECT_EQ(handler.elements, 0);
    }
}

TEST(PolicyXmlRead, UndeclaredEntityIsAParseError) {
    DocParts parts;
    // There is no document type that could declare xxe, so the reference itself is the error.
    parts.name = "<name>&xxe;</name>";
    EXPECT_THROW(ReadText(parts.Text()), QxMubXml::SAX::SAXParseException_t);
}

TEST(PolicyXmlRead, PredefinedEntitiesAndCharacterReferencesAreResolved) {
    DocParts parts;
    // Both number forms are covered: hexadecimal 41 is A and decimal 66 is B, which with the
    // escaped brackets gives <AB>.
    parts.name = "<name>a &amp; b &lt;&#x41;&#66;&gt;</name>";
    EXPECT_EQ(ReadText(parts.Text())->GetName(), String_t("a & b <AB>"));
}

TEST(PolicyXmlRead, HandlerModes) {
    PolicyXmlHandler handler;
    // A parse before any Init.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { ParseText(DocParts().Text(), handler); }, 72);
    // The failed parse left no header to take.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { handler.GetPolicyHeader(); }, 87);

    handler.InitRead();
    ParseText(DocParts().Text(), handler);
    auto first = handler.GetPolicyHeader();
    ASSERT_TRUE(first);
    // The caller holds the only reference: the handler keeps none once the header is taken. It is
    // then back in NotInitialized, so a second call fails with 87.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(handler.GetMode(), PolicyXmlHandler::NotInitialized);
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { handler.GetPolicyHeader(); }, 87);

    // The same handler serves the next parse after a new Init, also after a
    // failed one.
    handler.InitRead();
    DocParts broken;
    broken.owner.clear();
    EXPECT_THROW(ParseText(broken.Text(), handler), PolicyHeaderException);
    // Mask 8 waives the owner, so the document that just failed is now accepted, and nothing of
    // the failed parse gets in the way.
    handler.InitRead(8);
    ParseText(broken.Text(), handler);
    EXPECT_EQ(handler.GetPolicyHeader()->GetName(), String_t("Policy One"));
}

TEST(PolicyXmlRead, RefusedAttributeNamePassesAsLogicError) {
    DocParts parts;
    // The '=' in the name is refused with IllegalArgumentError_t, not with the
    // PolicyHeaderException that the missing-element checks raise. Code that handles bad documents
    // has to expect both.
    parts.attributes = "<attributes><attribute><name>a=b</name><value>v</value></attribute></attributes>";
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { ReadText(parts.Text()); }, 71);
}

TEST(PolicyXmlRead, NameDiffersIsExact) {
    EXPECT_FALSE(PolicyXmlHandler::NameDiffers("header", "header"));
    // Neither case nor a trailing blank is overlooked when names are compared.
    EXPECT_TRUE(PolicyXmlHandler::NameDiffers("Header", "header"));
    EXPECT_TRUE(PolicyXmlHandler::NameDiffers("header ", "header"));
}

}  // namespace
