#pragma once
// A logic error: an object not initialised or a call out of order.
// Deliberately outside the runtime family, like IllegalArgumentError_t.

#include <QxMub/Exception_t.h>
#include <QxMub/Export.h>

namespace QxMubMsg {

class QX_EXPORT IllegalStateError_t : public QxMubMsg::Exception_t {
public:
    explicit IllegalStateError_t(const QxMubMsg::Message_t& message) : QxMubMsg::Exception_t(message) {}
    explicit IllegalStateError_t(const QxMubMsg::MessageList_t& messages) : QxMubMsg::Exception_t(messages) {}
    IllegalStateError_t(const IllegalStateError_t&) = default;
    ~IllegalStateError_t() override;
};

}  // namespace QxMubMsg
