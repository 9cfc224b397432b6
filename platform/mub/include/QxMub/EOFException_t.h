#pragma once
// A stream ended before what had to be read.

#include <QxMub/IOException_t.h>

namespace QxMubIo {

class EOFException_t : public QxMubIo::IOException_t {
public:
    explicit EOFException_t(const QxMubMsg::Message_t& message) : QxMubIo::IOException_t(message) {}
    explicit EOFException_t(const QxMubMsg::MessageList_t& messages) : QxMubIo::IOException_t(messages) {}
    EOFException_t(const EOFException_t&) = default;
    ~EOFException_t() override;
};

}  // namespace QxMubIo
