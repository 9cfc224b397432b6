// The SOAP argument of a list answer: the headers on the wire, and the
// cache the client builds from them.

#include <QxConf/Exceptions.h>
#include <QxConf/PolicyContainerSoapArg.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "CachedHeaders.h"
#include "ExpectMessage.h"
#include "SoapArgReading.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QxConf::PolicyContainer;
using QxConf::PolicyContainerImpl;
using QxConf::PolicyContainerSoapArg;
using QxConf::PolicyHeaderImpl;
using QxMubStr::String_t;
using QxTest::SoapRequest;

// The cache read from the children of one "PolicyContainer" element.
PolicyContainer Read(const std::string& children) {
    // The wrapper element is always written, so even empty children count as a container that was
    // received and the getter does not raise 153.
    QxTest::SoapArgReading reading;
    PolicyContainerSoapArg arg("PolicyContainer");
    reading.Read(SoapRequest("<PolicyContainer>" + children + "</PolicyContainer>"), {&arg});
    return arg.GetPolicyContainer();
}

// Keeps the header's own order and any repeats, so a comparison with a literal list also checks
// order and duplicates.
std::vector<std::string> Categories(const PolicyHeaderImpl& header) {
    std::vector<std::string> list;
    for (int i = 0; i < header.GetCategoryCount(); ++i) list.push_back(header.GetCategory(i).Str());
    return list;
}

// Gives each attribute as name=value. Splitting at the first '=' is unambiguous, because a header
// refuses a name that contains one: "k=a=b" can only be name k with value a=b.
std::vector<std::string> Attributes(const PolicyHeaderImpl& header) {
    std::vector<std::string> list;
    for (int i = 0; i < header.GetAttributesCount(); ++i)
        list.push_back(header.GetAttribute(i)->GetName().Str() + "=" + header.GetAttribute(i)->GetValue().Str());
    return list;
}

// The headers go in as b, a, c and must come back as a, b, c, so the received order is that of the
// ids and not of insertion.
TEST(PolicyContainerSoapArg, HeadersSurviveTheTripInIdOrder) {
    PolicyContainer sent;
    // One attribute has an empty value and one has a '=' in its value; both must come through the
    // XML unchanged.
    AddHeader(*sent.GetImpl(), {"id-b", "Disk", "LogFile", "ops", {"Web", "DB"}, {{"HARG:g1", ""}, {"k", "a=b"}}});
    // The markup characters in the name check that text is escaped on writing and unescaped on
    // reading.
    AddHeader(*sent.GetImpl(), {"id-a", "Plain <&>", "Mon"});
    // Fills the fields the other two headers leave unset, and is the only disabled one, so its
    // status cannot pass as a default.
    auto full = MakeHeader({"id-c", "Full", "Mon", "", {"x"}});
    full->SetVersion("1.2");
    full->SetDescription("line1\nline2");
    full->SetTypeVersion("3");
    full->SetTypeId("TYPE-ID");
    full->SetDisabled();
    sent.GetImpl()->Add(full.Get());

    PolicyContainerSoapArg sentArg("PolicyContainer");
    sentArg.SetPolicyContainer(sent);
    QxTest::SoapArgReading reading;
    PolicyContainerSoapArg received("PolicyContainer");
    // Two separate argument objects are used, so what the receiver holds can only have come
    // through the written message.
    reading.Read(reading.Write({&sentArg}), {&received});
    const PolicyContainer got = received.GetPolicyContainer();

    ASSERT_EQ(CachedIds(*got.GetImpl()), (std::vector<std::string>{"id-a", "id-b", "id-c"}));
    // The references taken here point into the cache held by got, which therefore has to outlive
    // them.
    const PolicyHeaderImpl& b = *got.GetImpl()->GetPolicyHeader(String_t("id-b"));
    EXPECT_EQ(b.GetName(), String_t("Disk"));
    // The type name was given as "LogFile": types are kept in lower case, as is the type id
    // further down, while the policy name keeps its case.
    EXPECT_EQ(b.GetTypeName(), String_t("logfile"));
    EXPECT_EQ(b.GetOwner(), String_t("ops"));
    EXPECT_EQ(b.GetStatus(), String_t("enabled"));
    EXPECT_EQ(Categories(b), (std::vector<std::string>{"Web", "DB"}));
    EXPECT_EQ(Attributes(b), (std::vector<std::string>{"HARG:g1=", "k=a=b"}));
    const PolicyHeaderImpl& a = *got.GetImpl()->GetPolicyHeader(String_t("id-a"));
    EXPECT_EQ(a.GetName(), String_t("Plain <&>"));
    EXPECT_EQ(a.GetCategoryCount(), 0);
    EXPECT_EQ(a.GetAttributesCount(), 0);
    const PolicyHeaderImpl& c = *got.GetImpl()->GetPolicyHeader(String_t("id-c"));
    EXPECT_EQ(c.GetVersion(), String_t("1.2"));
    EXPECT_EQ(c.GetDescription(), String_t("line1\nline2"));
    EXPECT_EQ(c.GetTypeVersion(), String_t("3"));
    EXPECT_EQ(c.GetTypeId(), String_t("type-id"));
    EXPECT_EQ(c.GetStatus(), String_t("disabled"));
    // Found by name and type too: the client's cache is a cache like any.
    EXPECT_EQ(got.GetImpl()->GetPolicyHeader(String_t("Full"), String_t("mon")), &c);
}

