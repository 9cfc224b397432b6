#pragma once
// What a messenger delivers to a registered server: one request below the
// server's path, with the caller's identity as the messenger established
// it, and the answer the server gives back.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <memory>
#include <string>

namespace QxTlkMsg {

struct InboundMessage {
    QxMubStr::String_t path;
    std::string body;
    // Over HTTPS the subject CN of the verified client certificate; over
    // plain HTTP the id the client names (possibly empty).
    QxMubStr::String_t originator;
    bool authenticated = false;
    QxMubStr::String_t targetId;
};

struct OutboundMessage {
    int status = 200;
    std::string body;
};

class QX_EXPORT MessageHandler_i {
public:
    virtual ~MessageHandler_i() = default;
    // Relative to the messenger's base path.
    virtual const QxMubStr::String_t& GetBasePath() const = 0;
    // Never throws: every failure becomes an answer.
    virtual void Handle(const InboundMessage& request, OutboundMessage& answer) noexcept = 0;
};

using MessageHandler = std::shared_ptr<MessageHandler_i>;

}  // namespace QxTlkMsg
