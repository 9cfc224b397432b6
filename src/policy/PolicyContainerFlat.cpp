// The flat form of a list made by AppendCopy: what it costs per entry is a
// small array element written in order; the entries' texts are one block,
// shared by the lists of a whole cache. Making and releasing a list of a
// large cache writes no tree node, allocates nothing per entry and walks
// nothing at the end.

#include <QxConf/PolicyContainerImpl.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/NumToStr.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace QxConf {

namespace {

std::uint32_t Length(std::size_t length) {
    // Flat keys store lengths in 32 bits: 4294967295 still passes, while 4294967296 throws instead
    // of being cut to 0.
    if (length > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("policy text too long");
    return static_cast<std::uint32_t>(length);
}

}  // namespace

// One spare entry array, passed from a released list to the next one made. Source and lists share
// its ownership, so it outlives whichever goes first, and lists on different threads may use it.
class PolicyContainerImpl::ListMemory {
public:
    // Hands the kept array over when it holds count entries.
    void Take(std::vector<FlatEntry>& entries, std::size_t count) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The caller's old array stays here in exchange. With room for 100 kept, a request for 80
        // gets it, and one for 120 leaves the caller to allocate.
        if (m_entries.capacity() >= count) entries.swap(m_entries);
    }
    // Keeps the array, unless the one kept already is as large.
    void Give(std::vector<FlatEntry>& entries) {
        entries.clear();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.capacity() < entries.capacity()) entries.swap(m_entries);
    }

private:
    std::mutex m_mutex;
    std::vector<FlatEntry> m_entries;
};

void PolicyContainerImpl::ReserveCopies(const PolicyContainerImpl& source, std::size_t count) {
    if (!m_ids.empty() || !m_flat.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(source.m_indexMutex);
        if (!source.m_listMemory) source.m_listMemory = std::make_shared<ListMemory>();
        m_givesBack = source.m_listMemory;
    }
    m_givesBack->Take(m_flat, count);
    m_flat.reserve(count);
    if (m_keysShared) return;
    FlatKeys& keys = OwnKeys();
    keys.keys.reserve(count);
    keys.texts.reserve(source.TextBytes());
}

// Gives keys this list may write to: new ones if it has none, a private copy if they are still
// shared. Writing to shared keys would change the other lists made from the same template.
PolicyContainerImpl::FlatKeys& PolicyContainerImpl::OwnKeys() {
    if (!m_flatKeys) {
        m_flatKeys = std::make_shared<FlatKeys>();
    } else if (m_keysShared) {
        m_flatKeys = std::make_shared<FlatKeys>(*m_flatKeys);
        m_keysShared = false;
    }
    return *m_flatKeys;
}

// Builds the headers and keys of the id set once, for lists to copy whole. The flag is checked
// again under the lock because another thread may have finished first; the release store publishes
// the filled vectors.
const PolicyContainerImpl::ListTemplate& PolicyContainerImpl::Template() const {
    if (m_templateKnown.load(std::memory_order_acquire)) return m_template;
    const std::lock_guard<std::mutex> lock(m_indexMutex);
    if (m_templateKnown.load(std::memory_order_relaxed)) return m_template;
    // Lists made from the template before keep its keys.
    if (!m_template.keys || m_template.keys.use_count() > 1) m_template.keys = std::make_shared<FlatKeys>();
    std::vector<PolicyHeaderImpl*>& headers = m_template.headers;
    FlatKeys& keys = *m_template.keys;
    headers.clear();
    keys.keys.clear();
    keys.texts.clear();
    m_template.lentKnown = false;
    headers.reserve(m_ids.size());
    keys.keys.reserve(m_ids.size());
    keys.texts.reserve(m_textBytes);
    for (const Entry& entry : m_ids) {
        PolicyHeaderImpl* header = entry.MadeHeader();
        if (!header) {
            // One entry without a made header empties the list of headers; AppendAllCopies then
            // sees a count that differs from the set's and answers false.
            headers.clear();
            break;
        }
        const std::uint32_t length = Length(entry.TextLength());
        headers.push_back(header);
        // The name key is what follows the id. For the texts "ab12disk=fs" at offset 0 that gives
        // id length 4, key length 7 and type length 2, and the next entry starts at 11.
        keys.keys.push_back(FlatKey{keys.texts.size(), entry.IdLength(), length - entry.IdLength(),
                                    entry.TypeLength(), entry.IdNull(), entry.TypeNull()});
        keys.texts.append(entry.Texts(), length);
    }
    m_templateKnown.store(true, std::memory_order_release);
    return m_template;
}

