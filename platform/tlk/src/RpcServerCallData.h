#pragma once
// What the server keeps of one call while its handler runs.

#include "SOAPReader.h"

#include <QxTlk/MessageHandler.h>

#include <QxMub/String_t.h>

#include <string>

namespace QxTlkRpc {

struct RpcServerCallData {
    const QxTlkMsg::InboundMessage& request;
    QxTlkSoap::SOAPReader& reader;
    QxMubStr::String_t method;
    bool readFailed = false;
    bool answered = false;
    std::string answer;
};

}  // namespace QxTlkRpc
