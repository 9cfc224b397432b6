/*
 * Pins down how a message turns its template, arguments, severity and details into text. The
 * messages are built with the Create classes, filled through operator<<, given details with
 * AddDetails and then read through GetText or Format, whose flags choose prefix, details and line
 * layout. The last test covers the way back and forth between a list and one message that stands
 * for it.
 */
#include <QxMub/CreateMessage.h>
#include <QxMub/MessageList_t.h>

#include <gtest/gtest.h>

namespace {

using namespace QxMubMsg;
using QxMubStr::String_t;

const MessageCatalog_t kCatalog(String_t("test"));

TEST(Message, TenPlaceholdersFillInOrderAndTenIsNotOneFollowedByZero) {
    // "%10" has to be read as placeholder ten, not as placeholder one followed by a zero, which
    // would give "a10" at the start too but "a10" from the wrong argument; the repeated "%1" shows
    // that an argument can be used more than once.
    CreateError_t m(kCatalog, 7, "%10|%1 %2 %3 %4 %5 %6 %7 %8 %9 %10|%1");
    for (int i = 1; i <= 10; ++i) m << ("a" + std::to_string(i));
    EXPECT_EQ(m.GetText(), String_t("a10|a1 a2 a3 a4 a5 a6 a7 a8 a9 a10|a1"));
}

TEST(Message, PlaceholderCases) {
    struct Case { const char* text; int args; const char* out; };
    const Case cases[] = {
        {"%1%2", 2, "v1v2"},
        {"%10", 1, "%10"},          // no tenth argument: kept, not "v10"
        {"%3 left", 2, "%3 left"},  // missing argument stays visible
        {"100% sure %1", 1, "100% sure v1"},
        {"%", 1, "%"},
        {"%0", 1, "%0"},
        {"%1%", 1, "v1%"},
    };
    for (const Case& c : cases) {
        CreateInfo_t m(kCatalog, 1, c.text);
        // Arguments are numbered from 1, so args = 2 supplies "v1" and "v2". Text that names no
        // supplied argument has to come out unchanged.
        for (int i = 1; i <= c.args; ++i) m << ("v" + std::to_string(i));
        EXPECT_EQ(m.GetText(), String_t(c.out)) << c.text;
    }
}

TEST(Message, ArgumentsAreNotScannedForPlaceholders) {
    CreateError_t m(kCatalog, 1, "%1 and %2");
    // The first argument looks like a placeholder. Filling in one argument after another over the
    // whole text would turn it into "b" and give "b and b".
    m << "%2" << "b";
    EXPECT_EQ(m.GetText(), String_t("%2 and b"));
}

TEST(Message, IntegerAndStringArguments) {
    CreateWarn_t m(kCatalog, 3, "%1/%2/%3/%4");
    // Covers a string, an int, an unsigned size and a negative long, which must keep its sign.
    m << String_t("s") << 42 << std::size_t(7) << -1L;
    EXPECT_EQ(m.GetText(), String_t("s/42/7/-1"));
    EXPECT_EQ(m.GetSeverity(), Severity_e::Warning);
}

TEST(Message, SeverityAndPrefixByMaker) {
    EXPECT_EQ(CreateError_t(kCatalog, 5, "t").Format(FMT_PREFIX), String_t("Error test-5: t"));
    EXPECT_EQ(CreateWarn_t(kCatalog, 5, "t").Format(FMT_PREFIX), String_t("Warning test-5: t"));
    EXPECT_EQ(CreateInfo_t(kCatalog, 5, "t").Format(FMT_PREFIX), String_t("Info test-5: t"));
    // CreateMessage_t adds no severity word, so the prefix is just catalog and number, and "INFO:"
    // in the text is not taken for a severity.
    EXPECT_EQ(CreateMessage_t(kCatalog, 1, "INFO:").Format(FMT_PREFIX), String_t("test-1: INFO:"));
    EXPECT_EQ(CreateMessage_t(kCatalog, 1, "INFO:").Format(FMT_TEXT), String_t("INFO:"));
    EXPECT_EQ(CreateError_t(String_t("plain")).Format(FMT_PREFIX), String_t("Error: plain"));
    // Number 0 counts as no number: catalog and number are both left out of the prefix, as for a
    // message made from plain text.
    EXPECT_EQ(CreateError_t(kCatalog, 0, "fixed").Format(FMT_PREFIX), String_t("Error: fixed"));
}

TEST(Message, DetailsKeptInOrderAndNested) {
    CreateError_t inner(kCatalog, 2, "inner");
    inner.AddDetails(CreateError_t(kCatalog, 3, "root cause"));
    MessageList_t more;
    more.Add(CreateWarn_t(kCatalog, 4, "second"));
    more.Add(CreateWarn_t(kCatalog, 5, "third"));
    CreateError_t outer(kCatalog, 1, "outer");
    outer.AddDetails(inner);
    // Adding a list appends its messages one by one, so the outer message has 1 + 2 = 3 details.
    outer.AddDetails(more);

    ASSERT_EQ(outer.GetDetails().Size(), 3u);
    EXPECT_EQ(outer.GetDetails()[0].GetNumber(), 2u);
    EXPECT_EQ(outer.GetDetails()[2].GetNumber(), 5u);
    // Nesting shows as two more spaces per level: details of the outer message get two, the root
    // cause below "inner" gets four.
    EXPECT_EQ(outer.Format(FMT_PREFIX | FMT_DETAILS | FMT_MULTILINE),
              String_t("Error test-1: outer\n"
                       "  Error test-2: inner\n"
                       "    Error test-3: root cause\n"
                       "  Warning test-4: second\n"
                       "  Warning test-5: third"));
    // Without FMT_DETAILS the details are left out, even when the multi-line layout is asked for.
    EXPECT_EQ(outer.Format(FMT_PREFIX | FMT_MULTILINE), String_t("Error test-1: outer"));
    EXPECT_EQ(outer.Format(FMT_TEXT | FMT_DETAILS), String_t("outer (inner (root cause); second; third)"));
    // GetMessageText leaves out the prefix even if the flags ask for it, so it equals Format
    // without FMT_PREFIX.
    EXPECT_EQ(outer.GetMessageText(FMT_PREFIX | FMT_DETAILS | FMT_MULTILINE),
              outer.Format(FMT_DETAILS | FMT_MULTILINE));
}

TEST(Message, OneMessageFromAListStandsForTheList) {
    MessageList_t list;
    list.Add(CreateWarn_t(kCatalog, 1, "a"));
    list.Add(CreateError_t(kCatalog, 2, "b"));
    Message_t all(list);
    EXPECT_TRUE(all.IsList());
    // The list holds a warning and an error, and the message that stands for it reports the error.
    EXPECT_EQ(all.GetSeverity(), Severity_e::Error);
    EXPECT_EQ(all.Format(FMT_PREFIX | FMT_DETAILS | FMT_MULTILINE), String_t("Warning test-1: a\nError test-2: b"));
    EXPECT_EQ(list.Format(FMT_PREFIX), String_t("Warning test-1: a; Error test-2: b"));

    // Back into a list, or as details: the list's messages, not a wrapper.
    EXPECT_EQ(MessageList_t(all).Size(), 2u);
    CreateError_t outer(kCatalog, 9, "outer");
    outer.AddDetails(all);
    EXPECT_EQ(outer.GetDetails().Size(), 2u);
}

}  // namespace
