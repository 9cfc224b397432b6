/*
 * Keeps policy headers sorted by id and finds, adds, replaces, enables, disables and removes them
 * by id or by name and type. The contents take one of two forms: a flat list, started when copies
 * are appended to an empty container, or the id set, into which Unflatten() turns the list before
 * a change. Name and type indexes are filled late: appended entries wait until IndexAppended()
 * enters them. The order vector is likewise built on demand and dropped when the set changes.
 * Values may be lent by another container's lender, under a lease held while the entries use them.
 */
#include <QxConf/PolicyContainerImpl.h>

#include <QxConf/ConfException.h>
#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/NumToStr.h>

#include <iterator>

namespace QxConf {

using QxMubStr::String_t;

namespace {

const String_t kEnabled("enabled");
const String_t kDisabled("disabled");

}  // namespace

// Warms the processor's caches ahead of a walk in id order. The first 3 * kAhead requests go out
// at once, and Step() adds one for each entry passed. A flat list has no order vector, so Ask()
// does nothing for it.
PolicyContainerImpl::Lookahead::Lookahead(const PolicyContainerImpl& container, Reads reads)
    : m_container(container), m_order(container.Flat() ? nullptr : &container.Order()),
      m_size(static_cast<std::size_t>(container.GetCount())), m_reads(reads) {
    for (std::size_t at = 0; at < 3 * kAhead; ++at) Ask(at);
}

void PolicyContainerImpl::Lookahead::Ask(std::size_t at) const {
    if (!m_order) return;
    const std::vector<IdSet::const_iterator>& order = *m_order;
    // Each step asks for the entry that arrives last, then for what the
    // entries asked for before, having arrived, point at.
    if (at < order.size()) {
        const char* entry = reinterpret_cast<const char*>(&*order[at]);
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + sizeof(Entry) - 1);
    }
    // The early returns also keep the unsigned subtractions from wrapping. If kAhead were 8,
    // Ask(20) would fetch entry 20, the texts and header of entry 12 and the values of entry 4.
    if (at < kAhead) return;
    const std::size_t pointed = at - kAhead;
    if (pointed < order.size()) {
        const Entry& entry = *order[pointed];
        __builtin_prefetch(entry.Texts());
        const PolicyHeaderImpl* header = m_reads == Reads::Entries ? nullptr : entry.MadeHeader();
        if (header) {
            // Both ends: a small heap object often straddles two cache lines.
            __builtin_prefetch(header);
            __builtin_prefetch(reinterpret_cast<const char*>(header) + sizeof(PolicyHeaderImpl) - 1);
        }
    }
    if (at < 2 * kAhead || m_reads != Reads::Values) return;
    const std::size_t values = at - 2 * kAhead;
    if (values >= order.size()) return;
    if (const PolicyHeaderImpl* header = order[values]->MadeHeader()) header->Prefetch();
}

void PolicyContainerImpl::Lookahead::Step() {
    ++m_step;
    Ask(m_step + 3 * kAhead - 1);
}

// Lists the set's iterators so that an index finds its entry without walking the tree. Built once
// under the lock, with the flag checked again inside. A change to the set must call ForgetOrder(),
// or the vector could keep iterators to erased entries.
const std::vector<PolicyContainerImpl::IdSet::const_iterator>& PolicyContainerImpl::Order() const {
    if (m_orderKnown.load(std::memory_order_acquire)) return m_order;
    const std::lock_guard<std::mutex> lock(m_indexMutex);
    if (m_orderKnown.load(std::memory_order_relaxed)) return m_order;
    m_order.clear();
    m_order.reserve(m_ids.size());
    for (auto it = m_ids.begin(); it != m_ids.end(); ++it) m_order.push_back(it);
    m_orderKnown.store(true, std::memory_order_release);
    return m_order;
}

// Gives a lent entry a header of its own, so m_lent must be set. Threads may call it at once: the
// exchange stores the copy just where m_header is still null.
PolicyHeaderImpl* PolicyContainerImpl::Entry::MakeHeader() const {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy = PolicyHeaderImpl::CopyOfLent(*m_lent);
    copy->SetDataReadAllowed(true);
    PolicyHeaderImpl* made = nullptr;
    // A thread that comes second uses the first one's copy.
    if (!m_header.compare_exchange_strong(made, copy.Get(), std::memory_order_acq_rel)) return made;
    return Keep(copy);
}

