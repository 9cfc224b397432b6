#pragma once
// The values of namespace "tlk.http.ext.conf" that the transport uses,
// read from the configuration a messenger, client or server is given.

#include "ListenerLimits.h"

#include <QxMub/Configuration_t.h>

#include <cstddef>
#include <string>

namespace QxTlkMsg {

// The listener limits are what one client may hold of the server.
struct TransportSettings : ListenerLimits {
    static constexpr int kDefaultPort = 6750;

    int serverPort = kDefaultPort;
    std::string serverAddress = "127.0.0.1";
    int remotePort = kDefaultPort;
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 300000;
    std::size_t maxBody = 64u << 20;
    std::size_t serverThreads = 32;

    // Missing or unusable values keep their defaults.
    static TransportSettings From(const QxMubConfig::Configuration_t& configuration);
};

}  // namespace QxTlkMsg
