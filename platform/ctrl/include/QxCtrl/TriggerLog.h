#pragma once
// The control service of this node: every trigger becomes one line of the
// trigger log, data/ctrl/triggers.log below the data root, which the
// components that consume policies watch:
//
//   <local time> <event>:<value> target=<target id> async=<0|1>
//
// followed by " component=<target component>" when one was named. Control
// characters (and backslashes) of the texts are escaped, so that no policy
// type name or id can forge a line. A synchronous trigger is synced to
// disk before Notify returns. Lines of concurrent triggers never mix.

#include <QxCtrl/Control.h>

#include <string>

namespace QxCtrl {

class TriggerLog : public Control::Client_i {
public:
    // The log below the data root, found anew at each trigger.
    TriggerLog() = default;
    // A log at a fixed path (tools, tests).
    explicit TriggerLog(const QxMubStr::String_t& path);

    // Raises ControlException when the line cannot be written (or synced).
    void Notify(const QxMubStr::String_t& event, const QxMubStr::String_t& value,
                const QxMubStr::String_t& targetComponent, const Control::Options& options) override;

    // The file written to.
    QxMubStr::String_t GetPath() const;

    // The line written for a trigger, without its time and line feed.
    static std::string FormatTrigger(const QxMubStr::String_t& event, const QxMubStr::String_t& value,
                                     const QxMubStr::String_t& targetComponent, const Control::Options& options);

private:
    QxMubStr::String_t m_path;  // null: below the data root
};

}  // namespace QxCtrl
