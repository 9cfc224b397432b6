// The SOAP arguments of operation options and install options: what goes
// on the wire, and how a node reads it back.

#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/OptionsSoapArg.h>

#include <QxTlk/SOAPException.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "ExpectMessage.h"
#include "SoapArgReading.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using QxConf::InstallOptionsImpl;
using QxConf::InstallOptionsSoapArg;
using QxConf::OptionsSoapArg;
using QxConf::PolicyForwarder;
using QxMubStr::String_t;
using QxTest::SoapRequest;

// Turns the strings into std::string, so that a whole list can be compared with a literal in one
// step and gtest prints both sides when they differ. Order and repeats are kept, which the list
// tests rely on.
std::vector<std::string> Texts(const std::vector<String_t>& list) {
    std::vector<std::string> texts;
    for (const auto& text : list) texts.push_back(text.Str());
    return texts;
}

// Works like Texts for name and value pairs. It tells nothing about a null value, so the test of
// an attribute without "=" looks at the list itself and asks IsNull.
std::vector<std::pair<std::string, std::string>> Pairs(const InstallOptionsImpl::AttributeList& list) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : list) pairs.emplace_back(name.Str(), value.Str());
    return pairs;
}

// Install options read from the children of one "Opts" element.
InstallOptionsImpl ReadInstallOptions(const std::string& children) {
    // Each call reads into a new argument, so what comes back is the defaults plus what the
    // children set. An exception from the reading passes through to the caller, which the tests of
    // refused values need.
    QxTest::SoapArgReading reading;
    InstallOptionsSoapArg arg("Opts");
    reading.Read(SoapRequest("<Opts>" + children + "</Opts>"), {&arg});
    return arg.GetInstallOptions();
}

TEST(OptionsSoapArg, OnlyTheNotifyFlagTravels) {
    PolicyForwarder::OptionsImpl options;
    // The three values differ from their defaults (true, false and ""), so a value that travelled
    // by mistake would show on the receiving side.
    options.SetNotify(false);
    options.SetCloseConnection(true);
    options.SetTargetID("agent7");
    OptionsSoapArg sent("PolicyOptions");
    sent.SetOptions(options);
    EXPECT_EQ(QxTest::ArgumentXml(sent), "<PolicyOptions><notify>false</notify></PolicyOptions>");
    EXPECT_EQ(sent.GetOptions().GetTargetID(), String_t("agent7"));  // kept by the sender

    QxTest::SoapArgReading reading;
    OptionsSoapArg received("PolicyOptions");
    // What the sender writes is read back into a fresh argument with the same element name. Close
    // connection and target then show the defaults of a new object: they concern the sender's own
    // call and have to be set again by a node that needs them.
    reading.Read(reading.Write({&sent}), {&received});
    EXPECT_FALSE(received.GetOptions().GetNotify());
    EXPECT_FALSE(received.GetOptions().GetCloseConnection());
    EXPECT_EQ(received.GetOptions().GetTargetID(), String_t(""));
}

TEST(OptionsSoapArg, UnknownChildrenAndWhatTheyHoldAreSkipped) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    QxTest::SoapArgReading reading;
    OptionsSoapArg arg("PolicyOptions");
    // The notify inside "extra" must not count as the options' own child. Notify is true by
    // default, so a reader that matched tag names at any depth would end with false here.
    reading.Read(SoapRequest("<PolicyOptions><extra>x<notify>false</notify></extra><other/></PolicyOptions>"),
                 {&arg});
    EXPECT_TRUE(arg.GetOptions().GetNotify());
    EXPECT_TRUE(traces.Contains(" Options SOAP: Ignoring unknown tag: 'extra'"));
    EXPECT_TRUE(traces.Contains(" Options SOAP: Ignoring unknown tag: 'other'"));
    EXPECT_TRUE(traces.Contains(" Ignored characters: '' for SOAP options."));
}

