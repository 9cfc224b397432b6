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

String_t NameKeyOf(const String_t& name, const String_t& lowerTypeName) {
    std::string key;
    key.reserve(name.Length() + 1 + lowerTypeName.Length());
    key += name.Str();
    key += '=';
    key += lowerTypeName.Str();
    return String_t(std::move(key));
}

}  // namespace

PolicyContainerImpl::PolicyContainerImpl() = default;

PolicyContainerImpl::~PolicyContainerImpl() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Policy container implementation destructor.", __FILE__,
                                 __LINE__);
    // Releasing a list's copies touches the shared values of each: they are
    // asked for a few entries ahead.
    auto ahead = m_ids.begin();
    for (int i = 0; i < 8 && ahead != m_ids.end(); ++i) ++ahead;
    for (auto& item : m_ids) {
        if (ahead != m_ids.end()) (ahead++)->second.header->Prefetch();
        // Named references, not structured bindings: clang 14 cannot capture those.
        const String_t& id = item.first;
        auto& entry = item.second;
        Trace(GetPolicyTrace(), 25, [&] {
            return "Releasing policy '" + id + "' # refcount: '" + QxMubStr::NumToStr(entry.header->GetRefCount()) +
                   "'.";
        });
        entry.header.Reset();
    }
    m_names.clear();
    m_ids.clear();
}

void PolicyContainerImpl::DeleteSelf() { delete this; }


String_t PolicyContainerImpl::NameKey(const String_t& name, const String_t& typeName) {
    return NameKeyOf(name, typeName.ToLower());
}

// --- Changes -------------------------------------------------------------------------

void PolicyContainerImpl::EraseName(IdMap::iterator entry) {
    const auto it = m_names.find(entry->second.nameKey.Str());
    if (it != m_names.end() && it->second == entry) m_names.erase(it);
}

void PolicyContainerImpl::EnterName(IdMap::iterator entry) { m_names.emplace(entry->second.nameKey.Str(), entry); }

void PolicyContainerImpl::Add(PolicyHeaderImpl* header) {
    if (!header) Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(56), 25);
    QxMubRef::RefPtr_t<PolicyHeaderImpl> kept(header);
    header->SetDataReadAllowed(true);
    String_t id = header->GetContainerId();
    // The header holds its type name lower-cased already.
    String_t key = NameKeyOf(header->GetName(), header->GetTypeName());

    // A new policy (a load fills an empty cache with them): one search per map.
    // Headers that come in id order (a list of copies) go at the end without
    // a walk down the tree.
    const bool last = m_ids.empty() || KeyLess()(m_ids.rbegin()->first, id);
    const auto byId = last ? m_ids.end() : m_ids.lower_bound(id);
    if ((byId == m_ids.end() || byId->first != id) && !m_names.contains(key.Str())) {
        String_t type = header->GetTypeName();
        CountType(type);
        EnterName(m_ids.emplace_hint(byId, std::move(id), Entry{std::move(kept), std::move(key), std::move(type)}));
        return;
    }
    Replace(std::move(kept), std::move(id), std::move(key));
}

void PolicyContainerImpl::Replace(QxMubRef::RefPtr_t<PolicyHeaderImpl> header, String_t id, String_t key) {
    auto replaced = m_ids.find(id);
    if (replaced == m_ids.end()) {
        const auto named = m_names.find(key.Str());
        if (named != m_names.end()) replaced = named->second;
    }
    if (replaced != m_ids.end()) {
        Trace(GetPolicyTrace(), 25, [&] {
            return "Policy '" + replaced->first + "' with name '" + header->GetName() + "' and type '" +
                   header->GetTypeName() + "' already in cache. Deleting object";
        });
        // The replaced header keeps the name-map entry only where another
        // header has not taken it over.
        Erase(replaced);
    }
    // Whoever held the name key before gives it up to the new header.
    m_names.erase(key.Str());
    String_t type = header->GetTypeName();
    CountType(type);
    // The id is not cached any more: an entry of that id was replaced above.
    EnterName(m_ids.emplace(std::move(id), Entry{std::move(header), std::move(key), std::move(type)}).first);
}

void PolicyContainerImpl::CountType(const String_t& typeName) { ++m_types[typeName]; }

void PolicyContainerImpl::UncountType(const String_t& typeName) {
    const auto it = m_types.find(typeName);
    if (it != m_types.end() && --it->second == 0) m_types.erase(it);
}

