// The settings client against a recording transport: the mode, package,
// target id and group each operation sends, and what it answers.

#include <QxConfPar/SettingsForwarder.h>
#include "QxConfPar/SettingsForwarderImpl.h"

#include <QxConf/RemoteProtocol.h>
#include <QxConf/TransferException.h>

#include "RecordingTransport.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QxMub/CreateMessage.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using QxConfPar::SettingsForwarder;
using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;
namespace RP = QxConf::RemoteProtocol;

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the indexes, so comparing two results also compares the order of the
// attributes.
Attributes AttributesOf(const Configuration_t& config) {
    Attributes out;
    for (int i = 0; i < config.GetAttrCount(); ++i) {
        String_t name;
        String_t value;
        config.GetAttr(i, name, value);
        out.emplace_back(name.Str(), value.Str());
    }
    return out;
}

// The namespaces of a group with their attributes.
std::vector<std::pair<std::string, Attributes>> Contents(const ConfigGroup_t& group) {
    // Copies everything into plain pairs that gtest can compare. A namespace without attributes
    // still gives an entry, such as {"c.d", {}}.
    std::vector<std::pair<std::string, Attributes>> out;
    for (int i = 0; i < group.GetConfigCount(); ++i) {
        const Configuration_t config = group.GetConfig(i);
        out.emplace_back(config.GetNamespace().Str(), AttributesOf(config));
    }
    return out;
}

