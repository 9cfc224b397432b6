#pragma once
// Collects which policies the local policy operations changed and tells
// their consumers: one trigger to the control service per queue and policy
// type, with the container ids of that type joined by single blanks as the
// value. Policies of type "configsettings" are consumed inside the process:
// their queues become jobs of the settings worker instead.
//
//   queue    trigger prefix     settings job
//   check    "CHECK_POLICY:"    1    installed, or header changed
//   enable   "ENABLE_POLICY:"   3
//   disable  "DISABLE_POLICY:"  4
//   remove   "REMOVE_POLICY:"   2
//
// Besides the queues the store keeps the types whose first policy was
// installed ("FIRST_POLICY:<type>", sent just before the type's check
// trigger) and those whose last policy was removed ("LAST_POLICY:<type>",
// just after its remove trigger), both with an empty value.
//
// Queue rules (Insert): a removal wins over every earlier change of the same
// policy; a check replaces a queued enable, disable or removal; an enable or
// disable of a policy queued for check or removal is dropped, as the check
// or removal trigger covers it; enable and disable replace each other. A
// queue holds a (type, id) pair once; within a queue the types are in
// String_t order and the ids of a type in the order they were queued.
// Queued pairs stay until a send takes them, also across operations.
//
// Only failed "CHECK_POLICY:" triggers make a send fail (warning 91, thrown
// as QxCtrl::ControlException after every queue was sent and emptied);
// every other failed trigger is traced and forgotten.
//
// Lock: the store has none. It is a member of the policy operation object
// and every call except the change handler's runs under the operation
// mutex; the settings worker's own mutex is taken inside, never before it.
//
// Internal to the library; hosts do not see it.

#include <QxCtrl/Control.h>

#include <QxMub/ChangedConfiguration_t.h>
#include <QxMub/ConfigChangeHandler_i.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/String_t.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace QxConf {

class SettingsWorker_i;

class NotifyStore {
public:
    enum NotificationType : std::int32_t { kCheck = 1, kEnable = 2, kDisable = 3, kRemove = 4 };
    // Which list SendFirstLastPolicy sends.
    enum FirstLast : std::int32_t { kFirstPolicy = 0, kLastPolicy = 1 };

    // Follows key "ASYNC_CONTROL_NOTIFY" of its namespace ("conf.core"):
    // whether "CHECK_POLICY:" triggers are handed over asynchronously. It
    // registers itself when built and unregisters when destroyed. Update
    // runs on the configuration's notification thread while triggers read
    // the flag on theirs; the flag is an atomic.
    class ConfigHandler : public QxMubConfig::ConfigChangeHandler_i {
    public:
        // Opens the namespace (its exceptions pass), reads the key, registers.
        explicit ConfigHandler(const QxMubConfig::ConfigNamespace_t& nameSpace);
        ~ConfigHandler() override;
        ConfigHandler(const ConfigHandler&) = delete;
        ConfigHandler& operator=(const ConfigHandler&) = delete;

        // Other keys than "ASYNC_CONTROL_NOTIFY" change nothing.
        void Update(const QxMubConfig::ChangedConfiguration_t& changed) override;
        bool IsAsynchronous() const { return m_asynchronous.load(); }

    private:
        QxMubConfig::ConfigNamespace_t m_namespace;
        std::atomic<bool> m_asynchronous{false};
    };

    // Sends to the process's control service and settings worker.
    NotifyStore();
    // Sends to the given ones, which outlive the store (tests).
    NotifyStore(QxCtrl::Control::Client_i& control, SettingsWorker_i& settingsWorker);
    ~NotifyStore();
    NotifyStore(const NotifyStore&) = delete;
    NotifyStore& operator=(const NotifyStore&) = delete;

