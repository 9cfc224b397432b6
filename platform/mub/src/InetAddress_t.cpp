#include <QxMub/InetAddress_t.h>

#include <QxMub/Resolver_i.h>
#include <QxMub/UnknownHostException_t.h>

namespace QxMubNet {

InetAddress_t::InetAddress_t(const QxMubStr::String_t& host) {
    Resolver_i::Answer answer = GetResolver().Resolve(host);
    m_hostName = answer.hostName;
    m_address = answer.address;
}

InetAddress_t InetAddress_t::GetLocalHost() {
    Resolver_i& resolver = GetResolver();
    QxMubStr::String_t own = resolver.LocalHostName();
    try {
        return InetAddress_t(own);
    } catch (const UnknownHostException_t&) {
        return InetAddress_t(own, QxMubStr::String_t("127.0.0.1"));
    }
}

}  // namespace QxMubNet
