#pragma once
// A host name that the name service does not know.

#include <QxMub/IOException_t.h>

namespace QxMubNet {

class UnknownHostException_t : public QxMubIo::IOException_t {
public:
    explicit UnknownHostException_t(const QxMubMsg::Message_t& message) : QxMubIo::IOException_t(message) {}
    UnknownHostException_t(const UnknownHostException_t&) = default;
    ~UnknownHostException_t() override;
};

}  // namespace QxMubNet
