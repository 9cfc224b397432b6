// The SOAP argument of a configuration group: the wire form of "configOp"
// requests and answers, and how it is read back.

#include <QxConfPar/ConfigGroupSoapArg.h>

#include <QxConf/SoapArgLimits.h>

#include <QxTlk/SOAPException.h>

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Configuration_t.h>

#include "SoapArgReading.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using QxConfPar::ConfigGroupSoapArg;
using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;
using QxTest::SoapRequest;

using Entries = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Namespaces with their attributes, in group order.
Entries EntriesOf(const ConfigGroup_t& group) {
    Entries entries;
    for (int i = 0; i < group.GetConfigCount(); ++i) {
        const Configuration_t config = group.GetConfig(i);
        entries.push_back({config.GetNamespace().Str(), {}});
        // GetAttr reads by position and fills the two strings passed in, so they are made fresh
        // for each attribute. A namespace without attributes keeps the empty list pushed above,
        // which lets a test tell it from a missing namespace.
        for (int a = 0; a < config.GetAttrCount(); ++a) {
            String_t name;
            String_t value;
            config.GetAttr(a, name, value);
            entries.back().second.emplace_back(name.Str(), value.Str());
        }
    }
    return entries;
}

// Wraps the children in an element of the argument's own name, since the argument declines an
// outer element of another name. The group is returned by value, so it outlives the argument that
// read it.
ConfigGroup_t Read(const std::string& children) {
    QxTest::SoapArgReading reading;
    ConfigGroupSoapArg arg("ConfigGroupName");
    reading.Read(SoapRequest("<ConfigGroupName>" + children + "</ConfigGroupName>"), {&arg});
    return arg.GetConfigGroup();
}

// Checks the trip twice: the start of the written XML against a literal, then the whole group
// after writing and reading it back. The literal fixes the wire form, which a round trip alone
// would not notice changing on both sides.
TEST(ConfigGroupSoapArg, AGroupSurvivesTheTrip) {
    ConfigGroup_t group;
    // The values are set on the returned configuration after this call and are expected in the
    // group's XML, so the object has to refer to the group's own data and not to a copy.
    Configuration_t cluster = group.GetConfig(String_t("conf.cluster"));
    cluster.SetAttrValue("CLUSTER_TYPE", "linux");
    cluster.SetAttrValue("POLLING_INTERVAL", "30");
    // Called for its effect alone: asking for a name the group does not have adds it. It goes out
    // as an ns element with no attributes after it.
    group.GetConfig(String_t("conf.empty"));
    Configuration_t odd = group.GetConfig(String_t("conf.odd"));
    // The outer blanks must not be trimmed, and the angle brackets and ampersand have to be
    // escaped to come back as text.
    odd.SetAttrValue("PATH", " C:\\Program Files\\<x> & \"y\" ");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the e would become part of the last escape.
    odd.SetAttrValue("UNICODE", "gr\xc3\xbc\xc3\x9f" "e\ttab\nline");
    odd.SetAttrValue("EMPTY", "");

    ConfigGroupSoapArg sent("ConfigGroupName");
    sent.SetConfigGroup(group);
    const std::string xml = QxTest::ArgumentXml(sent);
    const std::string start =
        "<ConfigGroupName><ns>conf.cluster</ns><attrname>CLUSTER_TYPE</attrname><attrvalue>linux</attrvalue>"
        "<attrname>POLLING_INTERVAL</attrname><attrvalue>30</attrvalue><ns>conf.empty</ns><ns>conf.odd</ns>";
    // Just the start is compared. The values of conf.odd, with their escapes, are covered by
    // reading the XML back.
    EXPECT_EQ(xml.substr(0, start.size()), start);
    QxTest::SoapArgReading reading;
    ConfigGroupSoapArg received("ConfigGroupName");
    reading.Read(reading.Write({&sent}), {&received});
    EXPECT_EQ(EntriesOf(received.GetConfigGroup()), EntriesOf(group));
}

TEST(ConfigGroupSoapArg, AnEmptyGroupIsAnEmptyElement) {
    ConfigGroupSoapArg sent("ConfigGroupName");
    EXPECT_EQ(QxTest::ArgumentXml(sent), "<ConfigGroupName/>");
    QxTest::SoapArgReading reading;
    ConfigGroupSoapArg received("ConfigGroupName");
    reading.Read(reading.Write({&sent}), {&received});
    EXPECT_EQ(received.GetConfigGroup().GetConfigCount(), 0);

    // No element at all leaves the group empty too.
    ConfigGroupSoapArg absent("ConfigGroupName");
    // The same reading object serves a second request with a new argument, so nothing of the first
    // answer can count for this one.
    reading.Read(SoapRequest("<Other/>"), {&absent});
    EXPECT_EQ(absent.GetConfigGroup().GetConfigCount(), 0);
}

