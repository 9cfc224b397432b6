// The scan that stands in for a full header read when a policy array is
// built: for every header, valid or not, it must list the same data files
// and fail with the same exception and message as the full read.

#include <QxConf/PolicyHeaderScan.h>

#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/Exception_t.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

using QxMubStr::String_t;

// What a parse answered: the data files, or the failure's type and text.
struct Outcome {
    // Stays empty when the parse throws, because Run assigns it only after the parse has returned.
    std::vector<std::string> dataFiles;
    // Empty means success; otherwise the exception's type name, a colon and the formatted
    // messages.
    std::string failure;

    // Compares the files and the failure text together, so two failures are equal only if both
    // type and message agree.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest uses this to print both outcomes when a comparison fails, so a mismatch shows the
// file names or messages instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << (o.failure.empty() ? "files:" : "failure: " + o.failure);
    for (const auto& f : o.dataFiles) out << " [" << f << "]";
    return out;
}

// Turns a parse into a value that can be compared. Only exceptions derived from Exception_t become
// an outcome; anything else escapes and fails the test.
template <typename Parse>
Outcome Run(Parse&& parse) {
    Outcome outcome;
    try {
        outcome.dataFiles = parse();
    } catch (const QxMubMsg::Exception_t& e) {
        // The exception is caught by reference, so typeid names the class that was really thrown
        // and not the base class.
        outcome.failure = std::string(typeid(e).name()) + ": " + e.GetMessageList().Format().Str();
    }
    return outcome;
}

// The reference side of the comparison: parses the text into a complete header and then lists its
// data files.
Outcome FullRead(const std::string& xml) {
    return Run([&] {
        QxConf::PolicyXmlHandler handler;
        // Has to come before Parse, which raises an IllegalStateError_t for a handler that was not
        // initialised.
        handler.InitRead();
        QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(xml.data(), xml.size())};
        QxConf::PolicyXmlParser::Parse(in, handler);
        const auto header = handler.GetPolicyHeader();
        std::vector<std::string> files;
        // The names are copied into plain strings, so the outcome does not depend on the handler,
        // which is gone when the lambda returns.
        for (int i = 0; i < header->GetDataFileCount(); ++i) files.push_back(header->GetDataFile(i).Str());
        return files;
    });
}

// The side under test. It goes through the same parser and input stream as FullRead, so a
// difference in outcome comes from the handler. The scan needs no InitRead.
Outcome Scan(const std::string& xml) {
    return Run([&] {
        QxConf::PolicyHeaderScan scan;
        QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(xml.data(), xml.size())};
        QxConf::PolicyXmlParser::Parse(in, scan);
        std::vector<std::string> files;
        for (const String_t& f : scan.GetDataFiles()) files.push_back(f.Str());
        return files;
    });
}

// The cases below edit this text by searching for exact pieces of it, so a change in spelling or
// spacing here must be repeated there.
const std::string kPolicy =
    "  <ids><container_id>Pol-1</container_id><version_id>v1</version_id></ids>\n"
    "  <name>Policy one</name><version>1.0</version><description>d</description>\n"
    "  <status>enabled</status><owner>ops</owner>\n"
    "  <files><data><file_name>a.cfg</file_name><encoding>text/plain</encoding><checksum/>"
    "<signature>c2ln</signature></data></files>\n"
    "  <categories><category>c</category></categories>\n"
    "  <attributes><attribute><name>tier</name><value>1</value></attribute></attributes>\n";
// What follows the policy element. The first line holds the policy type and the second the
// certificate, and some cases drop a whole line.
const std::string kTail =
    " <policytype><container_id>t</container_id><version>1</version><name>type</name></policytype>\n"
    " <certificate>Y2VydA==</certificate>\n";

// Some cases cut the result by fixed lengths. The XML declaration with its line break is 39
// characters, so substr(39) starts at the header element. An empty policy element is 10 + 11 = 21
// characters with its indents and line breaks, so erasing 21 removes it whole.
std::string Document(const std::string& policy, const std::string& tail = kTail,
                     const std::string& ns = QxConf::PolicyXmlHandler::NamespaceUri().Str()) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<header xmlns=\"" + ns + "\">\n <policy>\n" + policy +
           " </policy>\n" + tail + "</header>\n";
}