TEST(OptionsSoapArg, ANotifyThatIsNoBooleanFailsTheReading) {
    QxTest::SoapArgReading reading;
    OptionsSoapArg arg("PolicyOptions");
    // A text that is no Boolean ends the whole reading with an exception. It does not fall back to
    // the default of true, so a caller never goes on with a guessed value.
    EXPECT_THROW(reading.Read(SoapRequest("<PolicyOptions><notify>maybe</notify></PolicyOptions>"), {&arg}),
                 QxTlkSoap::SOAPException_t);
}

TEST(InstallOptionsSoapArg, DefaultOptionsOnTheWire) {
    // Nothing is set, so this pins down the fixed part of the format: twelve children in this
    // order. The owner is written even when empty, while the category and attribute lists leave no
    // element at all when they hold nothing. Status -1 is the state that leaves a policy as it is.
    InstallOptionsSoapArg arg("PolicyInstallOptions");
    EXPECT_EQ(QxTest::ArgumentXml(arg),
              "<PolicyInstallOptions>"
              "<notify>true</notify><status>-1</status><forcestate>false</forcestate>"
              "<checkversion>false</checkversion><removeallcategories>false</removeallcategories>"
              "<removeallattributes>false</removeallattributes><owner></owner><removeowner>false</removeowner>"
              "<forcecat>false</forcecat><forceall>false</forceall><forceowner>false</forceowner>"
              "<forceattr>false</forceattr>"
              "</PolicyInstallOptions>");
}

// The setters below move each field away from its default. A field that the writer or the reader
// forgets would come back with its default and fail its check.
TEST(InstallOptionsSoapArg, EveryFieldButTargetAndCloseConnectionSurvivesTheTrip) {
    InstallOptionsImpl options;
    options.SetNotify(false);
    options.SetTargetID("agent7");
    options.SetDisabled();
    options.ForceState();
    options.SetCheckVersion(true);
    options.SetAddCategory("Web");
    // Holds characters that are markup in XML. They have to be escaped on the way out and turned
    // back on the way in, or the request would not parse or the name would change.
    options.SetAddCategory("a<b&c");
    // The second "Web" shows that the categories are a list and not a set: the repeat has to
    // arrive as well, in its place after the other name.
    options.SetAddCategory("Web");
    options.SetRemoveCategory("Old");
    options.SetRemoveAllCategories(true);
    // An empty value is legal for an added attribute and has to arrive as an empty text.
    options.SetAddAttribute("HARG:group1", "");
    options.SetAddAttribute("url", "http://x/?a=b");
    options.SetRemoveAttribute("k", "v");
    options.SetRemoveAllAttributes(true);
    options.SetOwner("Team \"Ops\"");
    // Setting an owner and asking for its removal are two separate fields. Neither call clears the
    // other, and both are expected at the far end.
    options.RemoveOwner();
    options.SetForceAll(true);
    options.SetForceOwner(true);
    options.SetForceCat(true);
    options.SetForceAttr(true);
    options.SetCloseConnection(true);
    InstallOptionsSoapArg sent("PolicyInstallOptions");
    sent.SetInstallOptions(options);

    QxTest::SoapArgReading reading;
    InstallOptionsSoapArg received("PolicyInstallOptions");
    reading.Read(reading.Write({&sent}), {&received});
    const InstallOptionsImpl got = received.GetInstallOptions();
    EXPECT_FALSE(got.GetNotify());
    // The target was set to "agent7" above but is not part of the element, so the receiver has the
    // default.
    EXPECT_EQ(got.GetTargetID(), String_t(""));
    EXPECT_EQ(got.GetEnableState(), QxConf::EnableDisabled);
    EXPECT_TRUE(got.GetForceState());
    EXPECT_TRUE(got.GetCheckVersion());
    EXPECT_EQ(Texts(got.GetAddCategories()), (std::vector<std::string>{"Web", "a<b&c", "Web"}));
    EXPECT_EQ(Texts(got.GetRemoveCategories()), (std::vector<std::string>{"Old"}));
    EXPECT_TRUE(got.GetRemoveAllCategories());
    EXPECT_EQ(Pairs(got.GetAddAttributes()),
              (std::vector<std::pair<std::string, std::string>>{{"HARG:group1", ""}, {"url", "http://x/?a=b"}}));
    EXPECT_EQ(Pairs(got.GetRemoveAttributes()), (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
    EXPECT_TRUE(got.GetRemoveAllAttributes());
    EXPECT_EQ(got.GetOwner(), String_t("Team \"Ops\""));
    EXPECT_TRUE(got.GetRemoveOwner());
    EXPECT_TRUE(got.GetForceAll());
    EXPECT_TRUE(got.GetForceOwner());
    EXPECT_TRUE(got.GetForceCat());
    EXPECT_TRUE(got.GetForceAttr());
}

TEST(InstallOptionsSoapArg, OnlyStatusZeroAndOneAreTaken) {
    // Only the numbers 0 and 1 change the state. For "2" the default of -1 stays and no error is
    // raised, and the blanks around " 1 " do not matter.
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"0", 0}, {"-1", -1}, {"2", -1}, {" 1 ", 1}};
    for (const auto& [text, expected] : cases) {
        // Names the status text in the failure output, since the cases share one expectation.
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadInstallOptions(std::string("<status>") + text + "</status>").GetEnableState(), expected);
    }
    // A later 2 leaves what an earlier 0 set.
    EXPECT_EQ(ReadInstallOptions("<status>0</status><status>2</status>").GetEnableState(), 0);
}