// Each case gives the children of one element and the group that must come of them, in group
// order. The rules work like a small state: a current namespace, and a pending name that the next
// value uses up.
TEST(ConfigGroupSoapArg, ReadingRules) {
    struct Case {
        const char* what;
        const char* children;
        Entries expected;
    };
    // In the case "a name is used once", k goes with 1 and is then spent, so 2 is stored under the
    // empty name. In the case of two ns of one name, y joins x under the first a, and a stays
    // ahead of b.
    const Case cases[] = {
        {"a value without a name has the empty name", "<ns>a</ns><attrvalue>v</attrvalue>", {{"a", {{"", "v"}}}}},
        {"the later of two values stays",
         "<ns>a</ns><attrname>k</attrname><attrvalue>1</attrvalue><attrname>k</attrname><attrvalue>2</attrvalue>",
         {{"a", {{"k", "2"}}}}},
        {"a name is used once",
         "<ns>a</ns><attrname>k</attrname><attrvalue>1</attrvalue><attrvalue>2</attrvalue>",
         {{"a", {{"k", "1"}, {"", "2"}}}}},
        {"two ns of one name meet",
         "<ns>a</ns><attrname>x</attrname><attrvalue>1</attrvalue><ns>b</ns><ns>a</ns>"
         "<attrname>y</attrname><attrvalue>2</attrvalue>",
         {{"a", {{"x", "1"}, {"y", "2"}}}, {"b", {}}}},
        {"values before the first ns go nowhere", "<attrname>k</attrname><attrvalue>v</attrvalue><ns>a</ns>",
         {{"a", {}}}},
        {"other children are skipped with what they hold",
         "<ns>a</ns><value><attrname>k</attrname><attrvalue>hidden</attrvalue></value>"
         "<attrname>k</attrname><Attrvalue>x</Attrvalue><attrvalue>v</attrvalue>",
         {{"a", {{"k", "v"}}}}},
        {"text between children is not part of a value",
         "junk<ns>a</ns> \n <attrname>k</attrname>more<attrvalue>v</attrvalue>", {{"a", {{"k", "v"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EntriesOf(Read(c.children)), c.expected);
    }
}

// The calls build on one another: StartElement returns the argument itself for an element it takes
// and null for one it declines. Inner names count once the outer element has been taken, and case
// matters, so NS is declined while ns is taken.
TEST(ConfigGroupSoapArg, DeclinesElementsItDoesNotTake) {
    ConfigGroupSoapArg arg("ConfigGroupName");
    const String_t none("");
    EXPECT_EQ(arg.StartElement(none, String_t("Other"), none), nullptr);
    EXPECT_EQ(arg.StartElement(none, String_t("ConfigGroupName"), none), &arg);
    EXPECT_EQ(arg.StartElement(none, String_t("value"), none), nullptr);
    EXPECT_EQ(arg.StartElement(none, String_t("NS"), none), nullptr);
    EXPECT_EQ(arg.StartElement(none, String_t("ns"), none), &arg);
}

// Namespaces and values count together towards one limit. With 10 namespaces and the limit less 10
// values the request is exactly at the limit and is read; one more ns makes it one too many and
// the reading throws.
TEST(ConfigGroupSoapArg, RefusesMoreNamespacesAndValuesThanItsLimit) {
    auto request = [](std::size_t namespaces, std::size_t values) {
        std::string children;
        for (std::size_t i = 0; i < namespaces; ++i) children += "<ns>a</ns>";
        for (std::size_t i = 0; i < values; ++i) children += "<attrvalue>v</attrvalue>";
        return SoapRequest("<ConfigGroupName>" + children + "</ConfigGroupName>");
    };
    QxTest::SoapArgReading reading;
    ConfigGroupSoapArg atLimit("ConfigGroupName");
    reading.Read(request(10, QxConf::kMaxSoapArgEntries - 10), {&atLimit});
    // Repeats are counted as they arrive, not as they are stored: a request at the limit still
    // ends as one namespace with one value under the empty name.
    EXPECT_EQ(EntriesOf(atLimit.GetConfigGroup()), (Entries{{"a", {{"", "v"}}}}));
    ConfigGroupSoapArg above("ConfigGroupName");
    EXPECT_THROW(reading.Read(request(11, QxConf::kMaxSoapArgEntries - 10), {&above}), QxTlkSoap::SOAPException_t);
}

}  // namespace