// The policy's elements with one replaced (or dropped, for an empty with).
std::string Replaced(const std::string& what, const std::string& with) {
    // Works on a copy, so the shared constant stays the same for the other cases.
    std::string policy = kPolicy;
    const std::size_t at = policy.find(what);
    // Names the missing text in the test output first; the replace below then throws
    // std::out_of_range, since npos is not a valid position.
    EXPECT_NE(at, std::string::npos) << what;
    // Changes the first occurrence only, so a piece that is not unique must be passed with enough
    // text around it.
    return policy.replace(at, what.size(), with);
}

// The text must occur in kTail exactly as given, spaces and line breaks included; replace throws
// std::out_of_range if it does not.
std::string WithoutTail(const std::string& what) {
    std::string tail = kTail;
    return tail.replace(tail.find(what), what.size(), "");
}

// Builds well-formed nesting: a depth of 2 gives <x><x></x></x>. Whatever fails on it fails
// because of the depth and not because of a missing end tag.
std::string Nested(int depth) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<x>";
    for (int i = 0; i < depth; ++i) nested += "</x>";
    return nested;
}

// Takes the place of the whole files element. The case cuts that element from its start tag
// through its end tag, where the 8 added is the length of </files>.
const std::string kTwoFiles =
    "<files><data><file_name>a.cfg</file_name><signature/></data>"
    "<data><file_name>b.cfg</file_name><signature/></data></files>";

TEST(PolicyHeaderScanTest, AnswersAndFailsAsTheFullRead) {
    // No expected result is listed, since the full read supplies it; a new case needs only a label
    // and a document. The cases with two failures matter for order: both sides must report the
    // same one first. The oversized description is 5 << 20 = 5,242,880 characters long.
    const struct Case {
        const char* what;
        std::string xml;
    } cases[] = {
        {"valid", Document(kPolicy)},
        {"no data file", Document(Replaced("<file_name>a.cfg</file_name>", ""))},
        {"two data files in order", Document(Replaced(kPolicy.substr(kPolicy.find("<files>"),
                                                                      kPolicy.find("</files>") + 8 -
                                                                          kPolicy.find("<files>")),
                                                      kTwoFiles))},
        {"one data element, two names", Document(Replaced("<encoding>", "<file_name>a.cfg</file_name><encoding>"))},
        {"names that leave the directory", Document(Replaced("a.cfg", "../../etc/passwd"))},
        {"file name with markup and mixed text", Document(Replaced("a.cfg", "x<b>y</b>z"))},
        {"text before a file name", Document(Replaced("<file_name>", "text<file_name>"))},
        {"file name too deep", Document(Replaced("<file_name>a.cfg</file_name>", "<x><file_name>n</file_name></x>"))},
        {"file name outside data", Document(Replaced("<files>", "<files><file_name>n</file_name>"))},
        {"files outside policy", Document(kPolicy, kTail + " <files><data><file_name>n</file_name></data></files>\n")},
        {"entity and character references", Document(Replaced("a.cfg", "a&amp;b&#x41;.cfg"))},
        {"CDATA", Document(Replaced("a.cfg", "<![CDATA[c<d]]>"))},
        {"unknown elements around known names",
         Document(Replaced("<status>", "<extra><name>no</name><file_name>no</file_name></extra><status>"))},
        {"header inside an unknown root", "<root>" + Document(kPolicy).substr(39) + "</root>"},
        {"other version of the namespace", Document(kPolicy, kTail, "http://www.zt.com/xmlns/conf/2099/01")},
        {"wrong namespace", Document(kPolicy, kTail, "urn:other")},
        {"no namespace", Document(kPolicy, kTail, "")},
        {"no policy", Document("").replace(Document("").find(" <policy>"), 21, "")},
        {"no ids", Document(Replaced(kPolicy.substr(0, kPolicy.find("</ids>") + 6), ""))},
        {"no container id", Document(Replaced("<container_id>Pol-1</container_id>", ""))},
        {"no name", Document(Replaced("<name>Policy one</name>", ""))},
        {"no owner", Document(Replaced("<owner>ops</owner>", ""))},
        {"no version", Document(Replaced("<version>1.0</version>", ""))},
        {"no description", Document(Replaced("<description>d</description>", ""))},
        {"no status", Document(Replaced("<status>enabled</status>", ""))},
        {"no policy type", Document(kPolicy, WithoutTail(kTail.substr(0, kTail.find("\n") + 1)))},
        {"no type name", Document(kPolicy, WithoutTail("<name>type</name>"))},
        {"type name too deep", Document(kPolicy, kTail.substr(0, kTail.find("<name>")) + "<x><name>type</name></x>" +
                                                     kTail.substr(kTail.find("</policytype>")))},
        {"no certificate", Document(kPolicy, WithoutTail(" <certificate>Y2VydA==</certificate>\n"))},
        {"nothing but a header", Document("", "").replace(Document("", "").find(" <policy>"), 21, "")},
        {"attribute without a name", Document(Replaced("<name>tier</name>", ""))},
        {"attribute of blanks", Document(Replaced("<name>tier</name>", "<name>  </name>"))},
        {"attribute name with =", Document(Replaced("<name>tier</name>", "<name>a=b</name>"))},
        {"attribute name after markup", Document(Replaced("<name>tier</name>", "<name>a=b<x/>ok</name>"))},
        {"attribute with two names", Document(Replaced("<name>tier</name>", "<name>a=b</name><name>ok</name>"))},
        {"attribute name too deep", Document(Replaced("<name>tier</name>", "<x><name>a=b</name></x>"))},
        {"two failures: namespace first", Document(Replaced("<name>tier</name>", ""), kTail, "urn:other")},
        {"two failures: attribute before a missing element", Document(Replaced("<name>tier</name>", "<name/>"),
                                                                      WithoutTail("<name>type</name>"))},
        {"not closed", Document(kPolicy).substr(0, 300)},
        {"not well-formed", Document(Replaced("a.cfg", "a<b.cfg"))},
        {"empty", ""},
        {"not XML", "just text"},
        {"document type", "<!DOCTYPE header [<!ENTITY e \"x\">]>" + Document(kPolicy).substr(39)},
        {"oversized text", Document(Replaced("<description>d</description>",
                                             "<description>" + std::string(5u << 20, 'd') + "</description>"))},
        {"nested too deep", Document(Replaced("<status>", Nested(300) + "<status>"))},
    };
    for (const Case& c : cases) {
        const Outcome full = FullRead(c.xml);
        // The label goes into the failure output, because the document alone would not tell which
        // case broke.
        EXPECT_EQ(Scan(c.xml), full) << c.what;
    }
}

