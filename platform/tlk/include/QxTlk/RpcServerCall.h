#pragma once
// One call as its handler sees it: who calls, the request, and the way to
// answer. Valid during RpcServerHandler::Process only.

#include <QxTlk/RpcServerResponse.h>
#include <QxTlk/SOAPElement.h>

#include <QxMub/String_t.h>

#include <memory>
#include <string>

namespace QxTlkRpc {

struct RpcServerCallData;

class RpcServerCall {
public:
    // For the server of this library, which owns the data.
    explicit RpcServerCall(RpcServerCallData& data);
    ~RpcServerCall();
    RpcServerCall(const RpcServerCall&) = delete;
    RpcServerCall& operator=(const RpcServerCall&) = delete;

    // Over HTTPS the subject CN of the client's verified certificate; over
    // plain HTTP the id the client names, unverified.
    const QxMubStr::String_t& GetOriginatorID() const;
    // True only for a verified client certificate.
    bool Authenticated() const;
    const QxMubStr::String_t& GetTargetID() const;
    const QxMubStr::String_t& GetMethod() const;

    // Hands each argument element of the request to the first of args
    // that takes it (StartElement answers non-null), those that took
    // nothing yet first; elements that none takes are skipped. Exceptions
    // raised by the arguments pass unchanged.
    void ReadRequest(int count, QxTlkSoap::SOAPElement* const args[]);

    // The answer of this call (the same object when asked again).
    RpcServerResponse& CreateResponse();
    bool IsAnswered() const;

private:
    friend class RpcServerResponse;
    void Answer(std::string body);

    RpcServerCallData& m_data;
    std::unique_ptr<RpcServerResponse> m_response;
};

}  // namespace QxTlkRpc