// The entry gives up its name-map entry (where it still owns it) and its
// type count.
void PolicyContainerImpl::Erase(IdMap::iterator entry) {
    EraseName(entry);
    UncountType(entry->second.typeName);
    m_ids.erase(entry);
}

void PolicyContainerImpl::ChangeOne(const String_t& id, Change change, QxMubMsg::MessageList_t& missing) {
    const auto it = m_ids.find(id);
    if (it == m_ids.end()) {
        if (change == Change::Remove)
            missing.Add(Traced(GetPolicyTrace(), ErrorMsg(61) << id, 2));
        else
            missing.Add(
                Traced(GetPolicyTrace(), ErrorMsg(60) << id << (change == Change::Enable ? kEnabled : kDisabled), 2));
        return;
    }
    switch (change) {
        case Change::Enable: it->second.header->SetEnabled(); break;
        case Change::Disable: it->second.header->SetDisabled(); break;
        case Change::Remove: Erase(it); break;
    }
}

void PolicyContainerImpl::ChangeIds(const String_t& ids, Change change) {
    QxMubMsg::MessageList_t missing;
    for (const String_t& id : SelectionContainer::GetVectorFromString(ids.ToLower())) ChangeOne(id, change, missing);
    RaiseCollected<PolicyNotFoundError>(missing);
}

const String_t& PolicyContainerImpl::IdOfName(const String_t& name, const String_t& typeName) const {
    SelectionContainer::CheckAttributeParameter(name);
    SelectionContainer::CheckAttributeParameter(typeName);
    const auto it = m_names.find(NameKey(name, typeName).Str());
    if (it == m_names.end())
        Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(689) << name << typeName, 2);
    return it->second->first;
}

void PolicyContainerImpl::ChangeByName(const String_t& name, const String_t& typeName, Change change) {
    // A copy: removing the entry erases the text the name map holds.
    const String_t id = IdOfName(name, typeName);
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

PolicyHeaderImpl* PolicyContainerImpl::GetPolicyHeader(int index) const {
    if (index < 0 || index >= GetCount())
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(62) << index);
    return std::next(m_ids.begin(), index)->second.header.Get();
}

PolicyHeaderImpl* PolicyContainerImpl::Find(const String_t& id) const {
    const auto it = m_ids.find(id.ToLower());
    return it == m_ids.end() ? nullptr : it->second.header.Get();
}

PolicyHeaderImpl* PolicyContainerImpl::FindByName(const String_t& name, const String_t& typeName) const {
    for (const String_t* text : {&name, &typeName}) {
        String_t trimmed(*text);
        trimmed.Trim();
        if (text->IsNull() || trimmed.IsEmpty() || text->Find('=') != String_t::npos) return nullptr;
    }
    const auto named = m_names.find(NameKey(name, typeName).Str());
    return named == m_names.end() ? nullptr : named->second->second.header.Get();
}

PolicyHeaderImpl* PolicyContainerImpl::GetPolicyHeader(const String_t& id) const {
    const String_t lower = id.ToLower();
    const auto it = m_ids.find(lower);
    if (it == m_ids.end()) Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(63) << lower);
    return it->second.header.Get();
}

PolicyHeaderImpl* PolicyContainerImpl::GetPolicyHeader(const String_t& name, const String_t& typeName) const {
    const String_t& id = IdOfName(name, typeName);
    const auto it = m_ids.find(id);
    if (it == m_ids.end()) Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(63) << id);
    return it->second.header.Get();
}

void PolicyContainerImpl::ShowCache() const {
    if (!GetPolicyTrace().IsOn(1)) return;
    Trace(GetPolicyTrace(), 1, [&] { return "Policies in cache: '" + QxMubStr::NumToStr(GetCount()) + "'."; });
    for (const auto& item : m_ids) {
        const String_t& id = item.first;
        const auto& entry = item.second;
        Trace(GetPolicyTrace(), 1, [&] {
            const PolicyHeaderImpl& h = *entry.header;
            String_t line = "Policy id: '" + id + "' type id: '" + h.GetTypeId() + "' status: '" + h.GetStatus() +
                            "' owner: '" + h.GetOwner() + "'";
            for (int i = 0; i < h.GetCategoryCount(); ++i)
                line += " category " + QxMubStr::NumToStr(i) + ": '" + h.GetCategory(i) + "'";
            return line;
        });
    }
}

}  // namespace QxConf
