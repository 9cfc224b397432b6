/*
 * Finds the cached policies a selection asks for and returns them as ids, header pointers or
 * copies. The three functions for this check the kind first, treat a single id apart and send the
 * rest through WalkSelected, except when the whole cache can be copied at once. WalkSelected tries
 * one Matcher on the entries and hands the hits to a callback. An object of the class keeps the
 * ids for access by index, and Init must come before GetCount and GetId. The text helpers at the
 * end check and split the strings that selections are made of.
 */
#include <QxConf/SelectionContainer.h>

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/NumToStr.h>

#include "HandleGuard.h"

namespace QxConf {

using QxMubStr::String_t;

// --- Selection resolution --------------------------------------------------------

SelectionContainer::SelectionContainer() = default;
SelectionContainer::~SelectionContainer() = default;

// The flag is set last: if the resolution throws in a first Init, the object still counts as
// uninitialized, and after an earlier Init it keeps the ids it had.
void SelectionContainer::Init(const PolicyContainer& container, const Selection& selection) {
    m_ids = GetPolicyIds(HandleTarget(container.GetImpl(), "policy container"), selection.GetImpl());
    m_initialized = true;
}

// Raises before Init instead of returning 0, so a caller can tell a missing Init from a selection
// that found nothing.
int SelectionContainer::GetCount() const {
    if (!m_initialized) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(68));
    return static_cast<int>(m_ids.size());
}

// Valid indexes run from 0 to GetCount() - 1. A missing Init and a bad index raise the same error.
// The test for a negative index has to come before the cast to an unsigned type, which would turn
// -1 into a huge number.
String_t SelectionContainer::GetId(int index) const {
    if (!m_initialized || index < 0 || index >= static_cast<int>(m_ids.size()))
        Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(68));
    return m_ids[static_cast<std::size_t>(index)];
}

namespace {

// What one selection asks of a header; built once, then tried on every
// cached header.
class Matcher {
public:
    // Splits the selection's value once, so that Matches has just comparisons left to do for every
    // header. What m_first and m_second mean depends on the kind, and the cases here have to agree
    // with those in Matches. The trace comes last because it prints the split parts.
    explicit Matcher(const SelectionImpl& selection) : m_kind(selection.GetKind()) {
        const String_t& value = selection.Value();
        switch (m_kind) {
            case SelectPolicyName: SplitNameAndType(value, ':', true); break;
            case SelectNameAndTypeName: SplitNameAndType(value, '=', false); break;
            case SelectOwnerAndName:
            case SelectAttributeNameAndValue: SelectionContainer::SplitAttribute(value, m_first, m_second); break;
            default: m_first = value; break;
        }
        TraceEntry();
    }

    // Compares exactly, including case. The default case accepts every header and is meant for a
    // selection of all; SelectPolicyId would end there too, which is why the callers of
    // WalkSelected handle that kind before they get here.
    bool Matches(const PolicyHeaderImpl& header) const {
        switch (m_kind) {
            case SelectPolicyName:
            case SelectNameAndTypeName:
                // An empty type part means that the type does not matter: the plain name "orders"
                // matches the policies of that name whatever their type, while "queue:orders" asks
                // for type "queue" as well.
                return header.GetName() == m_first && (m_second.IsEmpty() || header.GetTypeName() == m_second);
            case SelectPolicyTypeName: return header.GetTypeName() == m_first;
            case SelectCategory:
                for (int i = 0, n = header.GetCategoryCount(); i < n; ++i)
                    if (header.GetCategory(i) == m_first) return true;
                return false;
            case SelectOwner: return header.GetOwner() == m_first;
            case SelectOwnerAndName: return header.GetOwner() == m_first && header.GetName() == m_second;
            case SelectAttributeName:
            case SelectAttributeNameAndValue: return MatchesAttribute(header);
            default: return true;  // all
        }
    }

private:
    // Kind 1 holds "type:name" (type first), kind 9 "name=type" (name
    // first); without the separator the whole value is the name.
    void SplitNameAndType(const String_t& value, char separator, bool typeFirst) {
        // Splits at the first separator, and later ones stay in the second part. With ':' and the
        // type first, "a:b:c" has its separator at 1, so the type is "a" and the name "b:c".
        const std::size_t at = value.Find(separator);
        if (at == String_t::npos) {
            m_first = value;
            m_second = String_t("");
        } else if (typeFirst) {
            m_second = value.Mid(0, at);
            m_first = value.Mid(at + 1);
        } else {
            m_first = value.Mid(0, at);
            m_second = value.Mid(at + 1);
        }
        Trace(GetPolicyTrace(), 25, [&] {
            return " using policy type name: '" + m_second + "':'" + m_first + "'";
        });
    }

