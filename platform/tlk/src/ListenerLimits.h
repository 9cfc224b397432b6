#pragma once
// What one client may hold of the server: read from "tlk.http.ext.conf"
// (TransportSettings) and enforced by the listener (ListenerSettings).

#include <cstddef>

namespace QxTlkMsg {

struct ListenerLimits {
    int handshakeTimeoutMs = 10000;
    // From the first byte of a request (or the end of the one before)
    // to the end of its head.
    int headTimeoutMs = 10000;
    // From the first byte of a request to the end of its body.
    int requestTimeoutMs = 120000;
    int writeTimeoutMs = 30000;
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerPeer = 64;
    std::size_t maxBodyMemory = 256u << 20;
};

}  // namespace QxTlkMsg
