#pragma once
// How the adapters step through the words of a product's output line. A
// blank is a space or a tab; trimming removes white space at both ends.
//   First("rg1  up   node1")  -> "rg1"
//   Rest("rg1  up   node1")   -> "up   node1"
//   Word("rg1  up   node1", 3) -> "node1"

#include <QxMub/String_t.h>

#include <cstddef>

namespace QxConfCluster::Words {

// Position of the first blank at or after from; String_t::npos when none.
std::size_t FindBlank(const QxMubStr::String_t& text, std::size_t from = 0);

// The text up to its first blank (the whole text when it has none).
QxMubStr::String_t First(const QxMubStr::String_t& text);

// The text from its first blank on, trimmed; empty when it has no blank.
QxMubStr::String_t Rest(const QxMubStr::String_t& text);

// Word n (1 = First) of the text: First after n - 1 steps of Rest.
QxMubStr::String_t Word(const QxMubStr::String_t& text, int n);

// A trimmed copy; never null.
QxMubStr::String_t Trimmed(const QxMubStr::String_t& text);
// Empty or white space only: a line of output that is no record.
inline bool IsBlank(const QxMubStr::String_t& line) { return Trimmed(line).IsEmpty(); }

// Whether the text holds what, exactly.
inline bool Contains(const QxMubStr::String_t& text, const char* what) {
    return text.Find(QxMubStr::String_t(what)) != QxMubStr::String_t::npos;
}

}  // namespace QxConfCluster::Words
