#pragma once
// What the request handler and configuration server tests share: fakes of
// the policy operations and of the rights check, recorders of the audit and
// the application log, a node serving on a free loopback port (plain HTTP,
// or HTTPS with a throw-away PKI) and a raw client that answers the return
// value and text of a call as they travel.
//
//     ServerTest::Node node;                 // data root, audit log on
//     node.Start();                          // ConfigServer over the fakes
//     node.rights.Grant(QxConf::kRightList);
//     auto answer = node.List(selection);    // value, text, headers

#include <QxConf/AuditLog.h>
#include <QxConf/ConfigServer.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyOperations_i.h>
#include <QxConf/RightsCheck_i.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionImpl.h>

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcCall.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/ConfigBase_t.h>
#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/URI_t.h>

#include <ScopedEnv.h>
#include <TempDir.h>
#include <TestPki.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ServerTest {

using QxMubStr::String_t;

// One call the handlers made on the policy operations.
struct OpCall {
    std::string name;  // "Remove", "SetStatus", ... as the interface names them
    std::string originator;
    std::string string1;
    int change = 0;
    int selectionKind = -1;
    std::string selectionValue;
    bool notify = true;
    std::string bytes;
    int enableState = -2;
};

// Records every call; onCall (when set) runs inside the call, so a test can
// make an operation fail or wait there.
class FakeOperations : public QxConf::PolicyOperations_i {
public:
    using Options = QxConf::PolicyForwarder::OptionsImpl;

    void InstallTask(const String_t& originator, const QxMubArray::CharArray_t& array,
                     const QxConf::InstallOptionsImpl& options) override {
        OpCall c = Base("InstallTask", originator);
        c.bytes = array.ToStdString();
        c.notify = options.GetNotify();
        c.enableState = options.GetEnableState();
        Record(c);
    }
    void InstallPackageTask(const String_t& originator, const QxMubArray::CharArray_t& package,
                            const QxConf::InstallOptionsImpl& options) override {
        OpCall c = Base("InstallPackageTask", originator);
        c.bytes = package.ToStdString();
        c.notify = options.GetNotify();
        c.enableState = options.GetEnableState();
        Record(c);
    }
    void Remove(const String_t& originator, const QxConf::Selection& sel, const Options& opt) override {
        Record(With(Base("Remove", originator), sel, opt));
    }
    void SetStatus(const String_t& originator, const QxConf::Selection& sel, int change,
                   const Options& opt) override {
        OpCall c = With(Base("SetStatus", originator), sel, opt);
        c.change = change;
        Record(c);
    }
    void ModifyCategory(const String_t& originator, const String_t& category, const QxConf::Selection& sel,
                        const Options& opt, int change) override {
        OpCall c = With(Base("ModifyCategory", originator), sel, opt);
        c.string1 = category.Str();
        c.change = change;
        Record(c);
    }
    void RemoveAllCategories(const String_t& originator, const QxConf::Selection& sel, const Options& opt) override {
        Record(With(Base("RemoveAllCategories", originator), sel, opt));
    }
    void SetOwner(const String_t& originator, const String_t& owner, const QxConf::Selection& sel,
                  const Options& opt) override {
        OpCall c = With(Base("SetOwner", originator), sel, opt);
        c.string1 = owner.Str();
        Record(c);
    }
    void ModifyAttributes(const String_t& originator, const String_t& attribute, const QxConf::Selection& sel,
                          const Options& opt, int change) override {
        OpCall c = With(Base("ModifyAttributes", originator), sel, opt);
        c.string1 = attribute.Str();
        c.change = change;
        Record(c);
    }
    void RemoveAllAttributes(const String_t& originator, const QxConf::Selection& sel, const Options& opt) override {
        Record(With(Base("RemoveAllAttributes", originator), sel, opt));
    }
    void SendNotify(const String_t& originator) override { Record(Base("SendNotify", originator)); }
    void ReinitCache(const String_t& originator) override { Record(Base("ReinitCache", originator)); }
    QxConf::PolicyContainer GetPolicyContainer(const String_t& originator, const QxConf::Selection& sel) override {
        Record(With(Base("GetPolicyContainer", originator), sel, Options()));
        std::lock_guard<std::mutex> lock(m_mutex);
        return listResult;
    }

    std::vector<OpCall> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const OpCall& c : Calls()) names.push_back(c.name);
        return names;
    }

    // Runs inside each call, after it is recorded (throw here to fail it).
    std::function<void(const OpCall&)> onCall;
    QxConf::PolicyContainer listResult;

private:
    static OpCall Base(const char* name, const String_t& originator) {
        OpCall c;
        c.name = name;
        c.originator = originator.Str();
        return c;
    }
    static OpCall With(OpCall c, const QxConf::Selection& sel, const Options& opt) {
        c.selectionKind = sel.GetImpl().GetKind();
        c.selectionValue = sel.GetImpl().GetValue().Str();
        c.notify = opt.GetNotify();
        return c;
    }
    void Record(const OpCall& c) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(c);
        }
        if (onCall) onCall(c);
    }

    mutable std::mutex m_mutex;
    std::vector<OpCall> m_calls;
};

