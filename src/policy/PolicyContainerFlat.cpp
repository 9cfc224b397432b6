// The flat form of a list made by AppendCopy: what it costs per entry is a
// small array element and the entry's texts appended to one buffer, both
// written in order, so making and releasing a list of a large cache writes
// no tree node, allocates nothing per entry and walks nothing at the end.

#include <QxConf/PolicyContainerImpl.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/NumToStr.h>

#include <algorithm>
#include <limits>

namespace QxConf {

namespace {

std::uint32_t Length(std::size_t length) {
    if (length > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("policy text too long");
    return static_cast<std::uint32_t>(length);
}

}  // namespace

class PolicyContainerImpl::ListMemory {
public:
    // Hands the kept arrays over when they hold count entries and bytes of
    // texts.
    void Take(std::vector<FlatEntry>& entries, std::string& texts, std::size_t count, std::size_t bytes) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.capacity() < count || m_texts.capacity() < bytes) return;
        entries.swap(m_entries);
        texts.swap(m_texts);
    }
    // Keeps the arrays, unless those kept already are as large.
    void Give(std::vector<FlatEntry>& entries, std::string& texts) {
        entries.clear();
        texts.clear();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.capacity() >= entries.capacity() && m_texts.capacity() >= texts.capacity()) return;
        entries.swap(m_entries);
        texts.swap(m_texts);
    }

private:
    std::mutex m_mutex;
    std::vector<FlatEntry> m_entries;
    std::string m_texts;
};

void PolicyContainerImpl::ReserveCopies(const PolicyContainerImpl& source, std::size_t count) {
    if (!m_ids.empty() || !m_flat.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(source.m_indexMutex);
        if (!source.m_listMemory) source.m_listMemory = std::make_shared<ListMemory>();
        m_givesBack = source.m_listMemory;
    }
    const std::size_t bytes = source.TextBytes();
    m_givesBack->Take(m_flat, m_flatTexts, count, bytes);
    m_flat.reserve(count);
    m_flatTexts.reserve(bytes);
}

const PolicyContainerImpl::ListTemplate& PolicyContainerImpl::Template() const {
    if (m_templateKnown.load(std::memory_order_acquire)) return m_template;
    const std::lock_guard<std::mutex> lock(m_indexMutex);
    if (m_templateKnown.load(std::memory_order_relaxed)) return m_template;
    m_template.entries.clear();
    m_template.texts.clear();
    m_template.entries.reserve(m_ids.size());
    m_template.texts.reserve(m_textBytes);
    for (const Entry& entry : m_ids) {
        PolicyHeaderImpl* header = entry.MadeHeader();
        if (!header) {
            m_template.entries.clear();
            m_template.texts.clear();
            break;
        }
        const std::uint32_t length = Length(entry.TextLength());
        m_template.entries.push_back(FlatEntry{header, nullptr, m_template.texts.size(), entry.IdLength(),
                                               length - entry.IdLength(), entry.TypeLength(), entry.IdNull(),
                                               entry.TypeNull()});
        m_template.texts.append(entry.Texts(), length);
    }
    m_templateKnown.store(true, std::memory_order_release);
    return m_template;
}

bool PolicyContainerImpl::AppendAllCopies(const PolicyContainerImpl& source) {
    if (!m_ids.empty() || Flat() || source.Flat() || source.m_ids.empty()) return false;
    const ListTemplate& from = source.Template();
    if (from.entries.size() != source.m_ids.size()) return false;
    ReserveCopies(source, from.entries.size());
    m_flatTexts.assign(from.texts);
    // The header objects lie wherever the heap put them: asked for ahead.
    constexpr std::size_t kAhead = 16;
    const std::size_t count = from.entries.size();
    for (std::size_t at = 0; at < std::min(kAhead, count); ++at) __builtin_prefetch(from.entries[at].header);
    for (std::size_t at = 0; at < count; ++at) {
        if (at + kAhead < count) __builtin_prefetch(from.entries[at + kAhead].header);
        FlatEntry entry = from.entries[at];
        const PolicyHeaderImpl& header = *entry.header;
        entry.header = nullptr;
        PolicyHeaderLender* lender = header.LenderOf();
        if (lender && !m_lease) {
            m_lease = lender->TakeLease();
            m_leaseFrom.Reset(lender);
        }
        if (lender && lender == m_leaseFrom.Get()) {
            entry.lent = &header.Lend();
        } else {
            QxMubRef::RefPtr_t<PolicyHeaderImpl> copy = header.Copy();
            copy->SetDataReadAllowed(true);
            copy->AddRef();
            entry.header = copy.Get();
            m_flatMade.fetch_add(1, std::memory_order_relaxed);
        }
        m_flat.push_back(entry);
    }
    return true;
}

void PolicyContainerImpl::AppendFlat(const ConstIterator& from, const PolicyHeaderImpl& header, bool lent) {
    const Key id = from.Id();
    const std::string_view key = from.NameKey();
    FlatEntry entry{nullptr, nullptr, m_flatTexts.size(), Length(id.text.size()), Length(key.size()),
                    Length(from.TypeName().text.size()), id.null, from.TypeName().null};
    if (lent) {
        entry.lent = &header.Lend();
    } else {
        QxMubRef::RefPtr_t<PolicyHeaderImpl> copy = header.Copy();
        copy->SetDataReadAllowed(true);
        copy->AddRef();
        entry.header = copy.Get();
        m_flatMade.fetch_add(1, std::memory_order_relaxed);
    }
    m_flatTexts.append(id.text).append(key);
    m_flat.push_back(entry);
}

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

void PolicyContainerImpl::Unflatten() {
    if (!Flat()) return;
    // The id set counts the types again when it enters the names.
    m_types.clear();
    m_flatNames.clear();
    m_flatIndexed.store(false, std::memory_order_relaxed);
    ForgetOrder();
    for (const FlatEntry& entry : m_flat) {
        std::pmr::string texts(std::string_view(FlatTexts(entry), entry.idLength + entry.keyLength), &m_pool);
        m_textBytes += texts.size();
        // The entry takes the flat entry's reference over.
        const auto added = m_ids.emplace_hint(m_ids.end(), entry.lent, HeaderOf(entry).load(), std::move(texts),
                                              entry.idLength, entry.idNull, entry.typeLength, entry.typeNull);
        if (!m_appended.load(std::memory_order_relaxed)) {
            m_firstAppended = added;
            m_appended.store(true, std::memory_order_release);
        }
    }
    m_flat = std::vector<FlatEntry>();
    m_flatTexts = std::string();
    m_flatMade.store(0, std::memory_order_relaxed);
}

void PolicyContainerImpl::ReleaseFlat() {
    const bool traced = GetPolicyTrace().IsOn(25);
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
    if (m_givesBack) m_givesBack->Give(m_flat, m_flatTexts);
}

}  // namespace QxConf
