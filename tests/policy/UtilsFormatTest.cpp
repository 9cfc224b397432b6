// Console text formatting: prefixes, hanging indent, word wrap and cuts.

#include <QxConf/Utils.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using QxConf::Utils;
using QxMubStr::String_t;

// Pins down the exact console layout that FormatOutput and FormatStdOutput produce. Most cases go
// through this helper, which converts to and from std::string so that results compare with plain
// literals. A table fixes single layouts, a sweep over indents and widths checks what must hold
// for each of them, and the last tests cover multi-byte text and the prefix per message kind.
std::string Format(const std::string& prefix, const std::string& text, int indent, int width) {
    return Utils::FormatOutput(String_t(prefix), String_t(text), indent, width).Str();
}

// The text without the prefix, the line feeds and the blanks: what the
// wrapping may not lose.
std::string Letters(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\n' && c != ' ') out += c;
    return out;
}

// The table fills this by position, so swapping prefix with text or indent with width would still
// compile.
struct FormatCase {
    const char* what;
    std::string prefix;
    std::string text;
    int indent;
    int width;
    std::string expected;
};

TEST(UtilsFormatOutput, Cases) {
    // A blank counts with the word before it: at width 10, "P: aaa " takes 7 columns and "bbb "
    // would need 4 more, so bbb wraps, while "   bbb ccc" fits exactly.
    const FormatCase cases[] = {
        {"empty text returns the prefix", "LONGPREFIX:", "", 4, 80, "LONGPREFIX:"},
        {"short prefix is padded to the indent", "AB:", "text", 6, 80, "AB:   text"},
        {"prefix as long as the indent ends its line", "ABCD", "text", 4, 80, "ABCD\n    text"},
        {"indent 0 puts every prefix on its own line", "", "text", 0, 80, "\ntext"},
        {"words wrap at blanks with a hanging indent", "P:", "aaa bbb ccc", 3, 10, "P: aaa \n   bbb ccc"},
        {"break characters stay at the end of their piece", "", "a/b", 0, 3, "\na/b"},
        {"a line feed starts an indented line", "P:", "one\ntwo", 3, 80, "P: one\n   two"},
        {"a word longer than the line is cut into indented pieces", "ERR", "abcdefghijklmnopqrst", 2, 12,
         "ERR\n  abcdefghij\n  klmnopqrst"},
        {"an overlong piece starts a new line when less than a tenth is left", "",
         "xxxxxxxxxxxxxxxxxxx abcdefghijklmnopqrstuvwxyz", 0, 21,
         "\nxxxxxxxxxxxxxxxxxxx \nabcdefghijklmnopqrstu\nvwxyz"},
        {"an overlong piece fills the rest of a line with room", "", "xxxxx abcdefghijklmnopqrstuvwxyz", 0, 20,
         "\nxxxxx abcdefghijklmn\nopqrstuvwxyz"},
        {"a narrow line that is exactly full goes on", "", "abcdefghijklm", 0, 5, "\nabcde\nfghij\nklm"},
        {"narrow line after a word", "", "abc defghijk", 2, 6, "  abc \n  defg\n  hijk"},
        {"no room beside the indent wraps nothing", "P:", "one two\nthree", 4, 4, "P:  one two\n    three"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Format(c.prefix, c.text, c.indent, c.width), c.expected);
    }
}

TEST(UtilsFormatOutput, NoCharacterIsLostWhateverTheWidth) {
    const std::string text = "A policy/header|file>name}with]breaks\\and somelongwordswithoutanybreakatall x";
    for (int indent = 0; indent < 6; ++indent)
        for (int width = indent + 1; width < 30; ++width) {
            SCOPED_TRACE(std::to_string(indent) + "/" + std::to_string(width));
            const std::string out = Format("", text, indent, width);
            // Blanks are left out of the comparison because indentation adds some.
            EXPECT_EQ(Letters(out), Letters(text));
            std::size_t start = 0;
            while (start <= out.size()) {
                // The last line has no line feed, so npos is cut to the size; start then passes
                // the size and ends the loop.
                const std::size_t end = std::min(out.find('\n', start), out.size());
                EXPECT_LE(static_cast<int>(end - start), width) << out;
                start = end + 1;
            }
        }
}

TEST(UtilsFormatOutput, MultiByteCharactersAreNotSplit) {
    const std::string text = "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa4\xc3\xb6";  // six umlauts
    // Width counts characters, not bytes: each line holds three characters in six bytes.
    EXPECT_EQ(Format("", text, 0, 3), "\n\xc3\xa4\xc3\xb6\xc3\xbc\n\xc3\x9f\xc3\xa4\xc3\xb6");
}

TEST(UtilsFormatStdOutput, PrefixByKind) {
    EXPECT_EQ(Utils::FormatStdOutput("disk full", 8, 80, Utils::Error).Str(), "ERROR:  disk full");
    // The six columns of "ERROR:" exceed the indent of 4, so the text moves to the next line.
    EXPECT_EQ(Utils::FormatStdOutput("disk full", 4, 80, Utils::Error).Str(), "ERROR:\n    disk full");
    EXPECT_EQ(Utils::FormatStdOutput("x", 10, 80, Utils::Info).Str(), "INFO:     x");
    EXPECT_EQ(Utils::FormatStdOutput("x", 10, 80, Utils::Note).Str(), "NOTE:     x");
    EXPECT_EQ(Utils::FormatStdOutput("x", 10, 80, Utils::Warning).Str(), "WARNING:  x");
    // A value outside the named kinds gives a bullet, set so that the text still starts at the
    // indent.
    EXPECT_EQ(Utils::FormatStdOutput("item", 4, 80, static_cast<Utils::MsgType>(7)).Str(), "  * item");
    EXPECT_EQ(Utils::FormatStdOutput("item", 1, 80, static_cast<Utils::MsgType>(-1)).Str(), "*\n item");
}

}  // namespace