// Grants the rights given; records what it was asked; raises when told to.
class FakeRights : public QxConf::RightsCheck_i {
public:
    struct Ask {
        std::string originator;
        std::uint32_t right;
        bool authenticated;
    };

    bool IsAuthorized(const String_t& originator, QxConf::AuthorizationRight right,
                      bool authenticated) const override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asks.push_back(Ask{originator.Str(), static_cast<std::uint32_t>(right), authenticated});
        }
        if (m_throws.load())
            throw QxMubIo::IOException_t(QxMubMsg::CreateError_t(String_t("authorization settings unreadable")));
        return (m_granted.load() & right) == static_cast<std::uint32_t>(right);
    }

    void Grant(std::uint32_t rights) { m_granted = rights; }
    void Throw(bool on = true) { m_throws = on; }
    std::vector<Ask> Asks() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asks;
    }

private:
    std::atomic<std::uint32_t> m_granted{0};
    std::atomic<bool> m_throws{false};
    mutable std::mutex m_mutex;
    mutable std::vector<Ask> m_asks;
};

// Keeps what is written to it; as the application log it takes that log's
// place for its lifetime.
class RecordingLog : public QxMubLog::Log_t {
public:
    enum class Role { kPlain, kApplicationLog };
    explicit RecordingLog(Role role = Role::kPlain) : m_role(role) {
        if (m_role == Role::kApplicationLog) m_previous = QxMubLog::SetApplicationLog(this);
    }
    ~RecordingLog() override {
        if (m_role == Role::kApplicationLog) QxMubLog::SetApplicationLog(m_previous);
    }

