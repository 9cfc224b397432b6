/*
 * Collects policy ids by notification type and policy type and sends each group as one trigger
 * whose value is the list of ids. Insert settles conflicts between the four queues while ids
 * arrive, so an id waits in at most one of them. The send methods go through SendQueues, which
 * drains the queues in the order given; SendQueue passes groups of the internal settings type to
 * the settings worker and the rest to Notify. Failed check triggers gather in m_sendErrors and are
 * thrown together once the requested queues have been sent, while other trigger failures are only
 * traced.
 */
#include <QxConf/NotifyStore.h>

#include "ConfNamespaces.h"

#include <QxConf/ConfBase.h>
#include <QxConf/Report.h>
#include <QxConf/SettingsWorker_i.h>
#include <QxConf/Trace.h>

#include <QxCtrl/ControlException.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/IllegalStateError_t.h>

#include <algorithm>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// Built when the library is loaded.
const String_t kEmpty("");
// Notify recognises check triggers by this prefix, so it also decides which failures are collected
// and which triggers follow the asynchronous setting.
const String_t kCheckPrefix("CHECK_POLICY:");
const String_t kEnablePrefix("ENABLE_POLICY:");
const String_t kDisablePrefix("DISABLE_POLICY:");
const String_t kRemovePrefix("REMOVE_POLICY:");
const String_t kFirstPrefix("FIRST_POLICY:");
const String_t kLastPrefix("LAST_POLICY:");
const String_t kSettingsType("configsettings");
const String_t kAsyncKey("ASYNC_CONTROL_NOTIFY");

// A warning with its detail bit: how the store traces failed triggers.
constexpr unsigned kWarnDetail = 18;

// The default stands for kRemove: SendQueue has already returned for a type without a queue before
// it asks for a prefix.
const String_t& PrefixOf(std::int32_t notificationType) {
    switch (notificationType) {
        case NotifyStore::kCheck: return kCheckPrefix;
        case NotifyStore::kEnable: return kEnablePrefix;
        case NotifyStore::kDisable: return kDisablePrefix;
        default: return kRemovePrefix;
    }
}

std::int32_t JobOf(std::int32_t notificationType) {
    switch (notificationType) {
        case NotifyStore::kCheck: return SettingsWorker_i::kCheckJob;
        case NotifyStore::kEnable: return SettingsWorker_i::kEnableJob;
        case NotifyStore::kDisable: return SettingsWorker_i::kDisableJob;
        default: return SettingsWorker_i::kRemoveJob;
    }
}

// Erasing a single match is enough, because AppendOnce keeps duplicates out of the lists.
void RemoveFirstEqual(std::vector<String_t>& list, const String_t& type) {
    auto found = std::find(list.begin(), list.end(), type);
    if (found != list.end()) list.erase(found);
}

void AppendOnce(std::vector<String_t>& list, const String_t& type) {
    if (std::find(list.begin(), list.end(), type) == list.end()) list.push_back(type);
}

}  // namespace

// --- ConfigHandler -----------------------------------------------------------------

NotifyStore::ConfigHandler::ConfigHandler(const QxMubConfig::ConfigNamespace_t& nameSpace) : m_namespace(nameSpace) {
    // The setting is read before Register, so this first value cannot overwrite one that a later
    // Update stores.
    m_asynchronous.store(m_namespace.Open().GetBool(kAsyncKey));
    m_namespace.Register(*this);
}

// Register was given a reference to this object, so it must be withdrawn before the object goes
// away.
NotifyStore::ConfigHandler::~ConfigHandler() { m_namespace.Unregister(*this); }

void NotifyStore::ConfigHandler::Update(const QxMubConfig::ChangedConfiguration_t& changed) {
    if (!changed.HasChanged(kAsyncKey)) return;
    m_asynchronous.store(changed.GetBool(kAsyncKey));
    Trace(GetPolicyTrace(), 17, [&] {
        return String_t("Asynchronous control notification is now ") + (IsAsynchronous() ? "on." : "off.");
    });
}

// --- NotifyStore ---------------------------------------------------------------------

NotifyStore::NotifyStore() : NotifyStore(QxCtrl::Control::GetClient(), SettingsWorker_i::GetProcessWorker()) {}

// Only the addresses of the client and the worker are taken, so both must outlive the store.
NotifyStore::NotifyStore(QxCtrl::Control::Client_i& control, SettingsWorker_i& settingsWorker)
    : m_configHandler(ConfNamespaces::ConfCore()), m_control(&control) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Initializing notification queue.", __FILE__, __LINE__);
    m_settingsWorker = &settingsWorker;
}

NotifyStore::~NotifyStore() = default;

