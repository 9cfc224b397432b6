// A copied header (what a list hands out) and the header it was copied
// from stay apart: whatever changes one of them, through a setter or
// through an attribute object one of them handed out, never shows in the
// other, in either order and however many copies share the values.

#include <QxConf/PolicyAttributeImpl.h>
#include <QxConf/PolicyHeaderImpl.h>

#include "PolicyXmlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using QxConf::PolicyHeaderImpl;
using QxMubArray::CharArray_t;
using QxMubStr::String_t;
using Header = QxMubRef::RefPtr_t<PolicyHeaderImpl>;

// Pairs each way two headers can be related with each change, applies the change to one of the two
// and compares text snapshots of both. Filled supplies the starting header, with categories,
// attributes, data files, a signature and a certificate to replace or remove. The remaining tests
// follow attribute objects handed out by GetAttribute, which must stay tied to the header they
// came from, and check what Clear leaves in place.
Header Filled() {
    Header h(new PolicyHeaderImpl());
    h->SetContainerId("ID1");
    h->SetVersionId("v1");
    h->SetName("Disk");
    h->SetVersion("1.0");
    h->SetDescription("watches the disks");
    h->SetOwner("ops");
    h->SetTypeId("T1");
    h->SetTypeName("LogFile");
    h->SetTypeVersion("2.0");
    h->SetDataFile("a.dat", "text/xml", "sum-a");
    // Added last and without encoding or checksum, so the changes to the last encoding and the
    // last checksum have a visible effect on it.
    h->SetDataFile("b.dat");
    h->AddSignature(CharArray_t("U0lH"));
    h->SetCertificate(CharArray_t("Q0VSVA=="));
    h->SetCategory("c1");
    h->SetCategory("c2");
    h->SetAttribute("k1", "v1");
    h->SetAttribute("k2", "v2");
    return h;
}

// Every value a reader can see, the ones WriteXml leaves out included; it
// hands out no attribute object, so it does not change what it looks at.
std::string Snapshot(const PolicyHeaderImpl& h) {
    std::string text = PolicyXmlTest::WriteXmlText(h);
    // Certificate, signatures and the data reading flag are appended by hand; without them, a
    // change that leaked into the other header through one of these could go unseen.
    text += "|" + h.GetCertificateText().ToStdString();
    for (int i = 0; i < h.GetSignatureCount(); ++i) text += "|" + h.GetSignatureText(i).ToStdString();
    text += h.IsDataReadAllowed() ? "|data" : "|no data";
    return text;
}

struct Change {
    const char* what;
    std::function<void(PolicyHeaderImpl&)> apply;
};

// Each entry must alter the snapshot of a Filled header, or the loop reports that it had no
// effect. Setting the owner to "ops", for instance, would fail, as Filled sets that already.
const std::vector<Change> kChanges = {
    {"container id", [](PolicyHeaderImpl& h) { h.SetContainerId("other"); }},
    {"name", [](PolicyHeaderImpl& h) { h.SetName("Other"); }},
    {"type name", [](PolicyHeaderImpl& h) { h.SetTypeName("other"); }},
    {"status", [](PolicyHeaderImpl& h) { h.SetDisabled(); }},
    {"status text", [](PolicyHeaderImpl& h) { h.SetStatus("odd"); }},
    {"owner", [](PolicyHeaderImpl& h) { h.SetOwner("root"); }},
    {"category added", [](PolicyHeaderImpl& h) { h.SetCategory("c3"); }},
    {"category removed", [](PolicyHeaderImpl& h) { h.RemoveCategory("c1"); }},
    {"categories removed", [](PolicyHeaderImpl& h) { h.RemoveAllCategories(); }},
    {"attribute added", [](PolicyHeaderImpl& h) { h.SetAttribute("k3", "v3"); }},
    {"attribute removed", [](PolicyHeaderImpl& h) { h.RemoveAttribute("k1", "v1"); }},
    {"attributes removed", [](PolicyHeaderImpl& h) { h.RemoveAllAttributes(); }},
    {"attribute object value", [](PolicyHeaderImpl& h) { h.GetAttribute(1)->SetValue("changed"); }},
    {"attribute object name", [](PolicyHeaderImpl& h) { h.GetAttribute(0)->SetName("renamed"); }},
    {"data file added", [](PolicyHeaderImpl& h) { h.SetDataFile("c.dat", "", "sum-c"); }},
    {"last encoding", [](PolicyHeaderImpl& h) { h.SetDataFileEncoding("text/html"); }},
    {"last checksum", [](PolicyHeaderImpl& h) { h.SetDataFileChecksum("sum-b"); }},
    {"signature added", [](PolicyHeaderImpl& h) { h.AddSignature(CharArray_t("U0lHMg==")); }},
    {"signatures cleared", [](PolicyHeaderImpl& h) { h.ClearSignatures(); }},
    {"certificate", [](PolicyHeaderImpl& h) { h.SetCertificate(CharArray_t("")); }},
    {"data reading", [](PolicyHeaderImpl& h) { h.SetDataReadAllowed(true); }},
    {"cleared", [](PolicyHeaderImpl& h) { h.Clear(); }},
};

