#pragma once
// Serves the calls of one method. The server calls BeginCall, Process and
// EndCall, in this order, for every call, on its own threads (several at
// once unless the server is thread-safe); EndCall comes also when Process
// throws. Virtual operations in this order: destructor, Process,
// BeginCall, EndCall.

namespace QxTlkRpc {

class RpcServerCall;

class RpcServerHandler {
public:
    virtual ~RpcServerHandler();
    // Reads the request (RpcServerCall::ReadRequest) and answers it
    // (CreateResponse, SetArgs, SendResponse). An exception that leaves
    // Process is answered with a SOAP fault.
    virtual void Process(RpcServerCall& call) = 0;
    virtual void BeginCall();
    virtual void EndCall();

protected:
    RpcServerHandler() = default;
    RpcServerHandler(const RpcServerHandler&) = default;
    RpcServerHandler& operator=(const RpcServerHandler&) = default;
};

}  // namespace QxTlkRpc