    // --- Queuing ---------------------------------------------------------------
    void AddCheckNotification(const QxMubStr::String_t& type, const QxMubStr::String_t& id);
    void AddEnableNotification(const QxMubStr::String_t& type, const QxMubStr::String_t& id);
    void AddDisableNotification(const QxMubStr::String_t& type, const QxMubStr::String_t& id);
    void AddRemoveNotification(const QxMubStr::String_t& type, const QxMubStr::String_t& id);
    // The queue rules above; another notification type is error 92, raised
    // as QxMubMsg::IllegalStateError_t with nothing queued.
    void Insert(std::int32_t notificationType, const QxMubStr::String_t& type, const QxMubStr::String_t& id);
    // A bad notification type: false, and nothing deleted.
    bool IsQueued(std::int32_t notificationType, const QxMubStr::String_t& type, const QxMubStr::String_t& id) const;
    void DeleteQueued(std::int32_t notificationType, const QxMubStr::String_t& type, const QxMubStr::String_t& id);

    // First and last policy of a type: adding to one list takes the type
    // out of the other.
    void AddFirstPolicy(const QxMubStr::String_t& type);
    void AddLastPolicy(const QxMubStr::String_t& type);
    void RemoveFirstPolicy(const QxMubStr::String_t& type);
    void RemoveLastPolicy(const QxMubStr::String_t& type);
    const std::vector<QxMubStr::String_t>& GetFirstPolicyTypes() const { return m_firstPolicyTypes; }
    const std::vector<QxMubStr::String_t>& GetLastPolicyTypes() const { return m_lastPolicyTypes; }

    // --- Sending -----------------------------------------------------------------
    // Sends the check, enable, disable and remove queues, in this order.
    // Failed check triggers: warning 91 thrown as QxCtrl::ControlException,
    // after all queues are sent and emptied.
    void SendAll();
    // The same for the enable and disable queues only; the check and remove
    // queues wait for the next SendAll.
    void SendStatus();
    // One queue: per type its triggers (or settings job), then empties it.
    void SendQueue(std::int32_t notificationType);
    // When the list (kFirstPolicy or kLastPolicy) holds the type, takes it
    // out and sends "FIRST_POLICY:<type>" or "LAST_POLICY:<type>" with an
    // empty value; "configsettings" is taken out without a trigger.
    void SendFirstLastPolicy(const QxMubStr::String_t& type, std::int32_t which);
    // One trigger. Never raises: a failure is traced (warning 93, 94 or
    // error 95); for a "CHECK_POLICY:" event it is also kept for the send.
    void Notify(const QxMubStr::String_t& event, const QxMubStr::String_t& value);

    // The failures of the last send.
    const QxMubMsg::MessageList_t& GetSendErrors() const { return m_sendErrors; }
    const ConfigHandler& GetConfigHandler() const { return m_configHandler; }

private:
    // The ids queued for one type, in the order they were queued, with their
    // positions, so that looking a pair up or taking it out does not walk
    // the type's ids (a status change of n policies of one type would cost
    // n^2 comparisons).
    struct TypeIds {
        std::list<QxMubStr::String_t> order;
        std::unordered_map<QxMubStr::String_t, std::list<QxMubStr::String_t>::iterator> positions;
    };
    // Types in String_t order; a type whose ids were all taken out is gone.
    using Queue = std::map<QxMubStr::String_t, TypeIds>;

    Queue* QueueOf(std::int32_t notificationType);
    const Queue* QueueOf(std::int32_t notificationType) const;
    void SendQueues(std::initializer_list<std::int32_t> notificationTypes);

    Queue m_checkQueue;
    Queue m_enableQueue;
    Queue m_disableQueue;
    Queue m_removeQueue;
    std::vector<QxMubStr::String_t> m_firstPolicyTypes;
    std::vector<QxMubStr::String_t> m_lastPolicyTypes;
    SettingsWorker_i* m_settingsWorker = nullptr;
    QxMubMsg::MessageList_t m_sendErrors;
    ConfigHandler m_configHandler;
    QxCtrl::Control::Client_i* m_control = nullptr;
};

}  // namespace QxConf