// Compares the whole text, so it fixes the element order as well. Unset single fields are still
// written as empty elements; only the repeatable categories and attributes vanish when there are
// none.
TEST(PolicyContainerSoapArg, AHeaderWithoutCategoriesOrAttributesHasNoSuchElements) {
    PolicyContainer sent;
    AddHeader(*sent.GetImpl(), {"id1", "Name", "Type"});
    PolicyContainerSoapArg arg("PolicyContainer");
    arg.SetPolicyContainer(sent);
    EXPECT_EQ(QxTest::ArgumentXml(arg),
              "<PolicyContainer><policyheader>"
              "<policy_container_id>id1</policy_container_id><policy_status>enabled</policy_status>"
              "<policy_name>Name</policy_name><policy_version></policy_version>"
              "<policy_description></policy_description><policy_owner></policy_owner>"
              "<policy_type_name>type</policy_type_name><policy_type_version></policy_type_version>"
              "<policy_type_id></policy_type_id>"
              "</policyheader></PolicyContainer>");

    // No container was ever set on this argument, and it still writes its own element, closed in
    // place.
    PolicyContainerSoapArg empty("PolicyContainer");
    EXPECT_EQ(QxTest::ArgumentXml(empty), "<PolicyContainer/>");
}

// An empty list and a missing answer must stay distinguishable: the first is a cache with zero
// headers, the second an error.
TEST(PolicyContainerSoapArg, AnElementWithoutHeadersGivesAnEmptyCacheAndNoElementGives153) {
    EXPECT_EQ(Read("").GetCount(), 0);

    QxTest::SoapArgReading reading;
    PolicyContainerSoapArg arg("PolicyContainer");
    reading.Read(SoapRequest("<Other>1</Other>"), {&arg});
    // Reading the message without the element does not fail by itself; the error comes only when
    // the container is asked for.
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>([&] { arg.GetPolicyContainer(); }, 153);
}

TEST(PolicyContainerSoapArg, OnlyHeadersWithAnIdAreAdded) {
    TraceCapture traces;
    // Turns on the traces of this component, which the checks at the end of the test search.
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    const PolicyContainer got =
        Read("<policyheader><policy_name>NoId</policy_name></policyheader>"
             "<policyheader><policy_name>Early</policy_name><policy_container_id>ID1</policy_container_id>"
             "<policy_type_name>T</policy_type_name></policyheader>"
             "<policyheader><policy_container_id>id2</policy_container_id><policy_name>First</policy_name>"
             "<policy_container_id>id3</policy_container_id><policy_name>Second</policy_name></policyheader>");
    // Three elements give two headers: the one without an id is left out, "ID1" is cached as id1,
    // and in the last element id3 takes the place of id2.
    ASSERT_EQ(CachedIds(*got.GetImpl()), (std::vector<std::string>{"id1", "id3"}));
    // A field before the id has no header to go into.
    EXPECT_TRUE(got.GetImpl()->GetPolicyHeader(String_t("id1"))->GetName().IsNull());
    // The type name follows the id in the same element and is kept, which shows that only fields
    // ahead of the id are lost.
    EXPECT_EQ(got.GetImpl()->GetPolicyHeader(String_t("id1"))->GetTypeName(), String_t("t"));
    // A second id starts a new header; the first is dropped.
    EXPECT_EQ(got.GetImpl()->GetPolicyHeader(String_t("id3"))->GetName(), String_t("Second"));
    // These messages tell the two outcomes apart: an element that ended without a header, and a
    // header handed to the cache.
    EXPECT_TRUE(traces.Contains("No header attributes found"));
    EXPECT_TRUE(traces.Contains("Adding m_HeaderImpl"));
}

