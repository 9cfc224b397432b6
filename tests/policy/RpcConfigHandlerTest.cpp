// "configOp" on the node: get, set and clear of a package's settings for
// authenticated callers with the settings rights, and refusals.

#include "ServerTestSupport.h"

#include <QxConf/RemoteProtocol.h>
#include <QxConfPar/ConfigGroupSoapArg.h>

#include <QxMub/ConfigBase_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/ConfigNamespace_t.h>

#include <gtest/gtest.h>

namespace {

using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;
using ServerTest::Answer;
using ServerTest::Contains;
using ServerTest::Node;
namespace RP = QxConf::RemoteProtocol;

ConfigGroup_t Group(std::initializer_list<std::tuple<const char*, const char*, const char*>> entries) {
    ConfigGroup_t group;
    for (const auto& [ns, key, value] : entries) {
        Configuration_t config = group.GetConfig(String_t(ns));
        if (key != nullptr) config.SetAttrValue(key, value);
    }
    return group;
}

String_t Local(const char* ns, const char* key) {
    return QxMubConfig::ConfigNamespace_t(String_t(ns)).Open().GetValue(key);
}

struct ConfigAnswer {
    Answer answer;
    ConfigGroup_t group;
};

class RpcConfigHandlerTest : public ::testing::Test {
protected:
    void Start(bool https = true) {
        if (https) node.UseHttps();
        node.Start();
    }

    ConfigAnswer ConfigOp(std::int32_t mode, const ConfigGroup_t& group, const char* package = "",
                          const char* alias = QxTest::TestPki::kSigner) {
        QxTlkSoap::SOAPArgInt modeArg(RP::kPolicyOperationMode, mode);
        QxTlkSoap::SOAPArgUnicodeString packageArg(RP::kConfigPackageName, String_t(package));
        QxConfPar::ConfigGroupSoapArg groupArg(RP::kConfigGroupName);
        groupArg.SetConfigGroup(group);
        modeArg.SetTypeAttribute();
        packageArg.SetTypeAttribute();
        groupArg.SetTypeAttribute();
        QxConfPar::ConfigGroupSoapArg resultArg(RP::kConfigGroupName);
        ConfigAnswer result;
        result.answer = node.Call(RP::kConfigOpMethod, {&modeArg, &packageArg, &groupArg}, RP::kConfigReturnValue,
                                  RP::kConfigReturnString, {&resultArg}, alias);
        result.group = resultArg.GetConfigGroup();
        return result;
    }