PolicyContainerImpl::PolicyContainerImpl()
    : m_lender(new PolicyHeaderLender()), m_ids(&m_pool), m_names(&m_pool) {}

// The order matters: flat headers are released while their ids can still be traced, set headers
// leave the lender before their reference goes, and the lease ends once the lent entries are done
// with. The pool comes last, as the entries' texts were allocated from it.
PolicyContainerImpl::~PolicyContainerImpl() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Policy container implementation destructor.", __FILE__,
                                 __LINE__);
    // Releasing a list's copies touches each copy made and its shared
    // values; values only lent go with the lease. A list's entries lie in
    // its pool in id order: the tree walk itself finds them in the
    // processor's caches.
    ReleaseFlat();
    for (const Entry& entry : m_ids) {
        PolicyHeaderImpl* header = entry.MadeHeader();
        Trace(GetPolicyTrace(), 25, [&] {
            return "Releasing policy '" + entry.Id().ToString() + "' # refcount: '" +
                   QxMubStr::NumToStr(header ? header->GetRefCount() : 1) + "'.";
        });
        if (!header) continue;
        header->LeaveLender(*m_lender);
        entry.ReleaseHeader();
    }
    GiveBackFlat();
    if (m_leaseFrom) {
        m_lease = PolicyHeaderLender::Lease();
        m_leaseFrom->Trim();
    }
    m_pool.Release();
}

void PolicyContainerImpl::DeleteSelf() { delete this; }


// Joins name and type into one search key. Just the type is lower-cased, so "Disk" with "FS" gives
// "Disk=fs", while "disk" with "FS" gives a different key.
String_t PolicyContainerImpl::NameKey(const String_t& name, const String_t& typeName) {
    const String_t lower = typeName.ToLower();
    std::string key;
    key.reserve(name.Length() + 1 + lower.Length());
    key += name.Str();
    key += '=';
    key += lower.Str();
    return String_t(std::move(key));
}

// --- Changes -------------------------------------------------------------------------

void PolicyContainerImpl::EraseName(IdSet::const_iterator entry) {
    const auto it = m_names.find(entry->NameKey());
    // The key may lead to another entry by now, one that took the name over; that mapping has to
    // stay.
    if (it != m_names.end() && it->second == entry) m_names.erase(it);
}

void PolicyContainerImpl::EnterName(IdSet::const_iterator entry) { m_names.emplace(entry->NameKey(), entry); }

// Enters the names and types of entries that were appended without them. Appending happens at the
// end of the set, so everything from m_firstAppended on is waiting, and m_appended says whether
// anything is.
void PolicyContainerImpl::IndexAppended() const {
    if (!m_appended.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(m_indexMutex);
    if (!m_appended.load(std::memory_order_relaxed)) return;
    m_names.reserve(m_ids.size());
    for (auto it = m_firstAppended; it != m_ids.end(); ++it) {
        m_names.emplace(it->NameKey(), it);
        CountType(it->TypeName());
    }
    m_appended.store(false, std::memory_order_release);
}

// Takes a header into the set, replacing an entry with the same id or name key. Unflatten() must
// come before IndexAppended(), as it leaves its entries waiting for the name map; without both,
// the check for a known name would miss some.
void PolicyContainerImpl::Add(PolicyHeaderImpl* header) {
    if (!header) Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(56), 25);
    Unflatten();
    IndexAppended();
    QxMubRef::RefPtr_t<PolicyHeaderImpl> kept(header);
    header->SetDataReadAllowed(true);
    const String_t id = header->GetContainerId();
    const String_t name = header->GetName();
    // The header holds its type name lower-cased already.
    const String_t type = header->GetTypeName();
    std::pmr::string texts(&m_pool);
    texts.reserve(id.Length() + name.Length() + 1 + type.Length());
    // One text holds everything: id "p7", name "Disk" and type "fs" give "p7Disk=fs", with the id
    // in the first 2 characters and the name key "Disk=fs" after them. The two views below must
    // not be used once the text is moved.
    texts.append(id.Str()).append(name.Str()).append(1, '=').append(type.Str());
    const Key idKey{std::string_view(texts).substr(0, id.Length()), id.IsNull()};
    const std::string_view key = std::string_view(texts).substr(id.Length());

    // A new policy (a load fills an empty cache with them): one search per map.
    // Headers that come in id order go at the end without a walk down the tree.
    const bool last = m_ids.empty() || KeyLess()(*m_ids.rbegin(), idKey);
    const auto byId = last ? m_ids.end() : m_ids.lower_bound(idKey);
    // The id is new if the search reached the end or stopped at a larger id. A new id with a known
    // name still goes to Replace.
    if ((byId == m_ids.end() || KeyLess()(idKey, *byId)) && !m_names.contains(key)) {
        CountType(KeyOf(type));
        ForgetOrder();
        m_textBytes += texts.size();
        EnterName(m_ids.emplace_hint(byId, std::move(kept), std::move(texts), id.Length(), id.IsNull(),
                                     type.Length(), type.IsNull()));
    } else {
        Replace(std::move(kept), std::move(texts), id.Length(), id.IsNull(), type);
    }
    // After Replace: a header that replaces itself leaves the lender first.
    header->JoinLender(*m_lender);
}

