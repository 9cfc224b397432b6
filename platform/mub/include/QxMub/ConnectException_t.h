#pragma once
// A remote call that could not be made or answered.

#include <QxMub/Export.h>
#include <QxMub/IOException_t.h>

namespace QxMubNet {

class QX_EXPORT ConnectException_t : public QxMubIo::IOException_t {
public:
    explicit ConnectException_t(const QxMubMsg::Message_t& message) : QxMubIo::IOException_t(message) {}
    explicit ConnectException_t(const QxMubMsg::MessageList_t& messages) : QxMubIo::IOException_t(messages) {}
    ConnectException_t(const ConnectException_t&) = default;
    ~ConnectException_t() override;
};

}  // namespace QxMubNet
