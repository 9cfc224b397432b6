#pragma once
// A logic error: a bad argument or index. Deliberately outside the runtime
// family, so that a clause catching RuntimeException_t lets it pass.

#include <QxMub/Exception_t.h>
#include <QxMub/Export.h>

namespace QxMubMsg {

class QX_EXPORT IllegalArgumentError_t : public QxMubMsg::Exception_t {
public:
    explicit IllegalArgumentError_t(const QxMubMsg::Message_t& message) : QxMubMsg::Exception_t(message) {}
    explicit IllegalArgumentError_t(const QxMubMsg::MessageList_t& messages) : QxMubMsg::Exception_t(messages) {}
    IllegalArgumentError_t(const IllegalArgumentError_t&) = default;
    ~IllegalArgumentError_t() override;
};

}  // namespace QxMubMsg