// How the two headers came about before one of them changes.
struct Setting {
    const char* what;
    // Answers {the header that changes, the one that must not}.
    std::function<std::pair<Header, Header>()> make;
};

// The order within the pair matters: the first header is changed and the second must stay as it
// was.
const std::vector<Setting> kSettings = {
    {"the copy changes", [] {
         Header original = Filled();
         return std::pair{original->Copy(), original};
     }},
    {"the original changes after the copy", [] {
         Header original = Filled();
         return std::pair{original, original->Copy()};
     }},
    {"the original had handed out its attributes, the copy changes", [] {
         Header original = Filled();
         // The result is ignored; the call alone matters, as it brings the header into the state
         // of having handed out an attribute object before the copy is made.
         original->GetAttribute(0);
         return std::pair{original->Copy(), original};
     }},
    {"the original had handed out its attributes and changes", [] {
         Header original = Filled();
         original->GetAttribute(0);
         return std::pair{original, original->Copy()};
     }},
    {"the copy of a copy changes, three sharing", [] {
         Header original = Filled();
         Header first = original->Copy();
         return std::pair{first->Copy(), original};
     }},
    {"a copy changes, its sibling stays", [] {
         Header original = Filled();
         Header first = original->Copy();
         // The lambda's reference to the original ends on return, so the two copies must get along
         // without it.
         return std::pair{original->Copy(), first};
     }},
};

// Six settings and 22 changes give 132 combinations, each named in the trace.
TEST(PolicyHeaderCopy, AChangeStaysOnItsSide) {
    for (const Setting& setting : kSettings) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(setting.what) + ": " + change.what);
            // A new pair for every combination, so no change builds on an earlier one.
            auto [changing, other] = setting.make();
            const std::string otherBefore = Snapshot(*other);
            const std::string changingBefore = Snapshot(*changing);
            // Both sides must start out equal; otherwise a copy that lost a value would make the
            // later comparisons meaningless.
            ASSERT_EQ(otherBefore, changingBefore);
            change.apply(*changing);
            // Keeps the test honest: a change that did nothing would leave the other header
            // untouched too and seem to pass.
            EXPECT_NE(Snapshot(*changing), changingBefore) << "the change had no effect";
            EXPECT_EQ(Snapshot(*other), otherBefore);
        }
    }
}

TEST(PolicyHeaderCopy, AttributeObjectsStayTheHeadersOwnAcrossOtherChanges) {
    Header original = Filled();
    Header copy = original->Copy();
    // A plain pointer to an object that belongs to the copy, used only while the copy is alive.
    QxConf::PolicyAttributeImpl* attribute = copy->GetAttribute(0);
    EXPECT_EQ(copy->GetAttribute(0), attribute) << "the same object at every call";
    EXPECT_NE(original->GetAttribute(0), attribute);
    // Changes of other values give the copy values of its own; the object
    // handed out before still belongs to it.
    copy->SetName("Other");
    copy->SetAttribute("k3", "v3");
    // Writes through the pointer obtained before the name and k3 were set. If those changes had
    // replaced the attribute objects, the new value would not show in the copy.
    attribute->SetValue("through the handle");
    EXPECT_EQ(copy->GetAttributeValue(0), "through the handle");
    EXPECT_NE(PolicyXmlTest::WriteXmlText(*copy).find("through the handle"), std::string::npos);
    EXPECT_EQ(original->GetAttributeValue(0), "v1");
    // A copy made now carries the value changed through the handle.
    EXPECT_EQ(copy->Copy()->GetAttributeValue(0), "through the handle");
}

TEST(PolicyHeaderCopy, ReadersSeeTheSameAttributesBeforeAndAfterHandingOut) {
    Header h = Filled();
    // Reads through the name and value getters, not through GetAttribute, so looking at the pairs
    // does not itself hand out an object.
    const auto pairs = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < h->GetAttributesCount(); ++i)
            out.push_back(h->GetAttributeName(i).Str() + "=" + h->GetAttributeValue(i).Str());
        return out;
    };
    const std::vector<std::string> before = pairs();
    EXPECT_EQ(before, (std::vector<std::string>{"k1=v1", "k2=v2"}));
    h->GetAttribute(0);
    EXPECT_EQ(pairs(), before);
    // SetAttribute answers false for a pair the header already has, so the search must work on
    // handed-out attributes as well.
    EXPECT_FALSE(h->SetAttribute("k1", "v1")) << "a pair is still found once handed out";
    EXPECT_TRUE(h->RemoveAttribute("k2", "v2"));
    EXPECT_EQ(pairs(), (std::vector<std::string>{"k1=v1"}));
}

TEST(PolicyHeaderCopy, ClearKeepsTheAttributesOfASharedHeader) {
    Header original = Filled();
    Header copy = original->Copy();
    // Clear empties the container id but leaves both attributes, and this must hold while the
    // values are shared with the original.
    copy->Clear();
    EXPECT_EQ(copy->GetContainerId(), "");
    ASSERT_EQ(copy->GetAttributesCount(), 2);
    EXPECT_EQ(copy->GetAttributeName(1), "k2");
    // Filled sets "ID1", which the header keeps in lower case.
    EXPECT_EQ(original->GetContainerId(), "id1");
}

}  // namespace
