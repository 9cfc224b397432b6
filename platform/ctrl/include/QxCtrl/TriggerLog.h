#pragma once
// The control service of this node: every trigger becomes one line of the
// trigger log, data/ctrl/triggers.log below the data root, which the
// components that consume policies watch:
//
//   <local time> <event>:<value> target=<target id> async=<0|1>
//
// followed by " component=<target component>" when one was named. The
// event is "<kind>:<type name>" (or a kind alone), the value the container
// ids parted by single blanks.
//
// No type name, id, target or component can forge a line or a field:
// control characters and backslashes are escaped as in every log ("\n",
// "\r", "\t", "\\", "\xHH"), and so are the characters that part
// fields: blanks, ":" and "=" in the type name, the target and the
// component, ":" and "=" in the value (all as "\xHH"). A reader splits a
// line so: the time up to the first blank; the event's kind up to the next
// ":", its type name up to the next ":"; the value up to " target="; then
// the blank-separated key=value fields; the ids at the value's blanks; and
// only then undoes the escapes of each piece.
//
// A synchronous trigger is synced to disk before Notify returns. Lines of
// concurrent triggers never mix.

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