    // A name may occur more than once in a header, so a wrong value does not end the search. For
    // "color=red" and a header with color blue and then color red, the first attribute fails on
    // its value and the second one matches.
    bool MatchesAttribute(const PolicyHeaderImpl& header) const {
        const bool byValue = m_kind == SelectAttributeNameAndValue;
        for (int i = 0, n = header.GetAttributesCount(); i < n; ++i) {
            const String_t name = header.GetAttributeName(i);
            const String_t value = header.GetAttributeValue(i);
            Trace(GetPolicyTrace(), 26, [&] {
                return "Using attrnr: '" + QxMubStr::NumToStr(i) + "' with name: '" + name + "' and value: '" +
                       value + "'.";
            });
            if (name == m_first && (!byValue || value == m_second)) return true;
        }
        return false;
    }

    void TraceEntry() const {
        Trace(GetPolicyTrace(), 25, [&]() -> String_t {
            switch (m_kind) {
                case SelectPolicyName: return String_t("'policy name' selected");
                case SelectNameAndTypeName: return String_t("'policy name + policy type' selected");
                case SelectPolicyTypeName: return String_t("'policy type name' selected");
                case SelectCategory: return String_t("'policy category' selected");
                case SelectOwner: return "'policy owner' :'" + m_first + "' selected";
                case SelectOwnerAndName:
                    return "'policy owner' :'" + m_first + "' and name: '" + m_second + "' selected";
                case SelectAttributeName: return String_t("'policy attribute' selected");
                case SelectAttributeNameAndValue: return String_t("'policy attribute' selected");
                default: return String_t("'all' selected");
            }
        });
        if (m_kind == SelectAttributeName)
            Trace(GetPolicyTrace(), 25, [&] { return "get attribute name: '" + m_first + "'"; });
    }

    SelectionKind m_kind;
    // For SelectPolicyName and SelectNameAndTypeName this is the name, whichever part came first
    // in the value.
    String_t m_first;   // name, type name, category, owner or attribute name
    String_t m_second;  // type name, name or attribute value
};

}  // namespace

namespace {

using Reads = PolicyContainerImpl::Reads;

// Calls pick with each cached header of a kind 1 to 9 selection, in
// ascending container id order; picking reads what pickReads says.
template <class Pick>
void WalkSelected(const PolicyContainerImpl& cache, const SelectionImpl& selection, Reads pickReads, Pick pick) {
    const Matcher matcher(selection);
    // Selecting all reads no header.
    const bool all = selection.GetKind() == SelectAll;
    // Matching looks at names, categories or attributes, so it needs the header values whatever
    // the callback reads; a selection of all needs no more than the callback does. Ids by category
    // thus turn Entries into Values, while the ids of the whole cache stay at Entries and take the
    // plain loop below.
    const Reads reads = all ? pickReads : Reads::Values;
    // Asked once: a walk of a large cache would ask at every entry.
    const bool traced = GetPolicyTrace().IsOn(25);
    // Shared by both loops so that they filter, pick and trace alike. The test of all has to come
    // first, since it keeps the iterator from being dereferenced.
    const auto visit = [&](const PolicyContainerImpl::ConstIterator& it) {
        // Not even a list's header is made for a selection of all.
        if (!all && !matcher.Matches(**it)) return;
        pick(it);
        if (traced)
            Trace(GetPolicyTrace(), 25, [&] { return "adding policy container id: '" + it.ContainerId() + "'."; });
    };
    if (reads == Reads::Entries) {
        // Nothing to ask for ahead but the tree itself.
        for (auto it = cache.begin(), end = cache.end(); it != end; ++it) visit(it);
        return;
    }
    for (PolicyContainerImpl::Lookahead walk(cache, reads); !walk.AtEnd(); walk.Step()) visit(walk.Current());
}

// Relies on SelectPolicyId being the lowest kind and SelectNameAndTypeName the highest. A new kind
// beyond these ends needs a change here and in SelectionImpl::SetKind.
void CheckKind(SelectionKind kind) {
    if (kind < SelectPolicyId || kind > SelectNameAndTypeName)
        Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(69));
}

void TraceFound(std::size_t found) {
    Trace(GetPolicyTrace(), 25, [&] { return "Found: '" + QxMubStr::NumToStr(found) + "' policy/policies."; });
}

}  // namespace

// Returns container ids, in ascending order for the kinds that walk the cache. No match gives an
// empty vector, not an error.
std::vector<String_t> SelectionContainer::GetPolicyIds(const PolicyContainerImpl& cache,
                                                       const SelectionImpl& selection) {
    std::vector<String_t> ids;
    const SelectionKind kind = selection.GetKind();
    CheckKind(kind);
    if (kind == SelectPolicyId) {
        // The operations that use the list report an id that is not cached.
        ids.push_back(selection.GetValue());
    } else {
        // The size is known beforehand just for a selection of all; for other kinds the cache
        // count could be far more than what matches.
        if (kind == SelectAll) ids.reserve(static_cast<std::size_t>(cache.GetCount()));
        WalkSelected(cache, selection, Reads::Entries, [&](const PolicyContainerImpl::ConstIterator& it) {
            ids.push_back(it.ContainerId());
        });
    }
    TraceFound(ids.size());
    return ids;
}

