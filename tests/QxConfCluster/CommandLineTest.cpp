// Configured start and stop command lines as argument vectors.

#include "QxConfCluster/CommandLine.h"

#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QxConfCluster::CommandLine;
using QxMubStr::String_t;
using Words = std::vector<std::string>;

// Turns the words into std::string, so a failed comparison prints readable text. An exception from
// the tested Split passes straight through.
Words Split(const std::string& line) {
    Words words;
    for (const String_t& w : CommandLine::Split(String_t(line))) words.push_back(w.Str());
    return words;
}

// Quotes may open or close inside a word: --name="a b"c joins into the single word --name=a bc. An
// empty pair of quotes still makes a word, so "" '' adds two empty ones, whereas an empty line
// gives no words.
TEST(CommandLineTest, SplitsAtBlanksAndKeepsQuotedPartsWhole) {
    const struct {
        std::string line;
        Words words;
    } cases[] = {
        {"/opt/app/ctl start", {"/opt/app/ctl", "start"}},
        {"  a \t b  ", {"a", "b"}},
        {"", {}},
        {"ctl \"my instance\" 'x y'", {"ctl", "my instance", "x y"}},
        {"ctl --name=\"a b\"c", {"ctl", "--name=a bc"}},
        {"ctl \"\" ''", {"ctl", "", ""}},
        {"ctl \"it's\"", {"ctl", "it's"}},
        // Nothing a command interpreter would act on is special here.
        {"ctl $HOME; rm -rf / | tee `x` > out", {"ctl", "$HOME;", "rm", "-rf", "/", "|", "tee", "`x`", ">", "out"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.line), c.words) << c.line;
}

TEST(CommandLineTest, AnUnterminatedQuoteIsRefused) {
    EXPECT_THROW(CommandLine::Split(String_t("ctl \"start")), QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(CommandLine::Split(String_t("ctl 'start")), QxMubMsg::IllegalArgumentError_t);
}

// Replacing comes after splitting, so the blank and semicolon in the value cannot cut it into more
// words and the count stays 3.
TEST(CommandLineTest, OnlyTheFirstPlaceholderIsReplacedAndTheValueStaysOneWord) {
    std::vector<String_t> words = CommandLine::Split(String_t("ctl -i=$instanceName $instanceName"));
    // The placeholder is also found inside a longer word, here behind "-i=".
    EXPECT_TRUE(CommandLine::ReplaceFirst(words, String_t("$instanceName"), String_t("a b; c")));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1], "-i=a b; c");
    EXPECT_EQ(words[2], "$instanceName");

    std::vector<String_t> none = CommandLine::Split(String_t("ctl start"));
    // Without a placeholder the result is false and the words stay unchanged.
    EXPECT_FALSE(CommandLine::ReplaceFirst(none, String_t("$instanceName"), String_t("x")));
    EXPECT_EQ(none[1], "start");
}

}  // namespace
