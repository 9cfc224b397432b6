#pragma once
// The policy cache: policy headers in memory, reachable by container id and
// by name key (policy name, "=", lower-cased type name, e.g. Disk=logfile).
//
// The id map holds one reference on each header and is ordered by container
// id; an index into the cache is a position in that order. The name map
// maps each name key to the id-map entry of the header that has it (a hash
// map: its order is never looked at). Only
// one entry is ever replaced by Add: the one with the same container id, or
// when there is none, the one with the same name key; a name-map entry is
// erased only on behalf of the header it maps to.
//
// The cache has no lock: the node's cache is used under the policy operation
// mutex. Headers are shared: a PolicyHeader obtained from the cache keeps
// its header alive after the cache has released it.
//
// Walking the whole cache: iterate (begin/end, ascending container id), which
// costs one step per entry; GetPolicyHeader(index) walks from the first entry
// at every call.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <iterator>
#include <map>
#include <string_view>
#include <unordered_map>

namespace QxConf {

class PolicyContainerImpl : public QxMubRef::RefCounted_t {
    // The platform's String_t order (a null text first, then by bytes),
    // inlined: the cache's maps compare keys on every lookup.
    struct KeyLess {
        bool operator()(const QxMubStr::String_t& a, const QxMubStr::String_t& b) const {
            if (a.IsNull() != b.IsNull()) return a.IsNull();
            return a.Str() < b.Str();
        }
    };
    struct Entry {
        QxMubRef::RefPtr_t<PolicyHeaderImpl> header;
        // The name key the header was entered under: the one name-map entry
        // this header may own, even when its name changes while cached.
        QxMubStr::String_t nameKey;
        // The type name it was entered under, counted in the type counts.
        QxMubStr::String_t typeName;
    };
    using IdMap = std::map<QxMubStr::String_t, Entry, KeyLess>;
    // Nothing walks the name map in order, so it is hashed. Its keys view the
    // name key of the entry they map to (map nodes never move), so an entry
    // costs the name map no copy of a text.
    using NameMap = std::unordered_map<std::string_view, IdMap::iterator>;
    using TypeCounts = std::unordered_map<QxMubStr::String_t, std::size_t>;

public:
    // Walks the cached headers in ascending container id order.
    class ConstIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PolicyHeaderImpl*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PolicyHeaderImpl*;

        ConstIterator() = default;
        PolicyHeaderImpl* operator*() const { return m_it->second.header.Get(); }
        const QxMubStr::String_t& ContainerId() const { return m_it->first; }
        ConstIterator& operator++() { ++m_it; return *this; }
        ConstIterator operator++(int) { ConstIterator old = *this; ++m_it; return old; }
        friend bool operator==(const ConstIterator& a, const ConstIterator& b) { return a.m_it == b.m_it; }

    private:
        friend class PolicyContainerImpl;
        explicit ConstIterator(IdMap::const_iterator it) : m_it(it) {}
        IdMap::const_iterator m_it;
    };

    PolicyContainerImpl();
    // Releases every header in id order.
    ~PolicyContainerImpl() override;
    PolicyContainerImpl(const PolicyContainerImpl&) = delete;
    PolicyContainerImpl& operator=(const PolicyContainerImpl&) = delete;

    // The name key of a policy: name unchanged, "=", type name lower-cased.
    static QxMubStr::String_t NameKey(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);

    // --- Loading installed header files ------------------------------------------
    // Reads the header files the options choose below the policy directory
    // and adds each header; answers the number added (a replacing header
    // counts). No installed policy at all (kinds 0, 1): 0, warning 59 traced.
    // Unreadable header files are skipped and reported together afterwards
    // as one PolicyFileException (one message 57 each, naming the file); the
    // headers added stay cached. Any other runtime failure:
    // QxMubMsg::RuntimeException_t (58). A kind-2 type name or kind-3 type
    // part that is not a plain name, and a kind-3 name or type part that
    // CheckAttributeParameter refuses: QxMubMsg::IllegalArgumentError_t.
    int CheckPolicy(const PolicyContainer::OptionsImpl& options);
    // Loads the ids of a blank-separated list one after the other (kind 1)
    // and answers the sum; the first failing id ends the call.
    int CheckPolicy(const QxMubStr::String_t& ids);
    // Loads every installed policy.
    int CheckPolicy();

