#pragma once
// The container ids a selection picks in a policy cache, and three text
// utilities the whole policy model shares: the check of names, type names,
// owners and attribute parts, the split of "name=value" at its first "=",
// and the split of a blank-separated id list.

#include <QxMub/String_t.h>

#include <vector>

namespace QxConf {

class SelectionContainer {
public:
    // --- Selection resolution: list of selected container ids -------------
    // (constructor, Init, GetCount, GetId and the static GetPolicyIds join
    // here together with the members they need.)

    // --- Text utilities ------------------------------------------------------

    // Refuses a text that is null, empty or blank (catalog 70) or that
    // contains "=" (catalog 71) with QxMubMsg::IllegalArgumentError_t.
    // Surrounding blanks are neither refused nor removed.
    static void CheckAttributeParameter(const QxMubStr::String_t& text);

    // name := the text before the first "=", value := the text after it
    // (further "=" included); nothing is trimmed. Without any "=" the name
    // is the whole text and the value is null, so that "a" and "a=" stay
    // apart.
    static void SplitAttribute(const QxMubStr::String_t& text, QxMubStr::String_t& name,
                               QxMubStr::String_t& value);

    // The words of a text separated by blanks (" " only; other white space
    // is part of a word), in order: runs of blanks count as one separator,
    // no word is empty, repeated words stay.
    static std::vector<QxMubStr::String_t> GetVectorFromString(const QxMubStr::String_t& text);
};

}  // namespace QxConf
