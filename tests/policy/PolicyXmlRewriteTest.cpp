// The rewrite mode: a stored document keeps its elements and order while
// the values, data files, categories and attributes come from a header.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>

#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "ExpectMessage.h"
#include "PolicyXmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace PolicyXmlTest;
using QxConf::PolicyHeaderImpl;
using QxConf::PolicyXmlHandler;
using QxMubStr::String_t;

// Rewrites stored documents with the values of another header and checks both the text written and
// the header that results. Source() supplies values that differ from those in DocParts, so old and
// new text can be told apart, and ExpectSourceValues is its counterpart: a change in one needs the
// same change in the other. RewriteText calls InitWrite, parses the stored document while the
// handler writes, and can hand back the resulting header. Most tests then read the output again
// with ReadText, to show that it is still a complete document.
QxMubRef::RefPtr_t<PolicyHeaderImpl> Source() {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> h(new PolicyHeaderImpl());
    h->SetContainerId("new-id");
    h->SetVersionId("new-ver");
    h->SetName("New Name");
    h->SetVersion("9.9");
    h->SetDescription("new & improved");
    h->SetStatus("disabled");
    h->SetOwner("new owner");
    h->SetTypeId("new-type-id");
    h->SetTypeVersion("8.8");
    h->SetTypeName("newtype");
    h->SetCertificate(QxMubArray::CharArray_t("TkVXQ0VSVA=="));
    // Each file is followed at once by its signature, so that both lists have the same length and
    // order; a rewrite fails when a file has no signature.
    h->SetDataFile("n1.dat", "text/xml", "sum-n1");
    h->AddSignature(QxMubArray::CharArray_t("U0lHMQ=="));
    h->SetDataFile("n2.dat", "text/plain", "sum-n2");
    h->AddSignature(QxMubArray::CharArray_t("U0lHMg=="));
    h->SetCategory("new cat 1");
    h->SetCategory("new cat 2");
    h->SetAttribute("na", "nv");
    return h;
}