TEST(InstallOptionsSoapArg, AFalseForceStateNeverClearsAnEarlierTrue) {
    // The option is a latch: ForceState() takes no value and can only switch it on. The reader
    // acts on "true" and passes over "false", so here the order of the two elements makes no
    // difference, unlike a plain flag where the last one would win.
    EXPECT_TRUE(ReadInstallOptions("<forcestate>true</forcestate><forcestate>false</forcestate>").GetForceState());
    EXPECT_FALSE(ReadInstallOptions("<forcestate>false</forcestate>").GetForceState());
}

TEST(InstallOptionsSoapArg, RepeatedListElementsAppendInOrder) {
    // The elements of the different lists are mixed on purpose. Each list collects its own in
    // document order, so the "x" between "b" and "a" does not disturb the added categories.
    // Repeats stay, and an empty element adds an empty category.
    const InstallOptionsImpl got = ReadInstallOptions(
        "<addcategory>b</addcategory><removecategory>x</removecategory><addcategory>a</addcategory>"
        "<addcategory>b</addcategory><addcategory></addcategory>"
        "<addattribute>a=b=c</addattribute><addattribute>n=</addattribute><addattribute>bare</addattribute>"
        "<removeattribute>k=v</removeattribute><removeattribute>k=v</removeattribute>");
    EXPECT_EQ(Texts(got.GetAddCategories()), (std::vector<std::string>{"b", "a", "b", ""}));
    EXPECT_EQ(Texts(got.GetRemoveCategories()), (std::vector<std::string>{"x"}));
    const auto added = got.GetAddAttributes();
    // Must hold before the elements are indexed below, hence ASSERT and not EXPECT.
    ASSERT_EQ(added.size(), 3u);
    // Only the first "=" separates: "a=b=c" is the name "a" with the value "b=c".
    EXPECT_EQ(added[0], (InstallOptionsImpl::Attribute{"a", "b=c"}));
    EXPECT_EQ(added[1], (InstallOptionsImpl::Attribute{"n", ""}));
    EXPECT_EQ(added[2].first, String_t("bare"));  // no "=": no value at all
    // "bare" gives a null value, whereas "n=" above gives an empty one. Code that uses the added
    // attributes has to keep the two apart.
    EXPECT_TRUE(added[2].second.IsNull());
    EXPECT_EQ(Pairs(got.GetRemoveAttributes()),
              (std::vector<std::pair<std::string, std::string>>{{"k", "v"}, {"k", "v"}}));
}

