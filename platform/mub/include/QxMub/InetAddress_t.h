#pragma once
// A host resolved to its canonical name and primary address. Two
// addresses are equal when their primary addresses are; a name given by a
// caller and the name of this machine are compared through what they
// resolve to, never as typed.

#include <QxMub/String_t.h>

namespace QxMubNet {

class InetAddress_t {
public:
    InetAddress_t() = default;  // no host: null name and address
    // Resolves the name now; raises UnknownHostException_t.
    explicit InetAddress_t(const QxMubStr::String_t& host);

    // This machine. When its own name does not resolve, the address is the
    // loopback address and the name the one the machine gives itself.
    static InetAddress_t GetLocalHost();

    QxMubStr::String_t GetHostName() const { return m_hostName; }
    QxMubStr::String_t GetHostAddress() const { return m_address; }

    friend bool operator==(const InetAddress_t& a, const InetAddress_t& b) {
        return a.m_address == b.m_address;
    }

private:
    InetAddress_t(const QxMubStr::String_t& hostName, const QxMubStr::String_t& address)
        : m_hostName(hostName), m_address(address) {}

    QxMubStr::String_t m_hostName;
    QxMubStr::String_t m_address;
};

}  // namespace QxMubNet