    // --- Changes -----------------------------------------------------------------
    // Takes a reference on the header, allows it to hand out policy data and
    // caches it, replacing the entry with its container id, or else the one
    // with its name key. A null header: QxMubMsg::IllegalArgumentError_t (56).
    void Add(PolicyHeaderImpl* header);
    // Room for count headers in all, so that adding them rehashes nothing.
    void Reserve(std::size_t count) { m_names.reserve(count); }
    // Over an id list (lower-cased, blank-separated), in list order: every
    // id found is changed; the ids not cached are reported together
    // afterwards as one PolicyNotFoundError (60 or 61 each). Only memory
    // changes: the callers rewrite or delete the files.
    void Enable(const QxMubStr::String_t& ids);
    void Disable(const QxMubStr::String_t& ids);
    void Remove(const QxMubStr::String_t& ids);
    // By name and type name: both checked with CheckAttributeParameter
    // (QxMubMsg::IllegalArgumentError_t, 70 or 71); no such policy:
    // PolicyNotFoundError (689).
    void Enable(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);
    void Disable(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);
    void Remove(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName);

    // --- Lookups (the cache's own objects; no reference taken) ------------------------
    int GetCount() const { return static_cast<int>(m_ids.size()); }
    // Whether a header of this type name (as it was cached) is cached: one
    // lookup, whatever the size of the cache.
    bool HoldsType(const QxMubStr::String_t& typeName) const { return m_types.contains(typeName); }
    ConstIterator begin() const { return ConstIterator(m_ids.begin()); }
    ConstIterator end() const { return ConstIterator(m_ids.end()); }
    // Bad index: QxMubMsg::IllegalArgumentError_t (62).
    PolicyHeaderImpl* GetPolicyHeader(int index) const;
    // The id is lower-cased; not cached: PolicyNotFoundError (63).
    PolicyHeaderImpl* GetPolicyHeader(const QxMubStr::String_t& id) const;
    // Texts checked as for Enable; no name key: PolicyNotFoundError (689);
    // its id not cached: PolicyNotFoundError (63).
    PolicyHeaderImpl* GetPolicyHeader(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;
    // The header cached under the (lower-cased) id, or nullptr.
    PolicyHeaderImpl* Find(const QxMubStr::String_t& id) const;
    // The header cached under the name and type name, or nullptr, also for
    // texts that no name key can hold (where GetPolicyHeader raises); never
    // raises or traces.
    PolicyHeaderImpl* FindByName(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;

    // Writes the cached headers to the trace (information level).
    void ShowCache() const;

    // Writes the installed header files of every policy type (empty or null
    // type name) or of one type into one text file: a heading (65), then
    // for each file a line naming it (66), its bytes and a separator. A file
    // that cannot be opened is logged (67) and left out; an output file that
    // cannot be opened: QxMubIo::FileNotFoundException_t (64). No header file
    // at all: NoPoliciesInstalledError, the file holding the heading alone.
    QX_EXPORT static void Dump(const QxMubIo::File_t& file, const QxMubStr::String_t& typeName);

protected:
    void DeleteSelf() override;

private:
    enum class Change { Enable, Disable, Remove };
    void ChangeOne(const QxMubStr::String_t& id, Change change, QxMubMsg::MessageList_t& missing);
    void ChangeIds(const QxMubStr::String_t& ids, Change change);
    void ChangeByName(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName, Change change);
    const QxMubStr::String_t& IdOfName(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;
    // Erases the name-map entry under the entry's name key when it maps to
    // the entry.
    void EraseName(IdMap::iterator entry);
    // Enters an id-map entry under its name key, which nothing holds.
    void EnterName(IdMap::iterator entry);
    // Replaces the entry with the header's id, or else the one with its name
    // key, by the header.
    void Replace(QxMubRef::RefPtr_t<PolicyHeaderImpl> header, QxMubStr::String_t id, QxMubStr::String_t key);
    void CountType(const QxMubStr::String_t& typeName);
    void UncountType(const QxMubStr::String_t& typeName);
    void Erase(IdMap::iterator entry);

    IdMap m_ids;
    NameMap m_names;
    TypeCounts m_types;
};

}  // namespace QxConf
