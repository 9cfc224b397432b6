#pragma once
// The name lists of the application model: one text that starts with the
// separator and holds each name followed by the separator.

#include <QxMub/String_t.h>

namespace QxConfCluster::NameList {

// True when the list holds the name as one of its entries (a name that
// only ends another entry is not held).
bool Contains(const QxMubStr::String_t& list, const QxMubStr::String_t& separator, const QxMubStr::String_t& name);

// When the list holds a name, sets text to the list with each separator
// replaced by ", ", the first and last by a blank (" a, b "), and answers
// true; else leaves text alone and answers false.
bool Display(const QxMubStr::String_t& list, const QxMubStr::String_t& separator, QxMubStr::String_t& text);

}  // namespace QxConfCluster::NameList