void PolicyContainerImpl::TakeLeaseOf(PolicyHeaderLender& lender) {
    m_lease = lender.TakeLease();
    m_leaseFrom.Reset(&lender);
}

// Answers whether the header's values can be lent instead of copied. A container leases from one
// lender at a time: if headers of lender A and then of lender B come in, A's are lent and B's are
// copied.
bool PolicyContainerImpl::Borrows(const PolicyHeaderImpl& header) {
    PolicyHeaderLender* lender = header.LenderOf();
    if (lender && !m_lease) TakeLeaseOf(*lender);
    return lender && lender == m_leaseFrom.Get();
}

// Appends a copy of another container's entry. Its id must be above those already here, since it
// goes to the end and IndexAppended() relies on new entries lying there.
void PolicyContainerImpl::AppendCopy(const ConstIterator& from) {
    const PolicyHeaderImpl& header = **from;
    const bool lent = Borrows(header);
    // An empty container becomes (or stays) a flat list.
    if (m_ids.empty()) {
        AppendFlat(from, header, lent);
        return;
    }
    ForgetOrder();
    const Key id = from.Id();
    std::pmr::string texts(&m_pool);
    texts.reserve(id.text.size() + from.NameKey().size());
    texts.append(id.text).append(from.NameKey());
    m_textBytes += texts.size();
    const Key type = from.TypeName();
    IdSet::iterator added;
    if (lent) {
        // No header yet: the entry keeps a pointer to the lent values, from which MakeHeader() can
        // build one later.
        added = m_ids.emplace_hint(m_ids.end(), &header.Lend(), nullptr, std::move(texts), id.text.size(), id.null,
                                   type.text.size(), type.null);
    } else {
        QxMubRef::RefPtr_t<PolicyHeaderImpl> copy = header.Copy();
        copy->SetDataReadAllowed(true);
        added = m_ids.emplace_hint(m_ids.end(), std::move(copy), std::move(texts), id.text.size(), id.null,
                                   type.text.size(), type.null);
    }
    if (!m_appended.load(std::memory_order_relaxed)) {
        m_firstAppended = added;
        m_appended.store(true, std::memory_order_release);
    }
}

// Removes the entry of the same id or, failing that, of the same name key, then inserts the
// header. With id 1 as A=t and id 2 as B=t, a new id 1 named B=t erases the old id 1; id 2 stays,
// but B=t now leads to the new header.
void PolicyContainerImpl::Replace(QxMubRef::RefPtr_t<PolicyHeaderImpl> header, std::pmr::string texts,
                                  std::size_t idLength, bool idNull, const String_t& typeName) {
    const Key idKey{std::string_view(texts).substr(0, idLength), idNull};
    const std::string_view key = std::string_view(texts).substr(idLength);
    auto replaced = m_ids.find(idKey);
    if (replaced == m_ids.end()) {
        const auto named = m_names.find(key);
        if (named != m_names.end()) replaced = named->second;
    }
    if (replaced != m_ids.end()) {
        Trace(GetPolicyTrace(), 25, [&] {
            return "Policy '" + replaced->Id().ToString() + "' with name '" +
                   header->GetName() + "' and type '" + header->GetTypeName() + "' already in cache. Deleting object";
        });
        // The replaced header keeps the name-map entry only where another
        // header has not taken it over.
        Erase(replaced);
    }
    // Whoever held the name key before gives it up to the new header.
    m_names.erase(key);
    CountType(KeyOf(typeName));
    // The id is not cached any more: an entry of that id was replaced above.
    ForgetOrder();
    m_textBytes += texts.size();
    EnterName(m_ids.emplace(std::move(header), std::move(texts), idLength, idNull, typeName.Length(),
                            typeName.IsNull())
                  .first);
}

