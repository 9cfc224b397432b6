#pragma once
// Failures of the control service client. The root kind is what the
// service raises when a trigger cannot be handed over at all; the two
// narrower kinds say that nothing on the node listens for the trigger's
// target or event.

#include <QxMub/Export.h>
#include <QxMub/RuntimeException_t.h>

namespace QxCtrl {

class QX_EXPORT ControlException : public QxMubMsg::RuntimeException_t {
public:
    explicit ControlException(const QxMubMsg::Message_t& message);
    explicit ControlException(const QxMubMsg::MessageList_t& messages);
    ControlException(const ControlException&) = default;
    ~ControlException() override;
};

// No component is registered under the trigger's target.
class TargetException : public ControlException {
public:
    explicit TargetException(const QxMubMsg::Message_t& message);
    TargetException(const TargetException&) = default;
    ~TargetException() override;
};

// No component is registered for the trigger's event.
class EventException : public ControlException {
public:
    explicit EventException(const QxMubMsg::Message_t& message);
    EventException(const EventException&) = default;
    ~EventException() override;
};

}  // namespace QxCtrl