// The const overload does the lookup; the cast merely takes back the constness added for that
// call.
NotifyStore::Queue* NotifyStore::QueueOf(std::int32_t notificationType) {
    return const_cast<Queue*>(static_cast<const NotifyStore*>(this)->QueueOf(notificationType));
}

// Gives null for an unknown type. SendQueues dereferences the result unchecked, so a new
// notification type needs a case here before it is sent.
const NotifyStore::Queue* NotifyStore::QueueOf(std::int32_t notificationType) const {
    switch (notificationType) {
        case kCheck: return &m_checkQueue;
        case kEnable: return &m_enableQueue;
        case kDisable: return &m_disableQueue;
        case kRemove: return &m_removeQueue;
        default: return nullptr;
    }
}

void NotifyStore::AddCheckNotification(const String_t& type, const String_t& id) { Insert(kCheck, type, id); }
void NotifyStore::AddEnableNotification(const String_t& type, const String_t& id) { Insert(kEnable, type, id); }
void NotifyStore::AddDisableNotification(const String_t& type, const String_t& id) { Insert(kDisable, type, id); }
void NotifyStore::AddRemoveNotification(const String_t& type, const String_t& id) { Insert(kRemove, type, id); }

bool NotifyStore::IsQueued(std::int32_t notificationType, const String_t& type, const String_t& id) const {
    const Queue* queue = QueueOf(notificationType);
    if (queue == nullptr) return false;
    auto ids = queue->find(type);
    return ids != queue->end() && ids->second.positions.count(id) != 0;
}

// Does nothing when the type or id is not queued. The stored position leads straight to the id in
// the order list, without a search.
void NotifyStore::DeleteQueued(std::int32_t notificationType, const String_t& type, const String_t& id) {
    Queue* queue = QueueOf(notificationType);
    if (queue == nullptr) return;
    auto ids = queue->find(type);
    if (ids == queue->end()) return;
    TypeIds& queued = ids->second;
    auto position = queued.positions.find(id);
    if (position == queued.positions.end()) return;
    queued.order.erase(position->second);
    queued.positions.erase(position);
    // A group goes with its last id. Otherwise the queue would not count as empty and SendQueue
    // would send a trigger without ids.
    if (queued.order.empty()) queue->erase(ids);
}

// Check and remove displace whatever is queued for the same type and id, while enable and disable
// displace only each other and give way to a queued check or remove. For example, enable then
// check leaves only the check; a disable after that is ignored, and a remove then replaces the
// check.
void NotifyStore::Insert(std::int32_t notificationType, const String_t& type, const String_t& id) {
    switch (notificationType) {
        case kCheck:
            DeleteQueued(kEnable, type, id);
            DeleteQueued(kDisable, type, id);
            DeleteQueued(kRemove, type, id);
            break;
        case kEnable:
        case kDisable:
            if (IsQueued(kCheck, type, id) || IsQueued(kRemove, type, id)) {
                Trace(GetPolicyTrace(), 25, [&] {
                    return String_t("policy is already in install or remove queue. Ignoring ") +
                           (notificationType == kEnable ? "enable" : "disable");
                });
                return;
            }
            DeleteQueued(notificationType == kEnable ? kDisable : kEnable, type, id);
            break;
        case kRemove:
            DeleteQueued(kEnable, type, id);
            DeleteQueued(kDisable, type, id);
            DeleteQueued(kCheck, type, id);
            break;
        default:
            // An unknown type has to stop here, since the queue pointer is dereferenced below
            // without a null check.
            Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(92));
    }
    TypeIds& queued = (*QueueOf(notificationType))[type];
    // An id queued twice keeps its first place, so the trigger names it once.
    if (queued.positions.count(id) != 0) return;
    // The map keeps an iterator into the order list for DeleteQueued, so that container's
    // iterators must survive insertions and erasures of other ids.
    queued.positions.emplace(id, queued.order.insert(queued.order.end(), id));
}

// A type stands in at most one of the two lists: the latest AddFirstPolicy or AddLastPolicy call
// wins.
void NotifyStore::AddFirstPolicy(const String_t& type) {
    RemoveFirstEqual(m_lastPolicyTypes, type);
    AppendOnce(m_firstPolicyTypes, type);
}

void NotifyStore::AddLastPolicy(const String_t& type) {
    RemoveFirstEqual(m_firstPolicyTypes, type);
    AppendOnce(m_lastPolicyTypes, type);
}

void NotifyStore::RemoveFirstPolicy(const String_t& type) { RemoveFirstEqual(m_firstPolicyTypes, type); }
void NotifyStore::RemoveLastPolicy(const String_t& type) { RemoveFirstEqual(m_lastPolicyTypes, type); }