// Const because the late indexing counts types too. A type stays in the map while its count is
// above zero, so HoldsType() need only ask whether it is there.
void PolicyContainerImpl::CountType(Key typeName) const { ++m_types[typeName.ToString()]; }

void PolicyContainerImpl::UncountType(Key typeName) {
    const auto it = m_types.find(typeName.ToString());
    if (it != m_types.end() && --it->second == 0) m_types.erase(it);
}

// The entry gives up its name-map entry (where it still owns it) and its
// type count.
void PolicyContainerImpl::Erase(IdSet::const_iterator entry) {
    // The entry itself is erased last, because the steps before read its header, name key, type
    // and text sizes.
    if (PolicyHeaderImpl* header = entry->MadeHeader()) header->LeaveLender(*m_lender);
    EraseName(entry);
    UncountType(entry->TypeName());
    ForgetOrder();
    m_textBytes -= entry->Id().text.size() + entry->NameKey().size();
    m_ids.erase(entry);
}

void PolicyContainerImpl::ChangeOne(const String_t& id, Change change, QxMubMsg::MessageList_t& missing) {
    const auto it = m_ids.find(KeyOf(id));
    if (it == m_ids.end()) {
        if (change == Change::Remove)
            missing.Add(Traced(GetPolicyTrace(), ErrorMsg(61) << id, 2));
        else
            missing.Add(
                Traced(GetPolicyTrace(), ErrorMsg(60) << id << (change == Change::Enable ? kEnabled : kDisabled), 2));
        return;
    }
    switch (change) {
        case Change::Enable: it->Header()->SetEnabled(); break;
        case Change::Disable: it->Header()->SetDisabled(); break;
        case Change::Remove: Erase(it); break;
    }
}

void PolicyContainerImpl::ChangeIds(const String_t& ids, Change change) {
    // ChangeOne works on the set, and Erase() on the name map and type counts, so these must be
    // complete first.
    Unflatten();
    IndexAppended();
    QxMubMsg::MessageList_t missing;
    // A missing id does not stop the loop: of three ids with the second unknown, the first and
    // third are changed, and the unknown one is reported at the end.
    for (const String_t& id : SelectionContainer::GetVectorFromString(ids.ToLower())) ChangeOne(id, change, missing);
    RaiseCollected<PolicyNotFoundError>(missing);
}

// The name index must be filled before this call. A flat list maps the key to a position in
// m_flat, the set to an iterator; no match gives end() in both forms.
PolicyContainerImpl::ConstIterator PolicyContainerImpl::Named(std::string_view key) const {
    if (Flat()) {
        const auto it = m_flatNames.find(key);
        return it == m_flatNames.end() ? end() : ConstIterator(&m_flat[it->second], this);
    }
    const auto it = m_names.find(key);
    return it == m_names.end() ? end() : ConstIterator(it->second);
}

// Finds the entry or raises, so callers may use the iterator without comparing it with end().
PolicyContainerImpl::ConstIterator PolicyContainerImpl::EntryOfName(const String_t& name,
                                                                   const String_t& typeName) const {
    SelectionContainer::CheckAttributeParameter(name);
    SelectionContainer::CheckAttributeParameter(typeName);
    IndexNames();
    const ConstIterator it = Named(NameKey(name, typeName).Str());
    if (it == end()) Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(689) << name << typeName, 2);
    return it;
}

