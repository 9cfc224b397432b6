#include <QxConf/SelectionContainer.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QxConf::SelectionContainer;
using QxMubStr::String_t;

TEST(CheckAttributeParameter, RefusesEmptyNullBlankAndEqualsSign) {
    struct Case { String_t text; unsigned number; };
    const Case cases[] = {
        {String_t(""), 70},
        {String_t(), 70},
        {String_t("   "), 70},
        {String_t("\t"), 70},
        {String_t("a=b"), 71},
        {String_t("="), 71},
        {String_t(" a = "), 71},
    };
    for (const Case& c : cases)
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
            [&] { SelectionContainer::CheckAttributeParameter(c.text); }, c.number, c.text.Str());
}

TEST(CheckAttributeParameter, EqualsSignMessageNamesTheTextUnchanged) {
    auto e = CatchAs<QxMubMsg::IllegalArgumentError_t>([] { SelectionContainer::CheckAttributeParameter(" a=b "); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetMessageList()[0].GetText(),
              String_t("Parameter for policy attribute ' a=b ' contains '=' which is not allowed."));
}

TEST(CheckAttributeParameter, AcceptsATextWithBlanksAroundIt) {
    EXPECT_NO_THROW(SelectionContainer::CheckAttributeParameter(" a "));
    EXPECT_NO_THROW(SelectionContainer::CheckAttributeParameter("policy name"));
}

TEST(SplitAttribute, SplitsAtTheFirstEqualsSignWithoutTrimming) {
    struct Case { const char* text; String_t name; String_t value; };
    const Case cases[] = {
        {"a=b=c", "a", "b=c"},
        {"=x", "", "x"},
        {"a=", "a", ""},
        {" a = b ", " a ", " b "},
        {"abc", "abc", String_t()},  // no "=": the value stays unset
    };
    for (const Case& c : cases) {
        String_t name("old"), value("old");
        SelectionContainer::SplitAttribute(c.text, name, value);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(GetVectorFromString, SplitsAtRunsOfBlanksOnly) {
    using List = std::vector<String_t>;
    struct Case { String_t text; List words; };
    const Case cases[] = {
        {"  id1   id2 id1 ", {"id1", "id2", "id1"}},
        {"   ", {}},
        {"", {}},
        {String_t(), {}},
        {"one", {"one"}},
        {"a\tb c", {"a\tb", "c"}},  // only the blank separates
    };
    for (const Case& c : cases) EXPECT_EQ(SelectionContainer::GetVectorFromString(c.text), c.words) << c.text;
}

}  // namespace