// The table holds each kind of answer: files, header failures and XML failures.
TEST(PolicyHeaderScanTest, TheTableCoversAnswersAndFailures) {
    // The comparison above would also pass if both sides failed in the same way on every document,
    // so these checks pin some actual outcomes.
    EXPECT_EQ(Scan(Document(kPolicy)).dataFiles, std::vector<std::string>{"a.cfg"});
    // Searches for the class name as a part of the text, because the exact form of a typeid name
    // depends on the compiler.
    EXPECT_NE(Scan(Document(kPolicy, kTail, "urn:other")).failure.find("PolicyHeaderException"), std::string::npos);
    EXPECT_NE(Scan("just text").failure.find("SAXParseException"), std::string::npos);
    // A bad attribute name keeps its argument error type and is not turned into a header
    // exception.
    EXPECT_NE(Scan(Document(Replaced("<name>tier</name>", "<name>a=b</name>"))).failure.find("IllegalArgument"),
              std::string::npos);
}

TEST(PolicyHeaderScanTest, KeepsTheNamesTheArrayTraces) {
    QxConf::PolicyHeaderScan scan;
    const std::string xml = Document(kPolicy);
    QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(xml.data(), xml.size())};
    QxConf::PolicyXmlParser::Parse(in, scan);
    // The name keeps its case, while the container id Pol-1 comes back lower-cased, as it would
    // from a full header.
    EXPECT_EQ(scan.GetName().Str(), "Policy one");
    EXPECT_EQ(scan.GetContainerId().Str(), "pol-1");
}

}  // namespace