namespace {

// Calls fn on each header in turn, asking for the header objects ahead: they
// lie wherever the heap put them. Stops where fn answers false.
template <typename Fn>
void ForEachAhead(const std::vector<PolicyHeaderImpl*>& headers, Fn fn) {
    constexpr std::size_t kAhead = 16;
    const std::size_t count = headers.size();
    for (std::size_t at = 0; at < std::min(kAhead, count); ++at) __builtin_prefetch(headers[at]);
    for (std::size_t at = 0; at < count; ++at) {
        if (at + kAhead < count) __builtin_prefetch(headers[at + kAhead]);
        if (!fn(*headers[at])) return;
    }
}

}  // namespace

// Fills an empty container from the source's template in one go, with lent entries or with header
// copies. Both false answers come before the first change here, so the caller can still append
// entry by entry.
bool PolicyContainerImpl::AppendAllCopies(const PolicyContainerImpl& source) {
    if (!m_ids.empty() || Flat() || source.Flat() || source.m_ids.empty()) return false;
    const ListTemplate& from = source.Template();
    const std::size_t count = from.headers.size();
    if (count != source.m_ids.size()) return false;
    m_flatKeys = from.keys;
    // Must be set before ReserveCopies, which would otherwise reserve room in the template's own
    // keys.
    m_keysShared = true;
    ReserveCopies(source, count);
    if (source.LendAll(m_flat)) {
        TakeLeaseOf(*source.m_lender);
        return true;
    }
    ForEachAhead(from.headers, [this](const PolicyHeaderImpl& header) {
        // The keys are in place already, so just the entries are pushed, in the order of the
        // headers, which keeps key and entry at the same position.
        PushFlat(header, Borrows(header));
        return true;
    });
    return true;
}

bool PolicyContainerImpl::LendAll(std::vector<FlatEntry>& entries) const {
    const std::lock_guard<std::mutex> lock(m_indexMutex);
    ListTemplate& from = m_template;
    // Read before the walk: if the count moves during it, lentAt is already out of date and the
    // next call builds the array again.
    const std::uint64_t changes = m_lender->Changes();
    if (!from.lentKnown || from.lentAt != changes) {
        from.lent.clear();
        from.lent.reserve(from.headers.size());
        ForEachAhead(from.headers, [&](const PolicyHeaderImpl& header) {
            if (header.LenderOf() != m_lender.Get()) {
                // One header of another lender spoils the whole array. The empty result is
                // remembered too, so later calls answer false without a walk until the lender's
                // count or the template changes.
                from.lent.clear();
                return false;
            }
            from.lent.push_back(FlatEntry{nullptr, &header.Lend()});
            return true;
        });
        from.lentAt = changes;
        from.lentKnown = true;
    }
    if (from.lent.size() != from.headers.size()) return false;
    entries.assign(from.lent.begin(), from.lent.end());
    return true;
}

// Appends one entry to the flat form. Entries must come in id order, as FlatFind does a binary
// search. The type gets a length but no text of its own, being the tail of the name key.
void PolicyContainerImpl::AppendFlat(const ConstIterator& from, const PolicyHeaderImpl& header, bool lent) {
    const Key id = from.Id();
    const std::string_view key = from.NameKey();
    const Key type = from.TypeName();
    FlatKeys& keys = OwnKeys();
    keys.keys.push_back(FlatKey{keys.texts.size(), Length(id.text.size()), Length(key.size()),
                                Length(type.text.size()), id.null, type.null});
    keys.texts.append(id.text).append(key);
    PushFlat(header, lent);
}

void PolicyContainerImpl::PushFlat(const PolicyHeaderImpl& header, bool lent) {
    if (lent) {
        m_flat.push_back(FlatEntry{nullptr, &header.Lend()});
        return;
    }
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy = header.Copy();
    copy->SetDataReadAllowed(true);
    // The array holds a plain pointer, so this reference is the entry's own; the local one ends
    // with the method.
    copy->AddRef();
    m_flat.push_back(FlatEntry{copy.Get(), nullptr});
    m_flatMade.fetch_add(1, std::memory_order_relaxed);
}

