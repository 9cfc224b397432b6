#pragma once
// The policy cache: policy headers in memory, reachable by container id and
// by name key (policy name, "=", lower-cased type name, e.g. Disk=logfile).
// A list made from the cache (AppendCopy) borrows the cached headers' values
// and makes a header of its own only for an entry that is accessed; what it
// shows is the cache as it was when the list was made, whatever changes
// the cache or its headers later.
//
// The id set holds one reference on each header it has (a list's entry
// has none until it is first accessed, see AppendCopy) and is ordered by
// container id; an index into the cache is a position in that order. The
// name map maps each name key to the id-set entry of the header that has it
// (a hash map: its order is never looked at). Only one entry is ever replaced by Add: the one with the same container id, or
// when there is none, the one with the same name key; a name-map entry is
// erased only on behalf of the header it maps to.
//
// The cache has no lock: the node's cache is used under the policy operation
// mutex. Lookups alone may run on several threads at once (a list's copies
// are entered in the name map by the first lookup that needs it, under a
// lock of the container's own; so is a list's header made at its first
// access). Headers are shared: a PolicyHeader obtained from the cache keeps
// its header alive after the cache has released it.
//
// Walking the whole cache: iterate (begin/end, ascending container id), which
// costs one step per entry. GetPolicyHeader(index) looks the index up in an
// array of the entries in id order, made by the first walk or index lookup
// after a change of the id set, so a walk by index costs the same.
//
// A list as AppendCopy makes it is flat: one array of small entries in id
// order (lent values or a header of its own) and one block of their keys
// and texts, no id set, no pool. Lookups by index are positions and by id a
// binary search in it; the name map and type counts of a flat list wait for
// the first lookup that needs them. The first change (or Add) turns a flat
// list into the id set and maps above, so a list that is only walked and
// looked up never pays for a tree. A list of the whole cache
// (AppendAllCopies) shares the block of a template the cache keeps (made
// again after a change of the id set), and copies the values its headers
// lend as the list before it read them, while the lender counts no change.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyHeaderLender.h>

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace QxConf {

class PolicyContainerImpl : public QxMubRef::RefCounted_t {
    // A text as the maps compare it: its bytes, and whether it is null.
    struct Key {
        std::string_view text;
        bool null;
        QxMubStr::String_t ToString() const {
            return null ? QxMubStr::String_t() : QxMubStr::String_t(text.data(), text.size());
        }
    };
    static Key KeyOf(const QxMubStr::String_t& text) { return {text.Str(), text.IsNull()}; }

    // One cached header and the texts it was entered under, in one buffer
    // from the container's pool: its container id, then its name key, whose
    // tail is its type name. The name key is the one name-map entry this
    // header may own, even when its name changes while cached; the type
    // name the one it is counted under.
    //
    // A list's entry may instead hold the values a cached header lent it
    // (under the list's lease): the header of its own that shares them is
    // made at the first access, by whichever thread comes first.
    class Entry {
    public:
        // texts: id, name key; lengths of the id and of the type name.
        Entry(QxMubRef::RefPtr_t<PolicyHeaderImpl> held, std::pmr::string texts, std::size_t idLength, bool idNull,
              std::size_t typeLength, bool typeNull)
            : m_header(Keep(held)), m_texts(std::move(texts)), m_idLength(static_cast<std::uint32_t>(idLength)),
              m_typeLength(static_cast<std::uint32_t>(typeLength)), m_idNull(idNull), m_typeNull(typeNull) {}
        // A list's entry: its lent values, its header if made (whose
        // reference the entry takes over) and its texts.
        Entry(const PolicyHeaderImpl::Lent* lent, PolicyHeaderImpl* adopted, std::pmr::string texts,
              std::size_t idLength, bool idNull, std::size_t typeLength, bool typeNull)
            : m_header(adopted), m_lent(lent), m_texts(std::move(texts)),
              m_idLength(static_cast<std::uint32_t>(idLength)), m_typeLength(static_cast<std::uint32_t>(typeLength)),
              m_idNull(idNull), m_typeNull(typeNull) {}
        ~Entry() { ReleaseHeader(); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        Key Id() const { return {std::string_view(m_texts).substr(0, m_idLength), m_idNull}; }
        std::string_view NameKey() const { return std::string_view(m_texts).substr(m_idLength); }
        Key TypeName() const { return {std::string_view(m_texts).substr(m_texts.size() - m_typeLength), m_typeNull}; }
        const char* Texts() const { return m_texts.data(); }

        // The header (made first from lent values). Const: the id set's
        // elements are const, and the header is no part of their order.
        PolicyHeaderImpl* Header() const {
            PolicyHeaderImpl* made = m_header.load(std::memory_order_acquire);
            return made ? made : MakeHeader();
        }
        // The header if there is one yet, or nullptr.
        PolicyHeaderImpl* MadeHeader() const { return m_header.load(std::memory_order_acquire); }
        std::uint32_t IdLength() const { return m_idLength; }
        std::uint32_t TypeLength() const { return m_typeLength; }
        bool IdNull() const { return m_idNull; }
        bool TypeNull() const { return m_typeNull; }
        std::size_t TextLength() const { return m_texts.size(); }
        void ReleaseHeader() const {
            if (PolicyHeaderImpl* made = m_header.exchange(nullptr, std::memory_order_acq_rel)) made->Release();
        }

    private:
        static PolicyHeaderImpl* Keep(const QxMubRef::RefPtr_t<PolicyHeaderImpl>& held) {
            held->AddRef();
            return held.Get();
        }
        QX_EXPORT PolicyHeaderImpl* MakeHeader() const;

        // Owns one reference.
        mutable std::atomic<PolicyHeaderImpl*> m_header{nullptr};
        const PolicyHeaderImpl::Lent* m_lent = nullptr;
        std::pmr::string m_texts;
        std::uint32_t m_idLength;
        std::uint32_t m_typeLength;
        bool m_idNull;
        bool m_typeNull;
    };
    // The platform's String_t order (a null text first, then by bytes),
    // inlined: the cache's maps compare keys on every lookup.
    struct KeyLess {
        using is_transparent = void;
        static Key Of(const Entry& entry) { return entry.Id(); }
        static Key Of(const Key& key) { return key; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const Key x = Of(a);
            const Key y = Of(b);
            if (x.null != y.null) return x.null;
            return x.text < y.text;
        }
    };
    // Entries, their texts and both maps' nodes come from the container's
    // own pool: a list of copies is made and released without a call to
    // the heap per text or node, and a large cache stays in fewer pages.
    using IdSet = std::set<Entry, KeyLess, std::pmr::polymorphic_allocator<Entry>>;
    // Nothing walks the name map in order, so it is hashed. Its keys view the
    // name key of the entry they map to (set nodes never move).
    using NameMap = std::unordered_map<std::string_view, IdSet::const_iterator, std::hash<std::string_view>,
                                       std::equal_to<std::string_view>,
                                       std::pmr::polymorphic_allocator<std::pair<const std::string_view, IdSet::const_iterator>>>;
    using TypeCounts = std::unordered_map<QxMubStr::String_t, std::size_t>;

    // One entry of a flat list: the values a cached header lent it, or the
    // header of its own (made at the first access, or at once for a header
    // that cannot lend). Plain data, so that the array grows by copying
    // bytes; the header pointer is read and set through std::atomic_ref.
    struct FlatEntry {
        PolicyHeaderImpl* header;  // owns one reference, or nullptr
        const PolicyHeaderImpl::Lent* lent;
    };
    // Where the texts of the flat entry at the same position lie in the
    // text block: id, then name key, whose tail is the type name.
    struct FlatKey {
        std::size_t textsAt;
        std::uint32_t idLength;
        std::uint32_t keyLength;
        std::uint32_t typeLength;
        bool idNull;
        bool typeNull;
    };
    // A flat list's keys and texts: written while the list is made, read
    // only after that, and shared by every list made from one template.
    struct FlatKeys {
        std::vector<FlatKey> keys;
        std::string texts;
    };
    // The array's elements are written only while the list is made; after
    // that only the header pointer changes, once, through this reference.
    static std::atomic_ref<PolicyHeaderImpl*> HeaderOf(const FlatEntry& entry) {
        return std::atomic_ref<PolicyHeaderImpl*>(const_cast<FlatEntry&>(entry).header);
    }
    using FlatNames = std::unordered_map<std::string_view, std::size_t>;
    // The entry array of the last flat list of a container released, for
    // the next one: a list of a large cache is more than the heap hands out
    // of its free memory, and memory fresh from the system costs a page
    // fault every 4 KiB.
    class ListMemory;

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
        PolicyHeaderImpl* operator*() const { return m_flat ? m_list->FlatHeader(*m_flat) : m_it->Header(); }
        // The id the header was entered under.
        QxMubStr::String_t ContainerId() const { return Id().ToString(); }
        ConstIterator& operator++() {
            if (m_flat) ++m_flat; else ++m_it;
            return *this;
        }
        ConstIterator operator++(int) { ConstIterator old = *this; ++*this; return old; }
        friend bool operator==(const ConstIterator& a, const ConstIterator& b) {
            return a.m_flat == b.m_flat && (a.m_flat || a.m_it == b.m_it);
        }

    private:
        friend class PolicyContainerImpl;
        explicit ConstIterator(IdSet::const_iterator it) : m_it(it) {}
        ConstIterator(const FlatEntry* flat, const PolicyContainerImpl* list) : m_flat(flat), m_list(list) {}
        Key Id() const { return m_flat ? m_list->FlatId(*m_flat) : m_it->Id(); }
        std::string_view NameKey() const { return m_flat ? m_list->FlatNameKey(*m_flat) : m_it->NameKey(); }
        Key TypeName() const { return m_flat ? m_list->FlatTypeName(*m_flat) : m_it->TypeName(); }
        const char* Texts() const { return m_flat ? m_list->FlatTexts(*m_flat) : m_it->Texts(); }
        PolicyHeaderImpl* MadeHeader() const {
            return m_flat ? HeaderOf(*m_flat).load(std::memory_order_acquire) : m_it->MadeHeader();
        }
        IdSet::const_iterator m_it;
        // A flat list's entry, and the list; nullptr for the id set's.
        const FlatEntry* m_flat = nullptr;
        const PolicyContainerImpl* m_list = nullptr;
    };

    // What a walk reads of each entry besides its texts: nothing, the header
    // object (a list lending its values), or its values as well.
    enum class Reads { Entries, Headers, Values };

    // Walks the whole container in id order and asks the processor ahead
    // for what each step touches: the entry 3 * kAhead entries ahead, its
    // texts and (for a walk that reads the headers) its header object
    // 2 * kAhead ahead, and for one that reads their values those kAhead
    // ahead. It walks the container's order (Order), not the tree: a walk
    // down the tree waits on each node before it learns the next one's
    // address, which over a cache too large for the processor's caches is
    // a wait on memory at every entry.
    // A flat list is walked in its array, which the processor fetches ahead
    // by itself.
    class Lookahead {
    public:
        Lookahead(const PolicyContainerImpl& container, Reads reads);
        bool AtEnd() const { return m_step == m_size; }
        // The entry the walk is at.
        ConstIterator Current() const {
            return m_order ? ConstIterator((*m_order)[m_step])
                           : ConstIterator(&m_container.m_flat[m_step], &m_container);
        }
        void Step();

    private:
        static constexpr std::size_t kAhead = 16;
        // Asks for what the walk reads at position at.
        void Ask(std::size_t at) const;

        const PolicyContainerImpl& m_container;
        // The id set's order, or nullptr for a flat list.
        const std::vector<IdSet::const_iterator>* m_order;
        std::size_t m_size;
        std::size_t m_step = 0;
        Reads m_reads;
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
    // Room for count copies of source's entries, appended to an empty
    // container (a list of the whole of source), in memory that source's
    // lists released before, if there is enough, which this one gives back
    // to source's when it goes.
    void ReserveCopies(const PolicyContainerImpl& source, std::size_t count);
    // The bytes of the texts the entries were entered under, in all.
    std::size_t TextBytes() const { return Flat() ? m_flatKeys->texts.size() : m_textBytes; }
    // Appends a copy of every entry of source, as AppendCopy does one after
    // the other, to an empty container; false, nothing done, where that is
    // not possible (this container not empty, source a list of its own
    // entries' making). It copies source's texts as one block and reads of
    // each entry only its header object.
    bool AppendAllCopies(const PolicyContainerImpl& source);
    // Caches a copy of the header from points at (in another container),
    // under the texts from's entry was entered under, as Add does with a
    // copy; the copy may hand out policy data. For a list of the headers of
    // another container, taken in its order: the entry must come after
    // every id cached here, and no name key may be taken twice, which holds
    // for entries taken from one container in ascending order. The texts are
    // not read from the header again, and no entry is looked for first; the
    // copy's name-map entry and type count wait for the first lookup or
    // change that needs them (a list is mostly walked, never looked up by
    // name). Where the header can lend its values (see PolicyHeaderLender),
    // the copy is made only at the first access to the entry: making and
    // releasing a list then touches no cached header's values. The first
    // header lent takes this container's lease on its lender; a header of
    // another lender is copied at once.
    void AppendCopy(const ConstIterator& from);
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
    int GetCount() const { return static_cast<int>(Flat() ? m_flat.size() : m_ids.size()); }
    // Whether a header of this type name (as it was cached) is cached: one
    // lookup, whatever the size of the cache.
    bool HoldsType(const QxMubStr::String_t& typeName) const;
    ConstIterator begin() const { return Flat() ? ConstIterator(m_flat.data(), this) : ConstIterator(m_ids.begin()); }
    ConstIterator end() const {
        return Flat() ? ConstIterator(m_flat.data() + m_flat.size(), this) : ConstIterator(m_ids.end());
    }
    // Bad index: QxMubMsg::IllegalArgumentError_t (62).
    PolicyHeaderImpl* GetPolicyHeader(int index) const;
    // The id is lower-cased; not cached: PolicyNotFoundError (63).
    PolicyHeaderImpl* GetPolicyHeader(const QxMubStr::String_t& id) const;
    // Texts checked as for Enable; no name key: PolicyNotFoundError (689);
    // its id not cached: PolicyNotFoundError (63).
    PolicyHeaderImpl* GetPolicyHeader(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;
    // The header cached under the (lower-cased) id, or nullptr.
    PolicyHeaderImpl* Find(const QxMubStr::String_t& id) const;
    // The entry cached under exactly this id, or end().
    ConstIterator Locate(const QxMubStr::String_t& id) const;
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
    ConstIterator EntryOfName(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;
    // The entry under the name key (after IndexNames), or end().
    ConstIterator Named(std::string_view key) const;
    // Enters what a lookup by name or type needs: a flat list's name map and
    // type counts, or the entries AppendCopy left out of the id set's.
    void IndexNames() const { Flat() ? IndexFlat() : IndexAppended(); }
    // Erases the name-map entry under the entry's name key when it maps to
    // the entry.
    void EraseName(IdSet::const_iterator entry);
    // Enters an entry under its name key, which nothing holds.
    void EnterName(IdSet::const_iterator entry);
    // Replaces the entry with the header's id, or else the one with its name
    // key, by the header (texts as for Entry).
    void Replace(QxMubRef::RefPtr_t<PolicyHeaderImpl> header, std::pmr::string texts, std::size_t idLength,
                 bool idNull, const QxMubStr::String_t& typeName);
    void CountType(Key typeName) const;
    void UncountType(Key typeName);
    void Erase(IdSet::const_iterator entry);
    // Enters the entries AppendCopy left without a name-map entry and type
    // count; safe while other threads read the container too.
    QX_EXPORT void IndexAppended() const;
    // The entries in id order, made by the first walk or index lookup after
    // a change of the id set; safe while other threads read the container too.
    const std::vector<IdSet::const_iterator>& Order() const;

    // --- A flat list ---
    bool Flat() const { return !m_flat.empty(); }
    void AppendFlat(const ConstIterator& from, const PolicyHeaderImpl& header, bool lent);
    // The entry for the header: its lent values, or a copy of its own.
    void PushFlat(const PolicyHeaderImpl& header, bool lent);
    // Takes a lease of the lender's values, for the list's lifetime.
    void TakeLeaseOf(PolicyHeaderLender& lender);
    // Takes the lease of the header's lender if the list has none yet;
    // whether the header lends under the list's lease.
    bool Borrows(const PolicyHeaderImpl& header);
    const FlatKey& FlatKeyOf(const FlatEntry& entry) const {
        return m_flatKeys->keys[static_cast<std::size_t>(&entry - m_flat.data())];
    }
    Key FlatId(const FlatEntry& entry) const {
        const FlatKey& key = FlatKeyOf(entry);
        return {std::string_view(FlatTexts(entry), key.idLength), key.idNull};
    }
    std::string_view FlatNameKey(const FlatEntry& entry) const {
        const FlatKey& key = FlatKeyOf(entry);
        return {FlatTexts(entry) + key.idLength, key.keyLength};
    }
    Key FlatTypeName(const FlatEntry& entry) const {
        const FlatKey& key = FlatKeyOf(entry);
        return {std::string_view(FlatTexts(entry) + key.idLength + key.keyLength - key.typeLength, key.typeLength),
                key.typeNull};
    }
    const char* FlatTexts(const FlatEntry& entry) const {
        return m_flatKeys->texts.data() + FlatKeyOf(entry).textsAt;
    }
    // The keys to append to: a list's own.
    FlatKeys& OwnKeys();
    // The entry's header, made first from its lent values by whichever
    // thread comes first.
    QX_EXPORT PolicyHeaderImpl* FlatHeader(const FlatEntry& entry) const;
    // The entry of the id, or nullptr.
    const FlatEntry* FlatFind(Key id) const;
    // Enters a flat list's entries in its name map and type counts; safe
    // while other threads read the list too.
    QX_EXPORT void IndexFlat() const;
    // Turns a flat list into the id set, before a change.
    void Unflatten();
    // Releases a flat list's headers.
    void ReleaseFlat();
    // Leaves the flat list's arrays for the next list.
    void GiveBackFlat();

    // The container's pool. Once the container is being destroyed, nothing
    // is given back block by block: the pool frees its chunks whole.
    class Pool : public std::pmr::unsynchronized_pool_resource {
    public:
        void Release() { m_releasing = true; }

    private:
        void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
            if (!m_releasing) unsynchronized_pool_resource::do_deallocate(block, bytes, alignment);
        }
        bool m_releasing = false;
    };

    // Lent values outlive the entries that hold them.
    PolicyHeaderLender::Lease m_lease;
    QxMubRef::RefPtr_t<PolicyHeaderLender> m_leaseFrom;
    // The headers this container caches lend their values under it.
    QxMubRef::RefPtr_t<PolicyHeaderLender> m_lender;
    // Declared after the lease: it outlives the maps whose nodes it holds.
    Pool m_pool;
    IdSet m_ids;
    // Mutable: entries appended by AppendCopy are entered by the first
    // lookup that needs them, under m_indexMutex.
    mutable NameMap m_names;
    mutable TypeCounts m_types;
    // Whether entries from m_firstAppended on wait for IndexAppended.
    mutable std::atomic<bool> m_appended{false};
    IdSet::const_iterator m_firstAppended;
    mutable std::mutex m_indexMutex;
    // Every change of the id set forgets the order.
    void ForgetOrder() {
        m_orderKnown.store(false, std::memory_order_relaxed);
        m_templateKnown.store(false, std::memory_order_relaxed);
    }
    // Made under m_indexMutex.
    mutable std::vector<IdSet::const_iterator> m_order;
    mutable std::atomic<bool> m_orderKnown{false};
    // The id set's texts, in bytes.
    std::size_t m_textBytes = 0;
    // What a list of the whole container starts from: the id set's headers
    // in id order (viewed, not held) and their keys, which the lists share;
    // made by the first such list after a change of the id set, under
    // m_indexMutex. Empty where an entry has no header made yet.
    struct ListTemplate {
        std::vector<PolicyHeaderImpl*> headers;
        std::shared_ptr<FlatKeys> keys;
        // What the headers lent when the lender's change count was lentAt,
        // if every one lent under this container's lender (else empty).
        std::vector<FlatEntry> lent;
        std::uint64_t lentAt = 0;
        bool lentKnown = false;
    };
    const ListTemplate& Template() const;
    // Copies what the template's headers lend into entries, read from the
    // headers again only after a change of the lender's count; false where
    // a header cannot lend under this container's lender.
    bool LendAll(std::vector<FlatEntry>& entries) const;
    mutable ListTemplate m_template;
    mutable std::atomic<bool> m_templateKnown{false};

    // A flat list (empty otherwise), and its keys (shared with a template
    // when m_keysShared).
    std::vector<FlatEntry> m_flat;
    std::shared_ptr<FlatKeys> m_flatKeys;
    bool m_keysShared = false;
    // Headers made for flat entries so far: with none, releasing the list
    // walks nothing.
    mutable std::atomic<std::size_t> m_flatMade{0};
    // Made under m_indexMutex, like the counts of m_types.
    mutable FlatNames m_flatNames;
    mutable std::atomic<bool> m_flatIndexed{false};
    // Where this container's lists leave their memory (made under
    // m_indexMutex by the first list), and where this list leaves its own.
    mutable std::shared_ptr<ListMemory> m_listMemory;
    std::shared_ptr<ListMemory> m_givesBack;
};

}  // namespace QxConf
