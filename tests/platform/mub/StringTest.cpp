/*
 * Pins down the behaviour of the string and array types that callers lean on. The first tests
 * separate a null string from an empty one, a difference that the later comparisons also rely on:
 * an expected "" does not match a null. The next ones cover searching, cutting, ordering and
 * hashing, then conversion between UTF-8, UTF-16 and numbers. The last tests cover raw byte
 * arrays, the check for plain file names and the escaping of control characters.
 */
#include <QxMub/CharArray_t.h>
#include <QxMub/MBS_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/PlainName.h>
#include <QxMub/String_t.h>
#include <QxMub/TextEscape.h>
#include <QxMub/UTF16CharArray_t.h>

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using QxMubStr::String_t;

TEST(String, NullIsApartFromEmpty) {
    String_t null;
    String_t fromNullPtr(static_cast<const char*>(nullptr));
    String_t empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(fromNullPtr.IsNull());
    EXPECT_TRUE(String_t::Null().IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.IsEmpty());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_NE(null, empty);
    // Null sorts before empty, so the two stay apart in ordered containers as well. c_str still
    // gives a usable empty text for null.
    EXPECT_LT(null, empty);
    EXPECT_EQ(null, String_t());
    EXPECT_STREQ(null.c_str(), "");
}

TEST(String, NullStaysNullThroughCopiesButNotThroughAppend) {
    String_t null;
    EXPECT_TRUE(null.ToLower().IsNull());
    // Trim changes the string itself, so it is applied to a copy here.
    EXPECT_TRUE(String_t(null).Trim().IsNull());
    EXPECT_TRUE(null.Mid(0).IsNull());
    // Appending makes a string out of null, even when the appended text is empty.
    EXPECT_FALSE((null + "").IsNull());
    String_t s;
    s += "x";
    EXPECT_EQ(s, String_t("x"));
}

TEST(String, ToLowerIsAsciiOnlyAndACopy) {
    String_t s("MiXeD ÄÖ 123");
    EXPECT_EQ(s.ToLower(), String_t("mixed ÄÖ 123"));  // non-ASCII letters untouched
    EXPECT_EQ(s, String_t("MiXeD ÄÖ 123"));
    EXPECT_EQ(s.ToUpper(), String_t("MIXED ÄÖ 123"));
}

TEST(String, TrimWorksInPlace) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"  a b  ", "a b"}, {"\t\r\n x\n", "x"}, {"   ", ""}, {"", ""}, {"abc", "abc"}};
    for (const Case& c : cases) {
        String_t s(c.in);
        s.Trim();
        EXPECT_EQ(s, String_t(c.out)) << c.in;
        // A string of blanks trims down to empty, not to null.
        EXPECT_FALSE(s.IsNull());
    }
}

TEST(String, FindAnswersFirstPositionOrAllBitsSet) {
    String_t s("abcabc");
    EXPECT_EQ(s.Find("bc"), 1u);
    // The second argument is where the search starts: the match at 1 lies before 2, so the one at
    // 4 is found. A start beyond the end finds nothing and is no error.
    EXPECT_EQ(s.Find("bc", 2), 4u);
    EXPECT_EQ(s.Find("x"), String_t::npos);
    EXPECT_EQ(String_t::npos, static_cast<std::size_t>(-1));
    EXPECT_EQ(s.Find("a", 100), String_t::npos);
    EXPECT_EQ(s.Find('c'), 2u);
    EXPECT_EQ(String_t().Find("a"), String_t::npos);
}

TEST(String, MidTakesAnExclusiveEnd) {
    String_t s("0123456789");
    struct Case { std::size_t start, end; const char* out; };
    // The end is cut back to the length, so 8 to 100 gives "89". An end before the start, or a
    // start beyond the text, gives an empty string and not a null one.
    const Case cases[] = {{2, 5, "234"}, {0, 0, ""}, {5, 3, ""}, {8, 100, "89"}, {20, 30, ""},
                          {3, String_t::npos, "3456789"}};
    for (const Case& c : cases) EXPECT_EQ(s.Mid(c.start, c.end), String_t(c.out)) << c.start << "," << c.end;
}

