/*
 * Splits a command line in one pass over its characters and fills placeholders in the resulting
 * words. Split comes first and ReplaceFirst works on its words, so blanks or quotes in a value are
 * not parsed again.
 */
#include "CommandLine.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <string>

namespace QxConfCluster {

using QxMubStr::String_t;

std::vector<String_t> CommandLine::Split(const String_t& line) {
    std::vector<String_t> words;
    const std::string& text = line.Str();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            // inWord, not the length of word, decides whether there is a word, so runs of blanks
            // add nothing while a quoted empty part still counts.
            if (inWord) words.emplace_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;  // "" is an empty word of its own
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) {
        QxMubMsg::CreateError_t message(String_t("Unterminated quote in command line '%1'."));
        message << line;
        throw QxMubMsg::IllegalArgumentError_t(message);
    }
    if (inWord) words.emplace_back(std::move(word));
    return words;
}

bool CommandLine::ReplaceFirst(std::vector<String_t>& words, const String_t& placeholder, const String_t& value) {
    if (placeholder.IsEmpty()) return false;
    for (String_t& word : words) {
        const std::size_t at = word.Find(placeholder);
        if (at == String_t::npos) continue;
        // With placeholder "%n" and value "a b", the word "--name=%n" becomes "--name=a b", still
        // one word.
        word = word.Mid(0, at) + value + word.Mid(at + placeholder.Length());
        return true;
    }
    return false;
}

}  // namespace QxConfCluster
