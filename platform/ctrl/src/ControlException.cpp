/*
 * Passes each message up to the platform's runtime exception. The narrower kinds go through
 * ControlException, so a handler for that class catches them too, and one that tells them apart
 * must name them first.
 */
#include <QxCtrl/ControlException.h>

namespace QxCtrl {

ControlException::ControlException(const QxMubMsg::Message_t& message) : QxMubMsg::RuntimeException_t(message) {}
ControlException::ControlException(const QxMubMsg::MessageList_t& messages)
    : QxMubMsg::RuntimeException_t(messages) {}
ControlException::~ControlException() = default;

TargetException::TargetException(const QxMubMsg::Message_t& message) : ControlException(message) {}
TargetException::~TargetException() = default;

EventException::EventException(const QxMubMsg::Message_t& message) : ControlException(message) {}
EventException::~EventException() = default;

}  // namespace QxCtrl
