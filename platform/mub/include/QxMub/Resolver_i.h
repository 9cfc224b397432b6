#pragma once
// The name service behind InetAddress_t. The real one asks the system's
// resolver (getaddrinfo, gethostname); tests install their own so that
// host names mean what the test says, whatever machine runs it.

#include <QxMub/String_t.h>

namespace QxMubNet {

class Resolver_i {
public:
    struct Answer {
        QxMubStr::String_t hostName;  // the canonical name of the host
        QxMubStr::String_t address;   // its primary address, numeric text
    };

    virtual ~Resolver_i() = default;
    // Raises UnknownHostException_t when the name cannot be resolved.
    virtual Answer Resolve(const QxMubStr::String_t& host) = 0;
    // The name this machine gives itself (not resolved).
    virtual QxMubStr::String_t LocalHostName() = 0;
};

// The resolver in use; never null.
Resolver_i& GetResolver();
// Test seam: the resolver answering from now on (nullptr: the system's
// again). Answers the previous replacement (nullptr for the system's).
Resolver_i* SetResolver(Resolver_i* resolver);

}  // namespace QxMubNet