TEST(InstallOptionsSoapArg, ASecondArgumentElementAddsToTheFirst) {
    QxTest::SoapArgReading reading;
    InstallOptionsSoapArg arg("Opts");
    // One argument meets its element twice in the same request. It is not reset in between: the
    // categories add up to "a" and "b", the status 1 of the first element stays because the second
    // has none, and the notify of the second is applied on top.
    reading.Read(SoapRequest("<Opts><addcategory>a</addcategory><status>1</status></Opts>"
                             "<Opts><addcategory>b</addcategory><notify>false</notify></Opts>"),
                 {&arg});
    EXPECT_EQ(Texts(arg.GetInstallOptions().GetAddCategories()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(arg.GetInstallOptions().GetEnableState(), 1);
    EXPECT_FALSE(arg.GetInstallOptions().GetNotify());
}

TEST(InstallOptionsSoapArg, ChildrenThatDoNotArriveKeepTheDefaults) {
    // A child that is left out is no error. Its option simply keeps the default, so a sender may
    // write only what it wants to change.
    const InstallOptionsImpl got = ReadInstallOptions("<owner>ops</owner>");
    EXPECT_TRUE(got.GetNotify());
    EXPECT_EQ(got.GetEnableState(), -1);
    EXPECT_EQ(got.GetOwner(), String_t("ops"));
    EXPECT_FALSE(got.GetRemoveOwner());
    EXPECT_TRUE(got.GetAddCategories().empty());
}

TEST(InstallOptionsSoapArg, UnknownChildrenAreSkippedWithAllTheyHold) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    // "wrapper" holds a child with a known name. Skipping has to cover everything up to the end
    // tag of "wrapper" and then stop, because the "forceall" after it is an option again and must
    // be read.
    const InstallOptionsImpl got = ReadInstallOptions(
        "<future>1</future><owner>ops</owner><wrapper><addcategory>hidden</addcategory><x/></wrapper>"
        "<forceall>true</forceall>");
    EXPECT_EQ(got.GetOwner(), String_t("ops"));
    EXPECT_TRUE(got.GetAddCategories().empty());
    EXPECT_TRUE(got.GetForceAll());
    EXPECT_TRUE(traces.Contains(" InstallOptions SOAP: Ignoring unknown tag: 'future'"));
    // The name is a known one, but inside a skipped element it is reported like any other unknown
    // tag.
    EXPECT_TRUE(traces.Contains(" InstallOptions SOAP: Ignoring unknown tag: 'addcategory'"));
    EXPECT_TRUE(traces.Contains("' for install options."));
}

TEST(InstallOptionsSoapArg, ValuesTheOptionsRefuseFailTheReading) {
    // An attribute without a name, a removal without a value, texts that
    // are no Boolean or number.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
        [] { ReadInstallOptions("<addattribute>=v</addattribute>"); }, 70, "empty name");
    // A removal needs name and value. The same text without "=" is accepted by addattribute, where
    // it gives a null value.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
        [] { ReadInstallOptions("<removeattribute>k</removeattribute>"); }, 70, "no value");
    // The split at the first "=" gives the value "v=w". An added attribute may have such a value,
    // a removed one may not. The refusal comes from the options and reaches the caller as their
    // own IllegalArgumentError_t, not as a SOAP exception.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
        [] { ReadInstallOptions("<removeattribute>k=v=w</removeattribute>"); }, 71, "value with =");
    EXPECT_THROW(ReadInstallOptions("<forceall>yes</forceall>"), QxTlkSoap::SOAPException_t);
    // Differs from "2": that is a number and is ignored, this is no number at all and fails the
    // reading.
    EXPECT_THROW(ReadInstallOptions("<status>one</status>"), QxTlkSoap::SOAPException_t);
    // The number is 2^32 + 1. Cut to 32 bits it would become 1 and pass as a valid status, so it
    // has to be refused for its range before it is narrowed.
    EXPECT_THROW(ReadInstallOptions("<status>4294967297</status>"), QxTlkSoap::SOAPException_t);
}

}  // namespace
