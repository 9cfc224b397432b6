#pragma once
// A failure of the file system or of a stream.

#include <QxMub/Export.h>
#include <QxMub/RuntimeException_t.h>

namespace QxMubIo {

class QX_EXPORT IOException_t : public QxMubMsg::RuntimeException_t {
public:
    explicit IOException_t(const QxMubMsg::Message_t& message) : QxMubMsg::RuntimeException_t(message) {}
    explicit IOException_t(const QxMubMsg::MessageList_t& messages) : QxMubMsg::RuntimeException_t(messages) {}
    IOException_t(const IOException_t&) = default;
    ~IOException_t() override;
};

}  // namespace QxMubIo
