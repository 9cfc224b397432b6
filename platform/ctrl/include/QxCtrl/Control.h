#pragma once
// The client of the node's control service: hands one trigger (an event
// text, a value text, a target component) to the components that consume
// it.
//
// Control::Notify goes to the process's client, which is the trigger log
// (TriggerLog.h) unless a caller passes its own Client_i. Classes that send
// triggers take a Client_i& so that tests can put a recording fake in its
// place; nothing else in the process changes for them.

#include <QxMub/String_t.h>

namespace QxCtrl {

class Control {
public:
    // How one trigger is delivered.
    class Options {
    public:
        // Synchronous triggers are on disk when Notify returns.
        Options& SetAsynchronous(bool asynchronous);
        bool GetAsynchronous() const { return m_asynchronous; }
        // The node-side agent the trigger is meant for.
        Options& SetTargetID(const QxMubStr::String_t& targetId);
        const QxMubStr::String_t& GetTargetID() const { return m_targetId; }

    private:
        bool m_asynchronous = false;
        QxMubStr::String_t m_targetId = QxMubStr::String_t("");
    };

    // One real implementation (TriggerLog), fakes in the tests. Notify
    // returns normally when the trigger was handed over, and raises
    // ControlException (or TargetException / EventException) when not.
    class Client_i {
    public:
        virtual ~Client_i() = default;
        virtual void Notify(const QxMubStr::String_t& event, const QxMubStr::String_t& value,
                            const QxMubStr::String_t& targetComponent, const Options& options) = 0;
    };

    // The process's client: the trigger log below the data root. Lives for
    // the life of the process.
    static Client_i& GetClient();

    // GetClient().Notify(...).
    static void Notify(const QxMubStr::String_t& event, const QxMubStr::String_t& value,
                       const QxMubStr::String_t& targetComponent, const Options& options);
};

}  // namespace QxCtrl
