#pragma once
// The values of namespace "tlk.http.ext.conf" that the transport uses,
// read from the configuration a messenger, client or server is given.

#include <QxMub/Configuration_t.h>

#include <cstddef>
#include <string>

namespace QxTlkMsg {

struct TransportSettings {
    static constexpr int kDefaultPort = 6750;

    int serverPort = kDefaultPort;
    std::string serverAddress = "127.0.0.1";
    int remotePort = kDefaultPort;
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 300000;
    std::size_t maxBody = 64u << 20;
    std::size_t serverThreads = 32;
    // What one client may hold of the server.
    int handshakeTimeoutMs = 10000;
    int headerTimeoutMs = 10000;
    int requestTimeoutMs = 120000;
    int writeTimeoutMs = 30000;
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerPeer = 64;
    std::size_t maxBodyMemory = 256u << 20;

    // Missing or unusable values keep their defaults.
    static TransportSettings From(const QxMubConfig::Configuration_t& configuration);
};

}  // namespace QxTlkMsg
