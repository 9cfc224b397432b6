/*
 * Cuts a line of output into words at spaces and tabs; a null text comes out as an empty one.
 */
#include "ClusterWords.h"

namespace QxConfCluster::Words {

using QxMubStr::String_t;

std::size_t FindBlank(const String_t& text, std::size_t from) {
    const std::size_t pos = text.Str().find_first_of(" \t", from);
    return pos == std::string::npos ? String_t::npos : pos;
}

String_t First(const String_t& text) {
    const std::size_t blank = FindBlank(text);
    if (blank == String_t::npos) return text.IsNull() ? String_t("") : text;
    return text.Mid(0, blank);
}

String_t Rest(const String_t& text) {
    // Cutting at the blank and trimming takes the whole run of blanks away, so the next First
    // starts on a word. With a leading blank First gives "", so callers trim the line beforehand.
    const std::size_t blank = FindBlank(text);
    return blank == String_t::npos ? String_t("") : Trimmed(text.Mid(blank));
}

String_t Word(const String_t& text, int n) {
    String_t current = text;
    // Past the last word Rest gives "", so a too large n ends in an empty text.
    for (int i = 1; i < n; ++i) current = Rest(current);
    return First(current);
}

String_t Trimmed(const String_t& text) {
    String_t copy = text.IsNull() ? String_t("") : text;
    copy.Trim();
    return copy;
}

}  // namespace QxConfCluster::Words