// Both replacement rules act in turn. "ID1" equals id1 once in lower case, so New replaces Old;
// then id2 arrives with the same name and the same unset type, and pushes id1 out. One header is
// left of three.
TEST(PolicyContainerSoapArg, ALaterHeaderReplacesOneWithTheSameIdOrNameAndType) {
    const PolicyContainer got = Read(
        "<policyheader><policy_container_id>id1</policy_container_id><policy_name>Old</policy_name></policyheader>"
        "<policyheader><policy_container_id>ID1</policy_container_id><policy_name>New</policy_name></policyheader>"
        "<policyheader><policy_container_id>id2</policy_container_id><policy_name>New</policy_name></policyheader>");
    ASSERT_EQ(CachedIds(*got.GetImpl()), (std::vector<std::string>{"id2"}));
}

// A field counts only directly under the element it belongs to. Each misplaced child carries a
// value that would show up in the checks below if it were read.
TEST(PolicyContainerSoapArg, ChildrenOutOfPlaceAreSkipped) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    const PolicyContainer got = Read(
        "<stray><policyheader/></stray>"
        "<policyheader><policy_container_id>id1</policy_container_id>"
        "<policy_category>direct</policy_category>"
        "<policy_categories><policy_name>inside</policy_name><policy_category>c1</policy_category>"
        "<policy_category>c1</policy_category><policy_category></policy_category></policy_categories>"
        "<policy_attribute><policy_category>no</policy_category><policy_attributename> n </policy_attributename>"
        "<policy_attributevalue> v </policy_attributevalue></policy_attribute>"
        "<policy_owner>ops</policy_owner>"
        "<extension><policy_owner>hidden</policy_owner></extension><policyheader/></policyheader>");
    ASSERT_EQ(got.GetCount(), 1);
    const PolicyHeaderImpl& header = *got.GetImpl()->GetPolicyHeader(String_t("id1"));
    // Of the categories, "direct" stands outside its list and "no" inside an attribute, so neither
    // counts. Within the list the repeated c1 is kept once and the empty one is dropped.
    EXPECT_EQ(Categories(header), (std::vector<std::string>{"c1"}));
    EXPECT_EQ(Attributes(header), (std::vector<std::string>{"n=v"}));  // trimmed by the header
    // The only name in the message stands inside the category list, so the header stays without
    // one.
    EXPECT_TRUE(header.GetName().IsNull());
    // The owner inside the extension comes later and would overwrite "ops" if the reader looked
    // into unknown elements for fields.
    EXPECT_EQ(header.GetOwner(), String_t("ops"));
    // The skipped elements are traced by tag, so a sender's mistake can be found although the
    // reading succeeds.
    for (const char* tag : {"policy_category", "policy_name", "extension", "policy_owner", "policyheader"}) {
        EXPECT_TRUE(traces.Contains(std::string(" PolicyContainer SOAP: Ignoring unknown tag: '") + tag + "'."))
            << tag;
    }
    EXPECT_TRUE(traces.Contains("' for policy list SOAP."));
}

TEST(PolicyContainerSoapArg, AnAttributeTheHeaderRefusesFailsTheReading) {
    // An empty name, one that is empty after trimming, and one with the '=' that separates name
    // from value.
    for (const char* name : {"", " ", "a=b"}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        // The exception leaves the helper, so one bad attribute costs the whole list and not just
        // its header.
        EXPECT_THROW(Read(std::string("<policyheader><policy_container_id>id1</policy_container_id>"
                                      "<policy_attribute><policy_attributename>") +
                          name + "</policy_attributename><policy_attributevalue>v</policy_attributevalue>"
                                 "</policy_attribute></policyheader>"),
                     QxMubMsg::IllegalArgumentError_t);
    }
}

}  // namespace