TEST(String, OrderIsCharacterByCharacter) {
    EXPECT_LT(String_t("B"), String_t("a"));  // no locale, no case folding
    EXPECT_LT(String_t("ab"), String_t("abc"));
    EXPECT_LT(String_t("abc"), String_t("abd"));
    // é begins with byte 0xC3 and z is 0x7A. This order holds only if bytes are compared as
    // unsigned; as signed values 0xC3 would be negative and come first.
    EXPECT_LT(String_t("z"), String_t("é"));  // UTF-8 order is code point order
    EXPECT_EQ(QxMubStr::Compare("http://host/x", "http://host/y", 12), 0);
    EXPECT_LT(QxMubStr::Compare("http://ho", "http://host/y", 12), 0);
    EXPECT_EQ(QxMubStr::Compare("ABC", "abd", 2, true), 0);
}

TEST(String, HashAndEqualityAgree) {
    // Null and empty are unequal, so they are two members of the set.
    std::unordered_set<String_t> set{String_t("a"), String_t(""), String_t()};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.count(String_t("a")), 1u);
}

TEST(String, Utf16RoundTripIncludingSurrogatePairs) {
    // The characters take 1, 2, 3 and 4 bytes in UTF-8, but 1, 1, 1 and 2 units in UTF-16.
    String_t s("aé€😀");
    std::u16string u = s.ToUTF16();
    EXPECT_EQ(u, std::u16string(u"aé€😀"));
    EXPECT_EQ(String_t::FromUTF16(u), s);
    QxMubArray::UTF16CharArray_t arr("x€");
    EXPECT_EQ(arr.Size(), 2u);
    EXPECT_EQ(arr.ToString(), String_t("x€"));
}

TEST(String, MalformedUtf8BecomesReplacementNotLoss) {
    // The literal is split because \xffb would be read as one hex escape. The cut sequence E2 82
    // at the end becomes a single replacement character, not one for each byte.
    String_t bad(std::string("a\xff" "b\xe2\x82", 5));
    EXPECT_EQ(bad.ToUTF16(), std::u16string(u"a\uFFFDb\uFFFD"));
    EXPECT_EQ(String_t::FromUTF16(std::u16string(1, char16_t(0xD800))), String_t("\xEF\xBF\xBD"));
}

TEST(String, ToIntAndNumToStr) {
    EXPECT_EQ(String_t(" 42").ToInt(), 42);
    // Digits are read up to the first other character. No digits at all gives 0, which a caller
    // cannot tell from a real 0.
    EXPECT_EQ(String_t("-7x").ToInt(), -7);
    EXPECT_EQ(String_t("abc").ToInt(), 0);
    EXPECT_EQ(String_t().ToInt(), 0);
    EXPECT_EQ(QxMubStr::NumToStr(-12), String_t("-12"));
    // The largest 32-bit unsigned value would come out as -1 if it passed through a signed int.
    EXPECT_EQ(QxMubStr::NumToStr(4294967295u), String_t("4294967295"));
    EXPECT_STREQ(QxMubStr::MBS_t(String_t("ü")).c_str(), "ü");
}

TEST(CharArray, HoldsBytesIncludingNul) {
    QxMubArray::CharArray_t a("ab");
    a.Append(std::uint8_t(0));
    a.Append("cd", 2);
    EXPECT_EQ(a.Size(), 5u);
    EXPECT_EQ(a.ToStdString(), std::string("ab\0cd", 5));
    // The length comes from the array, not from a search for a terminator, so the NUL in the
    // middle does not cut the string.
    EXPECT_EQ(String_t(a).Length(), 5u);
    EXPECT_LT(QxMubArray::CharArray_t("ab"), a);
    EXPECT_EQ(QxMubArray::CharArray_t(String_t("ab")), QxMubArray::CharArray_t("ab"));
    EXPECT_TRUE(QxMubArray::CharArray_t(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(PlainName, OnlyANameThatCannotLeaveItsDirectory) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"CORE_ID", true},        {"node-1.example", true}, {"..a", true},   {"a b", true},
        {"", false},              {".", false},             {"..", false},   {"a/b", false},
        {"..\\x", false},         {std::string("a\0b", 3), false}, {"a\nb", false}, {"a\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(QxMubStr::IsPlainName(c.name), c.plain) << QxMubStr::EscapeControl(c.name);
}

TEST(TextEscape, ControlCharactersCannotBreakALine) {
    // The backslash is doubled as well, so a real line break and the two characters \n in a text
    // stay distinct after escaping. Bytes of UTF-8 letters pass unchanged.
    EXPECT_EQ(QxMubStr::EscapeControl(std::string("a\nb\rc\td\\e\x01\x7f", 11)), "a\\nb\\rc\\td\\\\e\\x01\\x7f");
    EXPECT_EQ(QxMubStr::EscapeControl(std::string("plain ü")), "plain ü");
}

}  // namespace