class SettingsForwarderTest : public ::testing::Test {
protected:
    // The order of these members matters: the environment variable needs the directory's path, and
    // m_settings needs the transport. They are destroyed in reverse, so the variable is restored
    // before the directory object goes.
    QxTest::TempDir m_root{"qxsettingsfwd"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    // Shared between the test and the implementation, so whatever m_settings sends can be looked
    // up here.
    std::shared_ptr<QxTest::RecordingTransport> m_transport = std::make_shared<QxTest::RecordingTransport>();
    SettingsForwarder m_settings{new QxConfPar::SettingsForwarderImpl(m_transport)};
};

TEST_F(SettingsForwarderTest, EachOperationSendsItsModeAndGroup) {
    Configuration_t config("conf.cluster");
    config.SetAttrValue("POLLING_INTERVAL", "500");
    config.SetAttrValue("MONITOR_MODE", "true");
    ConfigGroup_t group;
    group.GetConfig(String_t("a.b")).SetAttrValue("k", "v");
    // Asking for a namespace creates it, so c.d is sent without attributes.
    group.GetConfig(String_t("c.d"));

    using Contents_t = std::vector<std::pair<std::string, Attributes>>;
    // The group column holds what must go over the wire. Both forms of Get send the same empty
    // group: the namespace asked for is not part of the request but is picked from the answer.
    // Clearing one attribute sends its name with the fixed value DELETE_THIS_ATTRIBUTE, whereas
    // clearing a namespace sends it with no attributes, and the mode tells that from setting an
    // empty configuration.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t mode;
        Contents_t group;
    } cases[] = {
        {"get all", [&] { m_settings.Get("node7"); }, RP::kConfigGet, {}},
        {"get a namespace", [&] { m_settings.Get("node7", "conf.cluster"); }, RP::kConfigGet, {}},
        {"set a group", [&] { m_settings.Set("node7", group); }, RP::kConfigSet,
         {{"a.b", {{"k", "v"}}}, {"c.d", {}}}},
        {"set a configuration", [&] { m_settings.Set("node7", config); }, RP::kConfigSet,
         {{"conf.cluster", {{"POLLING_INTERVAL", "500"}, {"MONITOR_MODE", "true"}}}}},
        {"set an empty configuration", [&] { m_settings.Set("node7", Configuration_t("x.y")); }, RP::kConfigSet,
         {{"x.y", {}}}},
        {"clear a namespace", [&] { m_settings.Clear("node7", "conf.cluster"); }, RP::kConfigClearNamespace,
         {{"conf.cluster", {}}}},
        {"clear an attribute", [&] { m_settings.Clear("node7", "conf.cluster", "MONITOR_MODE"); },
         RP::kConfigClearAttribute, {{"conf.cluster", {{"MONITOR_MODE", "DELETE_THIS_ATTRIBUTE"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        // Reads the latest request only, so it must follow directly on the call of its own case.
        const auto sent = m_transport->Last();
        EXPECT_EQ(sent.operation, "config");
        EXPECT_EQ(sent.method, "configOp");
        EXPECT_EQ(sent.requestKind, RP::kConfigRequest);
        EXPECT_EQ(sent.mode, c.mode);
        EXPECT_EQ(sent.host, "node7");
        EXPECT_EQ(sent.package, "") << "default options";
        EXPECT_EQ(sent.targetId, "");
        EXPECT_EQ(Contents(sent.group), c.group);
    }
}

TEST_F(SettingsForwarderTest, OptionsNameThePackageAndTheTargetId) {
    // One options object serves all six calls, which shows that each overload passes it on and
    // that none uses it up.
    const auto options = SettingsForwarder::Options().SetQXResourceGroup("rg1").SetTargetID("agent7");
    m_settings.Get("n", options);
    m_settings.Get("n", "a.b", options);
    m_settings.Set("n", ConfigGroup_t(), options);
    m_settings.Set("n", Configuration_t("a.b"), options);
    m_settings.Clear("n", "a.b", options);
    m_settings.Clear("n", "a.b", "k", options);
    for (const auto& sent : m_transport->Sent()) {
        SCOPED_TRACE(sent.mode);
        EXPECT_EQ(sent.package, "rg1");
        EXPECT_EQ(sent.targetId, "agent7");
    }
    // The loop above would also pass with nothing recorded; this count proves that all six calls
    // reached the transport.
    EXPECT_EQ(m_transport->Count(), 6u);

    SettingsForwarder::Options copy(options);
    copy.SetQXResourceGroup("rg2");
    EXPECT_EQ(options.GetQXResourceGroup().Str(), "rg1") << "copies are independent";
}

TEST_F(SettingsForwarderTest, GetAnswersTheNodesGroupOrOneOfItsNamespaces) {
    // Prepares the group the transport answers with; every Get below receives both namespaces and
    // has to choose from them.
    m_transport->configAnswer.GetConfig(String_t("conf.cluster")).SetAttrValue("CLUSTER_TYPE", "RHAS");
    m_transport->configAnswer.GetConfig(String_t("sec.core")).SetAttrValue("CORE_ID", "node7");

    const ConfigGroup_t all = m_settings.Get("n");
    EXPECT_EQ(all.GetConfigCount(), 2);
    const Configuration_t cluster = m_settings.Get("n", "conf.cluster");
    EXPECT_EQ(cluster.GetValue("CLUSTER_TYPE").Str(), "RHAS");
    // An unknown namespace is no error: the answer is an empty configuration that carries the name
    // asked for. A caller must look at the attributes to notice it.
    const Configuration_t missing = m_settings.Get("n", "no.such");
    EXPECT_EQ(missing.GetAttrCount(), 0);
    EXPECT_EQ(missing.GetNamespace().Str(), "no.such");
}

TEST_F(SettingsForwarderTest, TheTransportsExceptionsPassUnchanged) {
    // Set once, this makes both calls below fail: one that sends settings and one that reads them.
    // The caller must see the transport's own exception type in both.
    m_transport->failWith = [] {
        throw QxConf::SettingsRemoteException(QxMubMsg::CreateError_t(String_t("failed on the node")));
    };
    EXPECT_THROW(m_settings.Set("n", Configuration_t("a.b")), QxConf::SettingsRemoteException);
    EXPECT_THROW(m_settings.Get("n"), QxConf::SettingsRemoteException);
}

TEST_F(SettingsForwarderTest, CopiesShareOneMessenger) {
    // Held in an optional so that the original can be destroyed while its copy lives on.
    std::optional<SettingsForwarder> first(std::in_place);
    const SettingsForwarder second(*first);
    EXPECT_FALSE(second.GetTlkMessenger().IsNull());
    // Compares the addresses of the implementations, so two equal but separate messengers would
    // not pass.
    EXPECT_EQ(first->GetTlkMessenger().Impl(), second.GetTlkMessenger().Impl());
    // The copy must keep the messenger alive by itself once the original is gone.
    first.reset();
    EXPECT_FALSE(second.GetTlkMessenger().IsNull());
}

}  // namespace