// Sends nothing unless the type was announced with AddFirstPolicy or AddLastPolicy. The entry is
// erased before the trigger goes out, so one announcement gives at most one trigger, even if
// sending fails.
void NotifyStore::SendFirstLastPolicy(const String_t& type, std::int32_t which) {
    std::vector<String_t>& list = which == kFirstPolicy ? m_firstPolicyTypes : m_lastPolicyTypes;
    auto found = std::find(list.begin(), list.end(), type);
    if (found == list.end()) return;
    list.erase(found);
    if (type == kSettingsType) {
        Trace(GetPolicyTrace(), 25, [&] {
            return String_t("No first or last policy trigger for the internal config policy type '") + type + "'.";
        });
        return;
    }
    Notify((which == kFirstPolicy ? kFirstPrefix : kLastPrefix) + type, kEmpty);
}

// Each policy type gives one event: ids a and b queued for a check become the value "a b" under
// "CHECK_POLICY:" plus the type. Ids keep the order in which they were queued.
void NotifyStore::SendQueue(std::int32_t notificationType) {
    Queue* queue = QueueOf(notificationType);
    if (queue == nullptr) return;
    for (const auto& group : *queue) {
        const String_t& type = group.first;
        String_t value("");
        bool first = true;
        for (const String_t& id : group.second.order) {
            if (!first) value += " ";
            value += id;
            first = false;
        }

        // The first-policy trigger must precede the type's check trigger; its counterpart, the
        // last-policy trigger, follows the remove trigger below.
        if (notificationType == kCheck) SendFirstLastPolicy(type, kFirstPolicy);
        if (type == kSettingsType) {
            Trace(GetPolicyTrace(), 25,
                  [] { return String_t("Using internal config policy type for policy notification"); });
            m_settingsWorker->Insert(JobOf(notificationType), value);
            continue;
        }
        Notify(PrefixOf(notificationType) + type, value);
        if (notificationType == kRemove) SendFirstLastPolicy(type, kLastPolicy);
    }
    queue->clear();
}

// Errors of an earlier send are cleared first, so the exception describes this run alone. When it
// is thrown the queues are already empty, so a repeated call does not send the failed triggers
// again.
void NotifyStore::SendQueues(std::initializer_list<std::int32_t> notificationTypes) {
    m_sendErrors.Clear();
    for (std::int32_t notificationType : notificationTypes)
        if (!QueueOf(notificationType)->empty()) SendQueue(notificationType);
    if (m_sendErrors.IsEmpty()) return;
    QxMubMsg::Message_t failed = WarnMsg(91);
    failed.AddDetails(m_sendErrors);
    TraceMessage(GetPolicyTrace(), kWarnDetail, failed);
    throw QxCtrl::ControlException(failed);
}

void NotifyStore::SendAll() { SendQueues({kCheck, kEnable, kDisable, kRemove}); }

// Leaves queued checks and removals waiting. Failures of enable and disable triggers are not
// collected, so SendQueues has none to throw here.
void NotifyStore::SendStatus() { SendQueues({kEnable, kDisable}); }

// Does not pass on the exceptions caught below: each becomes a message that is traced and, for a
// check trigger, kept for SendQueues to throw.
void NotifyStore::Notify(const String_t& event, const String_t& value) {
    const bool collected = event.StartsWith(kCheckPrefix);
    Trace(GetPolicyTrace(), 25, [&] { return "Sending trigger '" + event + "' with value '" + value + "'."; });
    QxMubMsg::Message_t failure;
    try {
        QxCtrl::Control::Options options;
        // Only check triggers can be synchronous, and only while the setting is off; the others
        // are asynchronous whatever it says.
        options.SetAsynchronous(collected ? m_configHandler.IsAsynchronous() : true);
        // Read at every trigger, so that a changed core id takes effect at once.
        options.SetTargetID(ConfNamespaces::SecCore().Open().GetValue(ConfBase::GetCoreIdKey()));
        m_control->Notify(event, value, kEmpty, options);
        return;
    } catch (const QxCtrl::TargetException& e) {
        failure = WarnMsg(93) << kEmpty << event << value;
        failure.AddDetails(e.GetMessageList());
    } catch (const QxCtrl::EventException& e) {
        failure = WarnMsg(94) << event << value;
        failure.AddDetails(e.GetMessageList());
    } catch (const QxMubMsg::Exception_t& e) {
        failure = ErrorMsg(95) << event << value << kEmpty;
        failure.AddDetails(e.GetMessageList());
    }
    // Reached only after a caught exception, because a successful send returns inside the try
    // block.
    TraceMessage(GetPolicyTrace(), kWarnDetail, failure);
    if (collected) m_sendErrors.Add(failure);
}

}  // namespace QxConf
