#pragma once
// A name service that knows only the hosts a test gives it. Installed for
// the lifetime of the object; the previous resolver comes back after.

#include <QxMub/CreateMessage.h>
#include <QxMub/Resolver_i.h>
#include <QxMub/UnknownHostException_t.h>

#include <map>
#include <string>

namespace QxTest {

class FakeResolver : public QxMubNet::Resolver_i {
public:
    FakeResolver() : m_previous(QxMubNet::SetResolver(this)) {}
    ~FakeResolver() override { QxMubNet::SetResolver(m_previous); }
    FakeResolver(const FakeResolver&) = delete;
    FakeResolver& operator=(const FakeResolver&) = delete;

    // name resolves to the canonical host name and address given.
    void Add(const std::string& name, const std::string& hostName, const std::string& address) {
        m_hosts[name] = Answer{QxMubStr::String_t(hostName), QxMubStr::String_t(address)};
    }
    void SetLocalName(const std::string& name) { m_local = name; }
    int Lookups() const { return m_lookups; }

    Answer Resolve(const QxMubStr::String_t& host) override {
        ++m_lookups;
        auto it = m_hosts.find(host.Str());
        if (it == m_hosts.end()) {
            QxMubMsg::CreateError_t msg(QxMubStr::String_t("unknown test host '%1'"));
            msg << host;
            throw QxMubNet::UnknownHostException_t(msg);
        }
        return it->second;
    }
    QxMubStr::String_t LocalHostName() override { return QxMubStr::String_t(m_local); }

private:
    QxMubNet::Resolver_i* m_previous;
    std::map<std::string, Answer> m_hosts;
    std::string m_local = "localnode";
    int m_lookups = 0;
};

}  // namespace QxTest