// The pointers lead to the cache's own headers, not to copies, so they must not be used after the
// cache has dropped those headers. An id that is not cached gives an empty vector.
std::vector<PolicyHeaderImpl*> SelectionContainer::GetPolicyHeaders(const PolicyContainerImpl& cache,
                                                                    const SelectionImpl& selection) {
    std::vector<PolicyHeaderImpl*> headers;
    const SelectionKind kind = selection.GetKind();
    CheckKind(kind);
    if (kind == SelectPolicyId) {
        // Cached ids are lower-cased: an id that is not stays unmatched.
        const String_t id = selection.GetValue();
        PolicyHeaderImpl* header = cache.Find(id);
        if (header != nullptr && header->GetContainerId() == id) headers.push_back(header);
    } else {
        if (kind == SelectAll) headers.reserve(static_cast<std::size_t>(cache.GetCount()));
        WalkSelected(cache, selection, Reads::Entries,
                     [&](const PolicyContainerImpl::ConstIterator& it) { headers.push_back(*it); });
    }
    TraceFound(headers.size());
    return headers;
}

// Expects copies to be empty at the start, because the path that copies the whole cache at once
// takes the number found from the total in copies. In the condition for that path AppendAllCopies
// has to stand last: it does the copying, and must not run when a trace line per entry is wanted.
// If it returns false, the entries are walked one by one.
void SelectionContainer::CopySelected(const PolicyContainerImpl& cache, const SelectionImpl& selection,
                                      PolicyContainerImpl& copies) {
    std::size_t found = 0;
    const SelectionKind kind = selection.GetKind();
    CheckKind(kind);
    if (kind == SelectPolicyId) {
        // Cached ids are lower-cased: an id that is not stays unmatched.
        const auto it = cache.Locate(selection.GetValue());
        // An id that is not cached leaves copies as it was and is traced as 0 found.
        if (it != cache.end()) {
            copies.AppendCopy(it);
            ++found;
        }
    } else if (kind == SelectAll && !GetPolicyTrace().IsOn(25) && copies.AppendAllCopies(cache)) {
        // Without a trace line per entry, the whole cache is copied at once.
        found = static_cast<std::size_t>(copies.GetCount());
    } else {
        // Reached for a selection of all when level 25 is traced or the copy at once was declined.
        if (kind == SelectAll) copies.ReserveCopies(cache, static_cast<std::size_t>(cache.GetCount()));
        // A list borrows the header objects' values: it reads the objects only.
        WalkSelected(cache, selection, Reads::Headers, [&](const PolicyContainerImpl::ConstIterator& it) {
            copies.AppendCopy(it);
            ++found;
        });
    }
    TraceFound(found);
}

// --- Text utilities ------------------------------------------------------------

void SelectionContainer::CheckAttributeParameter(const String_t& text) {
    // Trimming works on a copy and serves the test for blank text alone. Blanks around an accepted
    // text are kept by the caller.
    String_t trimmed(text);
    trimmed.Trim();
    if (text.IsNull() || trimmed.IsEmpty())
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(70), 12);
    // Two-part selections are stored as "first=second" and split at the first '=', so a part must
    // not contain one. Owner "a=b" with name "c" would be stored as "a=b=c" and come back as owner
    // "a" and name "b=c".
    if (text.Find('=') != String_t::npos)
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(71) << text << "=", 12);
}

// Splits at the first '=': "color=red=dark" has it at 5 and gives "color" and "red=dark". Without
// one the value becomes Null, which keeps "color" apart from "color=", whose value is empty. The
// argument name must not be the same object as text, because it is assigned before the value is
// cut out of text.
void SelectionContainer::SplitAttribute(const String_t& text, String_t& name, String_t& value) {
    const std::size_t eq = text.Find('=');
    if (eq == String_t::npos) {
        name = text;
        value = String_t::Null();
    } else {
        name = text.Mid(0, eq);
        value = text.Mid(eq + 1);
    }
    Trace(GetPolicyTrace(), 9, [&] {
        return "get attribute name: '" + name + "' and value: '" + value + "'.";
    });
}

// Splits at blanks and treats a run of them as one separator. From "  a  b " the first trim leaves
// "a  b"; the blank at 1 gives the word "a", the rest is trimmed to "b", and that is the last
// word. Empty or blank text gives an empty vector. A tab between two words does not separate them.
std::vector<String_t> SelectionContainer::GetVectorFromString(const String_t& text) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Starting GetVectorFromString", __FILE__, __LINE__);
    std::vector<String_t> words;
    String_t rest(text);
    rest.Trim();
    while (!rest.IsEmpty()) {
        const std::size_t blank = rest.Find(' ');
        const String_t word = blank == String_t::npos ? rest : rest.Mid(0, blank);
        words.push_back(word);
        Trace(GetPolicyTrace(), 25, [&] { return "found string : '" + word + "'"; });
        if (blank == String_t::npos) break;
        // The rest still starts with the blank that was found. Trimming it removes the whole run,
        // so the next search cannot find a blank at 0 and no empty word is added.
        rest = rest.Mid(blank);
        rest.Trim();
    }
    return words;
}

}  // namespace QxConf