std::size_t Pos(const std::string& text, const std::string& what) {
    const std::size_t pos = text.find(what);
    // A missing text is reported here but does not stop the test. The npos returned is the largest
    // value, so a comparison with it on the right would pass; this check is what makes the test
    // fail in that case.
    EXPECT_NE(pos, std::string::npos) << "'" << what << "' not in:\n" << text;
    return pos;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Moves on by one character only, so overlapping matches would count too; the tags searched
    // for here cannot overlap.
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

void ExpectSourceValues(const PolicyHeaderImpl& h) {
    EXPECT_EQ(h.GetContainerId(), String_t("new-id"));
    EXPECT_EQ(h.GetVersionId(), String_t("new-ver"));
    EXPECT_EQ(h.GetName(), String_t("New Name"));
    EXPECT_EQ(h.GetVersion(), String_t("9.9"));
    EXPECT_EQ(h.GetDescription(), String_t("new & improved"));
    EXPECT_EQ(h.GetStatus(), String_t("disabled"));
    EXPECT_EQ(h.GetOwner(), String_t("new owner"));
    EXPECT_EQ(h.GetTypeId(), String_t("new-type-id"));
    EXPECT_EQ(h.GetTypeVersion(), String_t("8.8"));
    EXPECT_EQ(h.GetTypeName(), String_t("newtype"));
    EXPECT_EQ(h.GetCertificateText().ToStdString(), "TkVXQ0VSVA==");
    // ASSERT leaves only this function, which is why it returns void. It protects the index below,
    // while the calling test runs on.
    ASSERT_EQ(h.GetDataFileCount(), 2);
    EXPECT_EQ(h.GetDataFile(1), String_t("n2.dat"));
    EXPECT_EQ(h.GetDataFileChecksum(0), String_t("sum-n1"));
    ASSERT_EQ(h.GetSignatureCount(), 2);
    EXPECT_EQ(h.GetSignatureText(1).ToStdString(), "U0lHMg==");
    ASSERT_EQ(h.GetCategoryCount(), 2);
    EXPECT_EQ(h.GetCategory(1), String_t("new cat 2"));
    ASSERT_EQ(h.GetAttributesCount(), 1);
    EXPECT_EQ(h.GetAttribute(0)->GetValue(), String_t("nv"));
}

TEST(PolicyXmlRewrite, ValuesComeFromTheSourceAndTheResultHoldsThem) {
    auto source = Source();
    QxMubRef::RefPtr_t<PolicyHeaderImpl> result;
    const std::string out = RewriteText(DocParts().Text(), *source, &result);
    ExpectSourceValues(*ReadText(out));
    // The header built during the rewrite must agree with the text written, so a caller can use it
    // without parsing the output.
    ExpectSourceValues(*result);
    // The old entries are gone.
    EXPECT_EQ(out.find("a.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("cat1"), std::string::npos) << out;
    // Searched with its tags, because a single k also occurs in other words.
    EXPECT_EQ(out.find("<name>k</name>"), std::string::npos) << out;
}

TEST(PolicyXmlRewrite, UnknownElementsAndTheDocumentsOrderAreKept) {
    DocParts parts;
    // An ending other than the current one, to see below that the document's own namespace is
    // written and not replaced.
    parts.ns = PolicyXmlHandler::NamespacePrefix().Str() + "2010/01";
    parts.files =
        "<files><data><file_name>old</file_name><extra_in_data>kept 1</extra_in_data>"
        "<signature>x</signature></data><files_note>kept 2</files_note></files>";
    parts.categories = "<categories><category>old<nested>dropped</nested></category><cat_note>kept 3</cat_note></categories>";
    parts.extraInPolicy = "<custom a=\"dropped-attr\"><child>kept 4</child></custom><leaf b=\"dropped\">kept 5</leaf>";
    parts.extraInHeader = "<trailer>kept 6</trailer>";
    // Owner before name: the document's order, not the writer's.
    parts.name.swap(parts.owner);
    auto source = Source();
    const std::string out = RewriteText(parts.Text(), *source);

    EXPECT_LT(Pos(out, "<owner>new owner</owner>"), Pos(out, "<name>New Name</name>"));
    // Unknown children first, the source's entries at the end of their parent.
    EXPECT_LT(Pos(out, "<extra_in_data>kept 1</extra_in_data>"), Pos(out, "<file_name>n1.dat</file_name>"));
    // The last of the source's signatures still lies inside "data", so all entries were written
    // before the element was closed.
    EXPECT_LT(Pos(out, "<signature>U0lHMg==</signature>"), Pos(out, "</data>"));
    EXPECT_LT(Pos(out, "</data>"), Pos(out, "<files_note>kept 2</files_note>"));
    EXPECT_LT(Pos(out, "<cat_note>kept 3</cat_note>"), Pos(out, "<category>new cat 1</category>"));
    // One search covers three things that are not carried over: the element nested in a category,
    // and the attributes of the unknown elements "custom" and "leaf".
    EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
    EXPECT_LT(Pos(out, "<child>kept 4</child>"), Pos(out, "<leaf>kept 5</leaf>"));
    // Called only for the check inside Pos; the position is not needed.
    Pos(out, "<trailer>kept 6</trailer>");
    // The document's namespace stays.
    Pos(out, "xmlns=\"" + parts.ns + "\"");
    ExpectSourceValues(*ReadText(out));
}

TEST(PolicyXmlRewrite, MissingCategoriesAndAttributesAreAddedAtTheEndOfPolicy) {
    DocParts parts;
    parts.categories.clear();
    parts.attributes.clear();
    parts.extraInPolicy = "<last>x</last>";
    auto source = Source();
    const std::string out = RewriteText(parts.Text(), *source);
    const std::size_t categories = Pos(out, "<categories>");
    const std::size_t attributes = Pos(out, "<attributes>");
    // Added lists come after the last element the document had, categories before attributes, and
    // still inside "policy".
    EXPECT_LT(Pos(out, "<last>x</last>"), categories);
    EXPECT_LT(categories, attributes);
    EXPECT_LT(attributes, Pos(out, "</policy>"));
    ExpectSourceValues(*ReadText(out));

    // Only the one that is missing is added; with an empty source it is
    // empty.
    DocParts noAttributes;
    noAttributes.attributes.clear();
    PolicyHeaderImpl empty;
    const std::string bare = RewriteText(noAttributes.Text(), empty);
    // The document has its own categories element, so a second one must not be added. Both lists
    // are empty here and are still written with a start tag.
    EXPECT_EQ(Count(bare, "<categories>"), 1) << bare;
    EXPECT_EQ(Count(bare, "<attributes>"), 1) << bare;
    EXPECT_EQ(ReadText(bare)->GetAttributesCount(), 0);
}

TEST(PolicyXmlRewrite, AValueElementHoldsTheSourcesValueOnly) {
    DocParts parts;
    // Text before the child, the child itself and the text after it all give way to the single
    // value "disabled".
    parts.status = "<status>en<b>x</b>abled</status>";
    parts.certificate = "<certificate><old>Q0VSVA==</old></certificate>";
    auto source = Source();
    const std::string out = RewriteText(parts.Text(), *source);
    Pos(out, "<status>disabled</status>");
    Pos(out, "<certificate>TkVXQ0VSVA==</certificate>");
    EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
    ExpectSourceValues(*ReadText(out));
}

TEST(PolicyXmlRewrite, MissingFilesOrDataIsNotAdded) {
    DocParts parts;
    parts.files = "<files></files>";
    auto source = Source();
    QxMubRef::RefPtr_t<PolicyHeaderImpl> result;
    const std::string out = RewriteText(parts.Text(), *source, &result);
    // Without the closing bracket the search finds both <data> and <data/>.
    EXPECT_EQ(out.find("<data"), std::string::npos) << out;
    // The resulting header follows what was written, not the source: its two files had no "data"
    // element to go into, so they are in neither. This differs from categories and attributes,
    // which are added when missing.
    EXPECT_EQ(result->GetDataFileCount(), 0);
}

TEST(PolicyXmlRewrite, RepeatedListElementsGetTheSourcesEntriesOnce) {
    DocParts parts;
    parts.files =
        "<files><data><file_name>a</file_name><signature>s</signature></data>"
        "<data><file_name>b</file_name><signature>t</signature></data></files>"
        "<files><data/></files>";
    parts.categories = "<categories><category>x</category></categories><categories/>";
    parts.attributes = "<attributes/><attributes><attribute><name>q</name><value>r</value></attribute></attributes>";
    auto source = Source();
    QxMubRef::RefPtr_t<PolicyHeaderImpl> result;
    const std::string out = RewriteText(parts.Text(), *source, &result);
    EXPECT_EQ(Count(out, "<file_name>n1.dat</file_name>"), 1) << out;
    EXPECT_EQ(Count(out, "<category>new cat 1</category>"), 1) << out;
    EXPECT_EQ(Count(out, "<name>na</name>"), 1) << out;
    // All three "data" elements stay, two from the first "files" and one from the second; only one
    // of them may receive the entries. Both spellings are counted because an element left empty
    // can be written either way.
    EXPECT_EQ(Count(out, "<data>") + Count(out, "<data/>"), 3) << out;
    ExpectSourceValues(*ReadText(out));
    ExpectSourceValues(*result);
}

TEST(PolicyXmlRewrite, RewritingTheOutputAgainChangesNothing) {
    DocParts parts;
    parts.extraInPolicy = "<custom>text<child>more</child></custom>";
    // The first rewrite adds the categories at the end of "policy". The second finds them there
    // and must neither add nor move anything.
    parts.categories.clear();
    auto source = Source();
    const std::string once = RewriteText(parts.Text(), *source);
    EXPECT_EQ(RewriteText(once, *source), once);
}

TEST(PolicyXmlRewrite, SourceWithFewerSignaturesThanDataFilesFails) {
    // Read from a document with two files and one signature; rewriting any
    // document with it fails at the second file's signature.
    DocParts parts;
    // Both file names stand in one "data" element with a single signature between them, which
    // gives two files and one signature.
    parts.files =
        "<files><data><file_name>f1</file_name><signature>S</signature><file_name>f2</file_name></data></files>";
    auto unsigned2 = ReadText(parts.Text());
    ASSERT_EQ(unsigned2->GetDataFileCount(), 2);
    ASSERT_EQ(unsigned2->GetSignatureCount(), 1);
    // The document rewritten is the complete default one, so the failure comes from the source
    // header alone.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { RewriteText(DocParts().Text(), *unsigned2); }, 35);
}

TEST(PolicyXmlRewrite, ChecksApplyAndMaskStays) {
    DocParts parts;
    parts.owner.clear();
    auto source = Source();
    // A rewrite checks the stored document for required elements just as a read does; the owner in
    // the source does not make up for the missing element.
    ExpectThrowsNumber<QxConf::PolicyHeaderException>([&] { RewriteText(parts.Text(), *source); }, 77);

    QxMubIo::CharArrayOutputStream_t out;
    QxMubXml::XmlWriter_t writer(out, QxMubXml::XmlWriter_t::Options_t().Indent(0));
    PolicyXmlHandler handler;
    // InitWrite is given no mask, so a waiver for a rewrite has to be set by InitRead first;
    // InitWrite keeps it.
    handler.InitRead(8);
    handler.InitWrite(writer, source.Get());
    EXPECT_EQ(handler.GetRequiredMask(), 8u);
    ParseText(parts.Text(), handler);
    // The missing owner element is not added although the source has an owner, so reading the
    // output needs the same waiver and gives an empty owner.
    EXPECT_EQ(ReadText(out.ToCharArray().ToStdString(), 8)->GetOwner().Str(), "");

    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { handler.InitWrite(writer, nullptr); }, 87);
}

}  // namespace
