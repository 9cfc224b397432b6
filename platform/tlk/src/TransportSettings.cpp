/*
 * Builds the transport's settings by letting configuration keys replace the struct's built-in
 * defaults one at a time. From starts with a default-made object, so a key that is absent or
 * unusable leaves its field as it was. Numbers pass through IntIn, which tests them against a
 * range, and the address is trimmed and taken only when something is left of it. Nothing here
 * reports a rejected value.
 */
#include "TransportSettings.h"

namespace QxTlkMsg {

namespace {

// A value outside low..high is replaced by the fallback, not clamped: SERVER_PORT 70000 gives
// 6750, not 65535. Both bounds are themselves allowed.
int IntIn(const QxMubConfig::Configuration_t& configuration, const char* key, int fallback, int low, int high) {
    const int value = configuration.GetInt(key, fallback);
    return value < low || value > high ? fallback : value;
}

}  // namespace

TransportSettings TransportSettings::From(const QxMubConfig::Configuration_t& configuration) {
    TransportSettings settings;
    // Port 0 is accepted for listening, where it asks the system for a free port, but not for the
    // remote port below, which must name a real one.
    settings.serverPort = IntIn(configuration, "SERVER_PORT", settings.serverPort, 0, 65535);
    settings.remotePort = IntIn(configuration, "REMOTE_PORT", settings.remotePort, 1, 65535);
    QxMubStr::String_t address = configuration.GetValue("SERVER_ADDRESS");
    address.Trim();
    if (!address.IsEmpty()) settings.serverAddress = address.Str();
    // The upper bound of the timeouts, 86400000 ms, is 24 hours.
    settings.connectTimeoutMs = IntIn(configuration, "CONNECT_TIMEOUT", settings.connectTimeoutMs, 1, 86400000);
    settings.readTimeoutMs = IntIn(configuration, "READ_TIMEOUT", settings.readTimeoutMs, 1, 86400000);
    // The fallback -1 lies outside the accepted range, so it can only mean "missing or unusable",
    // and the default in maxBody stays untouched. MAX_BODY_MEMORY works the same way.
    const int maxBody = IntIn(configuration, "MAX_BODY_SIZE", -1, 1024, 0x7fffffff);
    if (maxBody > 0) settings.maxBody = static_cast<std::size_t>(maxBody);
    settings.serverThreads =
        static_cast<std::size_t>(IntIn(configuration, "SERVER_THREADS", static_cast<int>(settings.serverThreads), 1, 1024));
    settings.handshakeTimeoutMs = IntIn(configuration, "HANDSHAKE_TIMEOUT", settings.handshakeTimeoutMs, 1, 86400000);
    settings.headTimeoutMs = IntIn(configuration, "HEADER_TIMEOUT", settings.headTimeoutMs, 1, 86400000);
    settings.requestTimeoutMs = IntIn(configuration, "REQUEST_TIMEOUT", settings.requestTimeoutMs, 1, 86400000);
    settings.writeTimeoutMs = IntIn(configuration, "WRITE_TIMEOUT", settings.writeTimeoutMs, 1, 86400000);
    settings.maxConnections = static_cast<std::size_t>(
        IntIn(configuration, "MAX_CONNECTIONS", static_cast<int>(settings.maxConnections), 1, 1000000));
    settings.maxConnectionsPerPeer = static_cast<std::size_t>(IntIn(
        configuration, "MAX_CONNECTIONS_PER_PEER", static_cast<int>(settings.maxConnectionsPerPeer), 1, 1000000));
    const int bodyMemory = IntIn(configuration, "MAX_BODY_MEMORY", -1, 1024, 0x7fffffff);
    if (bodyMemory > 0) settings.maxBodyMemory = static_cast<std::size_t>(bodyMemory);
    return settings;
}

}  // namespace QxTlkMsg