// Returns the entry's header, making it from the lent values on first use. Threads may race here
// without a lock: the exchange succeeds just for the one that finds null, and a loser's copy goes
// with its local pointer.
PolicyHeaderImpl* PolicyContainerImpl::FlatHeader(const FlatEntry& entry) const {
    const std::atomic_ref<PolicyHeaderImpl*> header = HeaderOf(entry);
    PolicyHeaderImpl* made = header.load(std::memory_order_acquire);
    if (made) return made;
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy = PolicyHeaderImpl::CopyOfLent(*entry.lent);
    copy->SetDataReadAllowed(true);
    // A thread that comes second uses the first one's copy.
    if (!header.compare_exchange_strong(made, copy.Get(), std::memory_order_acq_rel)) return made;
    copy->AddRef();
    m_flatMade.fetch_add(1, std::memory_order_relaxed);
    return copy.Get();
}

const PolicyContainerImpl::FlatEntry* PolicyContainerImpl::FlatFind(Key id) const {
    // The search stops at the first entry not below the id, so a miss shows as the end or a larger
    // id: with "a" and "c" held, "b" lands on "c" and gives null.
    const auto at = std::lower_bound(m_flat.begin(), m_flat.end(), id,
                                     [this](const FlatEntry& entry, Key key) { return KeyLess()(FlatId(entry), key); });
    return at == m_flat.end() || KeyLess()(id, FlatId(*at)) ? nullptr : &*at;
}

void PolicyContainerImpl::IndexFlat() const {
    if (m_flatIndexed.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(m_indexMutex);
    if (m_flatIndexed.load(std::memory_order_relaxed)) return;
    m_flatNames.reserve(m_flat.size());
    for (std::size_t at = 0; at < m_flat.size(); ++at) {
        m_flatNames.emplace(FlatNameKey(m_flat[at]), at);
        CountType(FlatTypeName(m_flat[at]));
    }
    m_flatIndexed.store(true, std::memory_order_release);
}

// Turns the flat list into the id set, which the changing methods work on. References move across
// without being counted again, and the names wait for IndexAppended.
void PolicyContainerImpl::Unflatten() {
    if (!Flat()) return;
    // The id set counts the types again when it enters the names.
    m_types.clear();
    m_flatNames.clear();
    m_flatIndexed.store(false, std::memory_order_relaxed);
    ForgetOrder();
    for (const FlatEntry& entry : m_flat) {
        const FlatKey& key = FlatKeyOf(entry);
        std::pmr::string texts(std::string_view(FlatTexts(entry), key.idLength + key.keyLength), &m_pool);
        m_textBytes += texts.size();
        // The entry takes the flat entry's reference over.
        const auto added = m_ids.emplace_hint(m_ids.end(), entry.lent, HeaderOf(entry).load(), std::move(texts),
                                              key.idLength, key.idNull, key.typeLength, key.typeNull);
        if (!m_appended.load(std::memory_order_relaxed)) {
            m_firstAppended = added;
            m_appended.store(true, std::memory_order_release);
        }
    }
    GiveBackFlat();
    m_flat = std::vector<FlatEntry>();
    m_flatKeys.reset();
    m_keysShared = false;
    m_flatMade.store(0, std::memory_order_relaxed);
}

void PolicyContainerImpl::ReleaseFlat() {
    const bool traced = GetPolicyTrace().IsOn(25);
    // With no header made there is nothing to release, so a list of lent entries ends without a
    // walk unless the trace wants its lines.
    if (m_flatMade.load(std::memory_order_acquire) == 0 && !traced) return;
    for (const FlatEntry& entry : m_flat) {
        PolicyHeaderImpl* header = HeaderOf(entry).load(std::memory_order_acquire);
        Trace(GetPolicyTrace(), 25, [&] {
            return "Releasing policy '" + FlatId(entry).ToString() + "' # refcount: '" +
                   QxMubStr::NumToStr(header ? header->GetRefCount() : 1) + "'.";
        });
        if (!header) continue;
        // A flat list's headers lend under no lender of the list's: one that
        // joined it was added, which turned the list into the id set.
        header->Release();
    }
    m_flatMade.store(0, std::memory_order_relaxed);
}

void PolicyContainerImpl::GiveBackFlat() {
    if (m_givesBack) m_givesBack->Give(m_flat);
}

}  // namespace QxConf