    Node node;
};

TEST_F(RpcConfigHandlerTest, GetAnswersThePackagesWholeGroup) {
    Start();
    Node::SetLocal("conf.cluster", "POLLING_INTERVAL", "30");
    node.rights.Grant(64);
    const ConfigAnswer result = ConfigOp(17, Group({{"ignored.ns", "k", "v"}}));
    EXPECT_EQ(result.answer.value, 1) << result.answer.text.Str();
    EXPECT_TRUE(Contains(result.answer.text, "Configuration get operation successful."));
    Configuration_t cluster;
    ASSERT_TRUE(result.group.FindConfig("conf.cluster", cluster));
    EXPECT_EQ(cluster.GetValue("POLLING_INTERVAL"), String_t("30"));
    Configuration_t ignored;
    EXPECT_FALSE(result.group.FindConfig("ignored.ns", ignored));
    ASSERT_EQ(node.rights.Asks().size(), 1u);
    EXPECT_EQ(node.rights.Asks()[0].originator, QxTest::TestPki::kSigner);
    EXPECT_TRUE(node.rights.Asks()[0].authenticated);
    EXPECT_TRUE(node.auditRecords->Contains(QxTest::TestPki::kSigner));
}

TEST_F(RpcConfigHandlerTest, SetAndClearChangeTheLocalSettings) {
    Start();
    node.rights.Grant(128);
    ConfigAnswer result = ConfigOp(18, Group({{"conf.cluster", "MONITOR_MODE", "on"},
                                              {"conf.cluster", "POLLING_INTERVAL", "45"},
                                              {"conf.core", "ASYNC_CONTROL_NOTIFY", "true"}}));
    EXPECT_EQ(result.answer.value, 1) << result.answer.text.Str();
    EXPECT_TRUE(Contains(result.answer.text, "Configuration set operation successful."));
    EXPECT_EQ(result.group.GetConfigCount(), 0);
    EXPECT_EQ(Local("conf.cluster", "MONITOR_MODE"), String_t("on"));

    // The values of a clear do not matter.
    result = ConfigOp(20, Group({{"conf.cluster", "MONITOR_MODE", "whatever"}}));
    EXPECT_EQ(result.answer.value, 1) << result.answer.text.Str();
    EXPECT_TRUE(Local("conf.cluster", "MONITOR_MODE").IsNull());
    EXPECT_EQ(Local("conf.cluster", "POLLING_INTERVAL"), String_t("45"));

    result = ConfigOp(19, Group({{"conf.core", nullptr, nullptr}}));
    EXPECT_EQ(result.answer.value, 1) << result.answer.text.Str();
    EXPECT_TRUE(Contains(result.answer.text, "Configuration clear namespace operation successful."));
    EXPECT_TRUE(Local("conf.core", "ASYNC_CONTROL_NOTIFY").IsNull());

    // An empty group clears nothing and still succeeds.
    EXPECT_EQ(ConfigOp(19, ConfigGroup_t()).answer.value, 1);
    EXPECT_EQ(Local("conf.cluster", "POLLING_INTERVAL"), String_t("45"));
}

TEST_F(RpcConfigHandlerTest, FailedOperationsAnswer7AndAreRecorded) {
    Start();
    node.rights.Grant(128);
    Node::SetLocal("ns.one", "a", "1");
    Node::SetLocal("ns.three", "c", "3");
    // The second namespace is not a name the store accepts.
    ConfigAnswer result = ConfigOp(19, Group({{"ns.one", nullptr, nullptr}, {"bad/ns", nullptr, nullptr},
                                              {"ns.three", nullptr, nullptr}}));
    EXPECT_EQ(result.answer.value, 7);
    EXPECT_TRUE(Local("ns.one", "a").IsNull());
    EXPECT_EQ(Local("ns.three", "c"), String_t("3"));
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{193});

    node.auditRecords->Clear();
    result = ConfigOp(18, Group({{"bad/ns", "k", "v"}}));
    EXPECT_EQ(result.answer.value, 7);
    EXPECT_FALSE(Contains(result.answer.text, "Settings configuration operation was not successful."));
    ASSERT_EQ(node.auditRecords->Texts().size(), 1u);
}

TEST_F(RpcConfigHandlerTest, RefusalsAnswer8) {
    Start();
    node.rights.Grant(64);
    ConfigAnswer result = ConfigOp(18, Group({{"conf.cluster", "MONITOR_MODE", "on"}}));
    EXPECT_EQ(result.answer.value, 8);
    EXPECT_TRUE(Contains(result.answer.text, "Sender with id 'signer01' is not authorized to execute the "
                                             "configuration parameter operation."));
    EXPECT_TRUE(Local("conf.cluster", "MONITOR_MODE").IsNull());
    ASSERT_EQ(node.auditRecords->Texts().size(), 1u);
    EXPECT_TRUE(node.auditRecords->Contains("config set"));

    // Modes outside the table: no rights check, no record.
    node.rights.Grant(511);
    for (std::int32_t mode : {16, 21, 0}) EXPECT_EQ(ConfigOp(mode, ConfigGroup_t()).answer.value, 8);
    EXPECT_EQ(node.auditRecords->Texts().size(), 1u);

    node.rights.Throw();
    EXPECT_EQ(ConfigOp(17, ConfigGroup_t()).answer.value, 8);
}

TEST_F(RpcConfigHandlerTest, UnauthenticatedCallersAreRefusedWhateverTheyHold) {
    Start(false);
    node.rights.Grant(511);
    const ConfigAnswer result = ConfigOp(17, ConfigGroup_t(), "", "mgmt01");
    EXPECT_EQ(result.answer.value, 8);
    EXPECT_TRUE(Contains(result.answer.text, "Sender with id '@unauthenticated:mgmt01'"));
    EXPECT_EQ(result.group.GetConfigCount(), 0);
    EXPECT_TRUE(node.rights.Asks().empty());
    ASSERT_EQ(node.auditRecords->Texts().size(), 1u);
    EXPECT_TRUE(node.auditRecords->Contains("config get"));
}

}  // namespace
