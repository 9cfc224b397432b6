// A caller lacks the right to what it asked for. Carries only its message;
// a runtime exception of the platform.
#pragma once

#include <QxMub/Export.h>
#include <QxMub/Message_t.h>
#include <QxMub/RuntimeException_t.h>

namespace QxSecAuth {

class QX_EXPORT NotAuthorizedException : public QxMubMsg::RuntimeException_t {
 public:
  explicit NotAuthorizedException(const QxMubMsg::Message_t& message) : RuntimeException_t(message) {}
  NotAuthorizedException(const NotAuthorizedException&) = default;
  ~NotAuthorizedException() override;
};

}  // namespace QxSecAuth