    bool IsDefined() const override { return true; }
    void Write(const QxMubMsg::MessageList_t& messages, unsigned) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& m : messages) m_entries.push_back(m);
    }
    std::vector<QxMubMsg::Message_t> Entries() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<unsigned> Numbers() const {
        std::vector<unsigned> numbers;
        for (const auto& m : Entries()) numbers.push_back(m.GetNumber());
        return numbers;
    }
    // Each entry formatted with its details, one text per entry.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : Entries()) texts.push_back(m.Format(37).Str());
        return texts;
    }
    bool Contains(const std::string& part) const {
        for (const auto& t : Texts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    Role m_role;
    QxMubLog::Log_t* m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::vector<QxMubMsg::Message_t> m_entries;
};

inline bool Contains(const String_t& text, const std::string& part) {
    return text.Str().find(part) != std::string::npos;
}

// The answer of a call as it travelled.
struct Answer {
    std::int32_t value = -1000;  // no answer element
    String_t text;
};

// A data root of its own with the audit log on; a node serving the
// configuration server over the fakes on a free loopback port; clients.
class Node {
    // First: everything below lives in this data root.
    QxTest::TempDir m_root{"qxserver"};
    QxTest::ScopedEnv m_env;

public:
    static constexpr const char* kServerAlias = "node01";

    Node() : m_env("QX_DATA_DIR", m_root.Path().string()) {
        WriteDefaults("[conf.server]\nAUDIT_LOGGING = true\n");
        auto log = std::make_unique<RecordingLog>();
        auditRecords = log.get();
        auditLog = std::make_unique<QxConf::AuditLog>(std::move(log));
    }
    ~Node() {
        server.reset();
        messenger = QxTlkMsg::Messenger();
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::filesystem::path& Root() const { return m_root.Path(); }

    // Shipped defaults of the node, written before anything reads them.
    static void WriteDefaults(const std::string& ini) {
        const std::filesystem::path dir = QxMubConfig::ConfigBase_t::GetConfigDirectory().Str();
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "default_settings.ini", std::ios::binary) << ini;
    }
    static void SetLocal(const char* nameSpace, const char* key, const std::string& value) {
        QxMubConfig::Configuration_t config{String_t(nameSpace)};
        config.SetAttrValue(key, value);
        QxMubConfig::ConfigUpdate_t update;
        update.SetConfig(config);
        update.Apply();
    }

    // Any free port on loopback.
    static QxMubConfig::Configuration_t TransportConfig() {
        QxMubConfig::Configuration_t config{String_t("tlk.http.ext.conf")};
        config.SetAttrValue("SERVER_PORT", "0");
        config.SetAttrValue("CONNECT_TIMEOUT", "5000");
        config.SetAttrValue("READ_TIMEOUT", "60000");
        return config;
    }

    // The node's key store and certificate: calls then travel over HTTPS
    // and the callers are authenticated by their certificates.
    void UseHttps() {
        m_pki = std::make_unique<QxTest::TestPki>(Root(), QxTest::KeyType::Ec);
        m_pki->MakeStandard();
        m_pki->Issue(kServerAlias, QxTest::TestPki::kCa);
        m_pki->WriteKeyEntry(kServerAlias);
        SetLocal("sec.cm.certificates", "CERT_INSTALLED", "true");
    }
    bool IsHttps() const { return m_pki != nullptr; }
    QxTest::TestPki& Pki() { return *m_pki; }

    // A listening messenger of the test's and the configuration server on it.
    void Start(const QxConf::ConfigServer::Services& services) {
        QxTlkMsg::Messenger::Options options;
        if (m_pki) options.SetKeyStore(m_pki->KeyStoreDirectory(), kServerAlias);
        messenger = QxTlkMsg::Messenger(TransportConfig(), options);
        server = std::make_unique<QxConf::ConfigServer>(services);
        server->Start(&messenger);
    }
    // Over the fakes.
    void Start() {
        Start(QxConf::ConfigServer::Services{&operations, &rights, auditLog.get(), [this] { ++workerStops; }});
    }

    // A client messenger naming (plain HTTP) or proving (HTTPS) the alias;
    // by default "mgmt01" over plain HTTP and the PKI's signer over HTTPS.
    QxTlkMsg::Messenger Client(const char* alias = nullptr) const {
        if (alias == nullptr) alias = m_pki ? QxTest::TestPki::kSigner : "mgmt01";
        QxTlkMsg::Messenger::Options options;
        options.SendOnly(true);
        if (m_pki) {
            options.SetKeyStore(m_pki->KeyStoreDirectory(), alias);
        } else {
            options.SetKeyStore({}, alias);
        }
        return QxTlkMsg::Messenger(TransportConfig(), options);
    }

    std::string Address(const char* rpcPath = "/tlkrpcserver") const {
        return std::string(messenger.IsSecure() ? "https" : "http") + "://127.0.0.1:" +
               std::to_string(messenger.GetListenPort()) + "/com.zt.qx.conf.core" + rpcPath;
    }

    // One call with the arguments; the answer's value and text (under the
    // names given) and any further receivers are filled.
    Answer Call(const char* method, std::vector<QxTlkSoap::SOAPElement*> args, const char* valueName,
                const char* textName, std::vector<QxTlkSoap::SOAPElement*> receivers = {},
                const char* alias = nullptr, const char* rpcPath = "/tlkrpcserver") const {
        QxTlkRpc::RpcClient client(TransportConfig(), Client(alias));
        QxTlkRpc::RpcCall call =
            client.CreateCall(QxMubNet::URI_t(Address(rpcPath)), QxTlkRpc::RpcCall::Options().SetTargetID(""));
        call.SetMethod(method);
        call.SetArgs(static_cast<int>(args.size()), args.data());
        Answer answer;
        QxTlkSoap::SOAPArgInt valueArg(valueName, &answer.value);
        QxTlkSoap::SOAPArgUnicodeString textArg(textName, &answer.text);
        std::vector<QxTlkSoap::SOAPElement*> all{&valueArg, &textArg};
        all.insert(all.end(), receivers.begin(), receivers.end());
        call.Invoke(static_cast<int>(all.size()), all.data(), "UTF-8");
        return answer;
    }

    // A plain function of the server ("mgrconf", "checkpolicy") with text
    // parameters.
    std::int32_t CallFunction(const char* name, const std::vector<std::string>& params,
                              const char* rpcPath = "/tlkrpcserver") const {
        std::vector<std::unique_ptr<QxTlkSoap::SOAPArgUnicodeString>> owned;
        std::vector<QxTlkSoap::SOAPElement*> args;
        for (std::size_t i = 0; i < params.size(); ++i) {
            owned.push_back(std::make_unique<QxTlkSoap::SOAPArgUnicodeString>(
                String_t("param" + std::to_string(i)), String_t(params[i])));
            args.push_back(owned.back().get());
        }
        QxTlkRpc::RpcClient client(TransportConfig(), Client());
        QxTlkRpc::RpcCall call =
            client.CreateCall(QxMubNet::URI_t(Address(rpcPath)), QxTlkRpc::RpcCall::Options().SetTargetID(""));
        call.SetMethod(name);
        call.SetArgs(static_cast<int>(args.size()), args.data());
        std::int32_t value = -1000;
        QxTlkSoap::SOAPArgInt result("return", &value);
        QxTlkSoap::SOAPElement* receivers[] = {&result};
        call.Invoke(1, receivers, "UTF-8");
        return value;
    }

    FakeOperations operations;
    FakeRights rights;
    RecordingLog* auditRecords = nullptr;
    std::unique_ptr<QxConf::AuditLog> auditLog;
    RecordingLog applicationLog{RecordingLog::Role::kApplicationLog};
    std::atomic<int> workerStops{0};
    QxTlkMsg::Messenger messenger;
    std::unique_ptr<QxConf::ConfigServer> server;

private:
    std::unique_ptr<QxTest::TestPki> m_pki;
};

}  // namespace ServerTest
