// Shared pieces of the communication tests: a data root per test case, the
// transport configuration, an echo handler and a look into fault answers.
#pragma once

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/RpcServerHandler.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>

#include <ScopedEnv.h>
#include <TempDir.h>
#include <TestPki.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace QxTlkTest {

// Every test case gets its own data root: configuration store, key store.
class DataRootTest : public ::testing::Test {
protected:
    DataRootTest() : m_env("QX_DATA_DIR", m_root.Path().string()) {}

    const std::filesystem::path& Root() const { return m_root.Path(); }

    static void SetNodeSetting(const char* nameSpace, const char* key, const char* value) {
        QxMubConfig::Configuration_t config{QxMubStr::String_t(nameSpace)};
        config.SetAttrValue(key, value);
        QxMubConfig::ConfigUpdate_t update;
        update.SetConfig(config);
        update.Apply();
    }

    // Any free port, and the given body limit.
    static QxMubConfig::Configuration_t TransportConfig(const char* maxBody = nullptr) {
        QxMubConfig::Configuration_t config{QxMubStr::String_t("tlk.http.ext.conf")};
        config.SetAttrValue("SERVER_PORT", "0");
        config.SetAttrValue("CONNECT_TIMEOUT", "5000");
        config.SetAttrValue("READ_TIMEOUT", "60000");
        if (maxBody != nullptr) config.SetAttrValue("MAX_BODY_SIZE", maxBody);
        return config;
    }

    // One "echo" call of the number to the server listening on port, over
    // HTTPS as the test signer when there is a PKI, else over the server's
    // scheme as "mgmt01"; answers "Twice".
    static std::int32_t EchoNumber(const QxTlkMsg::Messenger& server, bool secure, const QxTest::TestPki* pki,
                                   std::int32_t number) {
        QxTlkMsg::Messenger::Options options;
        options.SendOnly(true);
        options.SetKeyStore(pki ? pki->KeyStoreDirectory() : std::filesystem::path(),
                            pki ? QxTest::TestPki::kSigner : "mgmt01");
        QxTlkMsg::Messenger client(TransportConfig(), options);
        QxTlkRpc::RpcClient rpc(TransportConfig(), client);
        const std::string address = std::string(secure ? "https" : "http") + "://127.0.0.1:" +
                                    std::to_string(server.GetListenPort()) + "/node/rpc";
        QxTlkRpc::RpcCall call = rpc.CreateCall(QxMubNet::URI_t(address), QxTlkRpc::RpcCall::Options());
        QxTlkSoap::SOAPArgInt numberArg("Number", number);
        QxTlkSoap::SOAPElement* args[] = {&numberArg};
        call.SetMethod("echo");
        call.SetArgs(1, args);
        std::int32_t twice = 0;
        QxTlkSoap::SOAPArgInt receiver("Twice", &twice);
        QxTlkSoap::SOAPElement* receivers[] = {&receiver};
        call.Invoke(1, receivers, "UTF-8");
        return twice;
    }

private:
    QxTest::TempDir m_root{"qxtlk"};
    QxTest::ScopedEnv m_env;
};

// "echo": reads "Text" and "Number", answers "Echo" (the text) and
// "Twice" (the number doubled), and remembers who called.
class EchoHandler : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        QxMubStr::String_t text;
        std::int32_t number = 0;
        QxTlkSoap::SOAPArgUnicodeString textArg("Text", &text);
        QxTlkSoap::SOAPArgInt numberArg("Number", &number);
        QxTlkSoap::SOAPElement* args[] = {&textArg, &numberArg};
        call.ReadRequest(2, args);
        originator = call.GetOriginatorID();
        authenticated = call.Authenticated();
        targetId = call.GetTargetID();

        QxTlkSoap::SOAPArgUnicodeString echo("Echo", text);
        QxTlkSoap::SOAPArgInt twice("Twice", number * 2);
        echo.SetTypeAttribute();
        twice.SetTypeAttribute();
        QxTlkSoap::SOAPElement* answer[] = {&echo, &twice};
        auto& response = call.CreateResponse();
        response.SetArgs(2, answer);
        response.SendResponse("UTF-8");
        ++calls;
    }
    void BeginCall() override { ++begun; }
    void EndCall() override { ++ended; }

    QxMubStr::String_t originator;
    bool authenticated = false;
    QxMubStr::String_t targetId;
    std::atomic<int> calls{0};
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The faultcode of a fault answer, "" when the body holds none.
inline std::string FaultCode(const std::string& body) {
    const auto open = body.find("<faultcode>");
    if (open == std::string::npos) return "";
    const auto start = open + std::string("<faultcode>").size();
    return body.substr(start, body.find("</faultcode>", start) - start);
}

}  // namespace QxTlkTest
