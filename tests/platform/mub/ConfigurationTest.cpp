/*
 * Exercises configurations held in memory, without touching files. Values are set as text under a
 * key and read back as text, boolean or integer, with the caller's fallback answered when the key
 * is missing or the text does not fit. A configuration taken from a group shares its state with
 * that group, while a copied group has state of its own. The last test pairs current values with a
 * list of changed keys.
 */
#include <QxMub/ChangedConfiguration_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

namespace {

using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;

TEST(Configuration, BooleansAndIntegersReadTheUsualSpellings) {
    Configuration_t c(String_t("ns"));
    const struct {
        const char* text;
        int asBool;  // -1: neither
        bool isInt;
        int asInt;
    } cases[] = {
        {"true", 1, false, 0}, {"TRUE", 1, false, 0}, {" Yes ", 1, false, 0}, {"on", 1, false, 0},
        {"1", 1, true, 1},     {"false", 0, false, 0}, {"No", 0, false, 0},  {"OFF", 0, false, 0},
        {"0", 0, true, 0},     {"", -1, false, 0},     {"maybe", -1, false, 0}, {" -42 ", -1, true, -42},
        {"+7", -1, true, 7},   {"12abc", -1, false, 0}, {"99999999999", -1, false, 0},
    };
    // Each round overwrites K, so a row sees only its own text. Surrounding blanks are ignored, as
    // " -42 " gives -42, but the rest must be a number throughout: "12abc" gives the fallback, not
    // 12, and 99999999999 does too, being past a 32-bit int.
    for (const auto& k : cases) {
        c.SetAttrValue(String_t("K"), String_t(k.text));
        // A recognised spelling must win over both fallbacks, false and true; an unrecognised one
        // must answer whichever was passed.
        if (k.asBool >= 0) {
            EXPECT_EQ(c.GetBool(String_t("K")), k.asBool == 1) << k.text;
            EXPECT_EQ(c.GetBool(String_t("K"), true), k.asBool == 1) << k.text;
        } else {
            EXPECT_FALSE(c.GetBool(String_t("K"))) << k.text;
            EXPECT_TRUE(c.GetBool(String_t("K"), true)) << k.text;
        }
        EXPECT_EQ(c.GetInt(String_t("K"), -5), k.isInt ? k.asInt : -5) << k.text;
    }
}

TEST(Configuration, AMissingKeyIsNullOrTheFallback) {
    Configuration_t c(String_t("ns"));
    // An attribute set to "" is present: reading it succeeds and gives an empty string, which is
    // distinct from null.
    c.SetAttrValue(String_t("EMPTY"), String_t(""));
    EXPECT_TRUE(c.GetValue(String_t("MISSING")).IsNull());
    EXPECT_EQ(c.GetValue(String_t("MISSING"), String_t("dflt")), String_t("dflt"));
    EXPECT_FALSE(c.GetValue(String_t("EMPTY")).IsNull());
    String_t v;
    EXPECT_FALSE(c.GetAttrValue(String_t("MISSING"), v));
    EXPECT_TRUE(v.IsNull());
    EXPECT_TRUE(c.GetAttrValue(String_t("EMPTY"), v));
    EXPECT_EQ(v, String_t(""));
    EXPECT_FALSE(c.GetBool(String_t("MISSING")));
    EXPECT_EQ(c.GetInt(String_t("MISSING")), 0);
}

TEST(Configuration, AttributesKeepTheirFirstPositionAndBadIndexesAreRefused) {
    Configuration_t c(String_t("ns"));
    c.SetAttrValue(String_t("B"), String_t("1"));
    c.SetAttrValue(String_t("A"), String_t("2"));
    // Setting B again replaces its value in place, so B stays at index 0 and the count stays 2.
    c.SetAttrValue(String_t("B"), String_t("3"));
    ASSERT_EQ(c.GetAttrCount(), 2);
    String_t name, value;
    c.GetAttr(0, name, value);
    EXPECT_EQ(name, String_t("B"));
    EXPECT_EQ(value, String_t("3"));
    EXPECT_THROW(c.GetAttr(2, name, value), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(c.GetAttr(-1, name, value), QxMubMsg::IllegalArgumentError_t);
}

TEST(ConfigGroup, ConfigurationsTakenOutOfAGroupChangeTheGroupButCopiesOfTheGroupStandAlone) {
    ConfigGroup_t group;
    group.GetConfig(String_t("ns")).SetAttrValue(String_t("A"), String_t("1"));
    // This is a handle on the stored configuration, so B written through it shows up in the group.
    Configuration_t again = group.GetConfig(String_t("ns"));  // the same configuration, not a second one
    again.SetAttrValue(String_t("B"), String_t("2"));
    ASSERT_EQ(group.GetConfigCount(), 1);
    EXPECT_EQ(group.GetConfig(0).GetAttrCount(), 2);

    ConfigGroup_t copy = group;
    copy.GetConfig(String_t("ns")).SetAttrValue(String_t("C"), String_t("3"));
    EXPECT_EQ(group.GetConfig(0).GetAttrCount(), 2);
    EXPECT_EQ(copy.GetConfig(0).GetAttrCount(), 3);

    Configuration_t found;
    // Looking up an unknown name with FindConfig adds nothing, so the count is still 1.
    EXPECT_FALSE(group.FindConfig(String_t("other"), found));
    EXPECT_EQ(group.GetConfigCount(), 1);
    EXPECT_THROW(group.GetConfig(1), QxMubMsg::IllegalArgumentError_t);
    group.Reset();
    EXPECT_EQ(group.GetConfigCount(), 0);
}

TEST(ChangedConfiguration, TellsTheChangedKeysAndTheCurrentValues) {
    Configuration_t now(String_t("ns"));
    now.SetAttrValue(String_t("A"), String_t("on"));
    // GONE has no current value, as after a removal, yet counts as changed because it is in the
    // key list.
    QxMubConfig::ChangedConfiguration_t changed(now, {String_t("A"), String_t("GONE")});
    EXPECT_TRUE(changed.HasChanged(String_t("A")));
    EXPECT_TRUE(changed.HasChanged(String_t("GONE")));
    EXPECT_FALSE(changed.HasChanged(String_t("B")));
    EXPECT_TRUE(changed.GetBool(String_t("A")));
    EXPECT_EQ(changed.GetNamespace(), String_t("ns"));
}

}  // namespace
