/*
 * Gives handlers without per-call setup or cleanup hooks that do nothing.
 */
#include <QxTlk/RpcServerHandler.h>

namespace QxTlkRpc {

RpcServerHandler::~RpcServerHandler() = default;

void RpcServerHandler::BeginCall() {}

void RpcServerHandler::EndCall() {}

}  // namespace QxTlkRpc