void PolicyContainerImpl::ChangeByName(const String_t& name, const String_t& typeName, Change change) {
    Unflatten();
    // A copy: removing the entry erases the text it views.
    const String_t id = EntryOfName(name, typeName).ContainerId();
    QxMubMsg::MessageList_t missing;
    ChangeOne(id, change, missing);
    RaiseCollected<PolicyNotFoundError>(missing);
}

void PolicyContainerImpl::Enable(const String_t& ids) { ChangeIds(ids, Change::Enable); }
void PolicyContainerImpl::Disable(const String_t& ids) { ChangeIds(ids, Change::Disable); }
void PolicyContainerImpl::Remove(const String_t& ids) { ChangeIds(ids, Change::Remove); }
void PolicyContainerImpl::Enable(const String_t& name, const String_t& typeName) {
    ChangeByName(name, typeName, Change::Enable);
}
void PolicyContainerImpl::Disable(const String_t& name, const String_t& typeName) {
    ChangeByName(name, typeName, Change::Disable);
}
void PolicyContainerImpl::Remove(const String_t& name, const String_t& typeName) {
    ChangeByName(name, typeName, Change::Remove);
}

// --- Lookups -------------------------------------------------------------------------

bool PolicyContainerImpl::HoldsType(const String_t& typeName) const {
    IndexNames();
    return m_types.contains(typeName);
}

// The index is the position in id order, from 0 to GetCount() - 1, in both forms. Adding or
// removing a policy can shift it.
PolicyHeaderImpl* PolicyContainerImpl::GetPolicyHeader(int index) const {
    if (index < 0 || index >= GetCount())
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(62) << index);
    if (Flat()) return FlatHeader(m_flat[static_cast<std::size_t>(index)]);
    return Order()[static_cast<std::size_t>(index)]->Header();
}

PolicyContainerImpl::ConstIterator PolicyContainerImpl::Locate(const String_t& id) const {
    if (!Flat()) return ConstIterator(m_ids.find(KeyOf(id)));
    const FlatEntry* entry = FlatFind(KeyOf(id));
    return entry ? ConstIterator(entry, this) : end();
}

PolicyHeaderImpl* PolicyContainerImpl::Find(const String_t& id) const {
    const ConstIterator it = Locate(id.ToLower());
    return it == end() ? nullptr : *it;
}

PolicyHeaderImpl* PolicyContainerImpl::FindByName(const String_t& name, const String_t& typeName) const {
    // Unusable input gives null here. An '=' is refused because the key would be ambiguous: "a=b"
    // with "c" and "a" with "b=c" both make "a=b=c".
    for (const String_t* text : {&name, &typeName}) {
        String_t trimmed(*text);
        trimmed.Trim();
        if (text->IsNull() || trimmed.IsEmpty() || text->Find('=') != String_t::npos) return nullptr;
    }
    IndexNames();
    const ConstIterator named = Named(NameKey(name, typeName).Str());
    return named == end() ? nullptr : *named;
}

PolicyHeaderImpl* PolicyContainerImpl::GetPolicyHeader(const String_t& id) const {
    const String_t lower = id.ToLower();
    const ConstIterator it = Locate(lower);
    if (it == end()) Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(63) << lower);
    return *it;
}

PolicyHeaderImpl* PolicyContainerImpl::GetPolicyHeader(const String_t& name, const String_t& typeName) const {
    // The name map holds cached entries only.
    return *EntryOfName(name, typeName);
}

void PolicyContainerImpl::ShowCache() const {
    // Leaves before the walk, which reads the header of every entry.
    if (!GetPolicyTrace().IsOn(1)) return;
    Trace(GetPolicyTrace(), 1, [&] { return "Policies in cache: '" + QxMubStr::NumToStr(GetCount()) + "'."; });
    for (auto it = begin(); it != end(); ++it) {
        const String_t id = it.ContainerId();
        Trace(GetPolicyTrace(), 1, [&] {
            const PolicyHeaderImpl& h = **it;
            String_t line = "Policy id: '" + id + "' type id: '" + h.GetTypeId() + "' status: '" + h.GetStatus() +
                            "' owner: '" + h.GetOwner() + "'";
            for (int i = 0; i < h.GetCategoryCount(); ++i)
                line += " category " + QxMubStr::NumToStr(i) + ": '" + h.GetCategory(i) + "'";
            return line;
        });
    }
}

}  // namespace QxConf
