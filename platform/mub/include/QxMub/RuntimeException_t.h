#pragma once
// Failures of the environment at run time (files, network, data). Callers
// catch this family to report and go on; logic errors stay outside it.

#include <QxMub/Exception_t.h>
#include <QxMub/Export.h>

namespace QxMubMsg {

class QX_EXPORT RuntimeException_t : public QxMubMsg::Exception_t {
public:
    explicit RuntimeException_t(const QxMubMsg::Message_t& message) : QxMubMsg::Exception_t(message) {}
    explicit RuntimeException_t(const QxMubMsg::MessageList_t& messages) : QxMubMsg::Exception_t(messages) {}
    RuntimeException_t(const RuntimeException_t&) = default;
    ~RuntimeException_t() override;
};

}  // namespace QxMubMsg
