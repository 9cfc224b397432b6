#pragma once
// The container ids a selection picks in a policy cache, and three text
// utilities the whole policy model shares: the check of names, type names,
// owners and attribute parts, the split of "name=value" at its first "=",
// and the split of a blank-separated id list.
//
// Resolution (GetPolicyIds) walks the cache once, in ascending container id
// order, and lists each matching header once; texts are compared exactly
// (ids and type names are lower-cased where they are stored). A selection by
// policy id (kind 0) gives that id whether it is cached or not.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <vector>

namespace QxConf {

class PolicyContainer;
class PolicyContainerImpl;
class PolicyHeaderImpl;
class Selection;
class SelectionImpl;

class QX_EXPORT SelectionContainer {
public:
    // --- Selection resolution: list of selected container ids -------------
    // An empty list, not initialized.
    SelectionContainer();
    ~SelectionContainer();

    // The ids the selection picks in the container's cache; a second call
    // replaces the list. A failed call leaves the list as it was.
    void Init(const PolicyContainer& container, const Selection& selection);
    // Before Init: QxMubMsg::IllegalStateError_t (68).
    int GetCount() const;
    // Before Init, or an index outside 0 to count - 1:
    // QxMubMsg::IllegalStateError_t (68).
    QxMubStr::String_t GetId(int index) const;

    // The container ids of the cached headers the selection picks, in
    // ascending container id order, without repeats (kind 0: the selected id
    // alone). A kind outside 0 to 9: QxMubMsg::IllegalStateError_t (69).
    static std::vector<QxMubStr::String_t> GetPolicyIds(const PolicyContainerImpl& cache,
                                                        const SelectionImpl& selection);
    // The cached headers themselves, in the same order (kind 0: the header
    // cached under exactly that id, if any); the same error.
    static std::vector<PolicyHeaderImpl*> GetPolicyHeaders(const PolicyContainerImpl& cache,
                                                           const SelectionImpl& selection);
    // Appends to copies (AppendCopy) a copy of each cached header the
    // selection picks, in the same order (kind 0: the header cached under
    // exactly that id, if any); the same error. copies holds no header yet.
    static void CopySelected(const PolicyContainerImpl& cache, const SelectionImpl& selection,
                             PolicyContainerImpl& copies);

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

private:
    std::vector<QxMubStr::String_t> m_ids;
    bool m_initialized = false;
};

}  // namespace QxConf
