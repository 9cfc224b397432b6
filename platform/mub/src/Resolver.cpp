// The system's name service behind Resolver_i.

#include <QxMub/Resolver_i.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/UnknownHostException_t.h>

#include <arpa/inet.h>
#include <atomic>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QxMubNet {

using QxMubStr::String_t;

namespace {

[[noreturn]] void RaiseUnknown(const String_t& host, const char* why) {
    QxMubMsg::CreateError_t msg(String_t("The host name '%1' cannot be resolved: %2"));
    msg << host << why;
    throw UnknownHostException_t(msg);
}

// Expects an AF_INET or AF_INET6 entry, as any other family would be read as IPv6. A failed
// conversion gives an empty text, which Resolve reports as no address.
String_t AddressText(const addrinfo& ai) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = ai.ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(ai.ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(ai.ai_addr)->sin6_addr);
    if (!::inet_ntop(ai.ai_family, raw, text, sizeof text)) return String_t();
    return String_t(text);
}

class SystemResolver : public Resolver_i {
public:
    Answer Resolve(const String_t& host) override {
        if (host.IsEmpty()) RaiseUnknown(host, "empty name");
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Naming one socket type keeps getaddrinfo from listing the same address once per type.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_CANONNAME;
        addrinfo* list = nullptr;
        int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
        if (rc != 0 || !list) RaiseUnknown(host, rc == 0 ? "no address" : ::gai_strerror(rc));
        Answer answer;
        // Only the first entry of the list carries the canonical name; without one, the name asked
        // for is kept.
        answer.hostName = list->ai_canonname ? String_t(list->ai_canonname) : host;
        // Prefer IPv4 so that a name known with both families compares the
        // same way whichever family the resolver lists first.
        const addrinfo* primary = nullptr;
        for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
            if (ai->ai_family == AF_INET) { primary = ai; break; }
            // Remembers the first IPv6 entry but goes on looking, since a later IPv4 entry still
            // replaces it.
            if (!primary && ai->ai_family == AF_INET6) primary = ai;
        }
        // The text must be made before the list is freed, because primary points into it.
        if (primary) answer.address = AddressText(*primary);
        ::freeaddrinfo(list);
        if (answer.address.IsEmpty()) RaiseUnknown(host, "no address");
        return answer;
    }

    String_t LocalHostName() override {
        char name[HOST_NAME_MAX + 1] = {};
        // The last byte is held back and stays zero, so a name cut to fit is still terminated.
        if (::gethostname(name, sizeof name - 1) != 0) return String_t("localhost");
        return String_t(name);
    }
};

SystemResolver g_system;
std::atomic<Resolver_i*> g_replacement{nullptr};

}  // namespace

Resolver_i& GetResolver() {
    // Acquire pairs with the release in SetResolver, so a thread that sees the new pointer also
    // sees the object it points to fully built.
    Resolver_i* r = g_replacement.load(std::memory_order_acquire);
    return r ? *r : g_system;
}

// Null brings the system resolver back. The previous replacement is returned and never deleted
// here, so a caller can restore it later; the new one must outlive its use.
Resolver_i* SetResolver(Resolver_i* resolver) {
    return g_replacement.exchange(resolver, std::memory_order_acq_rel);
}

}  // namespace QxMubNet
