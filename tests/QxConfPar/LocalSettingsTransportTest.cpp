// The settings client delivered to this process's own settings handler:
// what the cluster monitor's write-back goes through in the server's
// process. No network and no grant is involved; failures raise what a
// remote node's failure raises.

#include <QxConfPar/SettingsForwarder.h>
#include "QxConfPar/LocalSettingsTransport.h"
#include "QxConfPar/SettingsForwarderImpl.h"

#include <QxConf/PolicyOperation.h>
#include <QxConf/TransferException.h>

#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "PolicyOperationTestAccess.h"
#include "RecordingControl.h"
#include "RecordingSettingsWorker.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using QxConfPar::SettingsForwarder;
using QxMubStr::String_t;

// Gives each test a settings client whose transport ends in this process, on a data directory of
// its own. The policy operation object works with the recording control and worker below, which
// therefore have to outlive its use.
class LocalSettingsTransportTest : public ::testing::Test {
protected:
    LocalSettingsTransportTest() {
        // Nobody is granted anything: the node's own call needs no grant.
        TestFiles::Put(m_root.Path() / "conf/authorization.ini", "[conf]\n");
        // Before the handler fetches the policy operation object.
        QxConf::PolicyOperationTestAccess::Reset({&m_control, &m_worker, nullptr});
        m_settings = SettingsForwarder(
            new QxConfPar::SettingsForwarderImpl(std::make_shared<QxConfPar::LocalSettingsTransport>()));
    }
    // The client goes first, then the policy operation object is reset. Both happen in the body,
    // before the members are destroyed, because that object was given the addresses of m_control
    // and m_worker.
    ~LocalSettingsTransportTest() override {
        m_settings = SettingsForwarder(static_cast<QxConfPar::SettingsForwarderImpl*>(nullptr));
        QxConf::PolicyOperationTestAccess::Reset();
    }

    // Reads the settings directly and not through the client, so a fault shared by the client's
    // Set and Get cannot hide itself.
    static String_t Local(const char* nameSpace, const char* key) {
        return QxMubConfig::ConfigNamespace_t(String_t(nameSpace)).Open().GetValue(String_t(key));
    }

    // The order of these members matters: the environment variable takes its value from m_root's
    // path, so the directory must exist first and be removed last.
    QxTest::TempDir m_root{"qxlocalsettings"};
    QxTest::ScopedEnv m_data{"QX_DATA_DIR", m_root.Path().string()};
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;
    // Starts without an implementation; the constructor body supplies it once the policy operation
    // object has been reset.
    SettingsForwarder m_settings{static_cast<QxConfPar::SettingsForwarderImpl*>(nullptr)};
};

// Follows one configuration through all three operations. The node name nodeA leads to the local
// settings here, as the direct reads show.
TEST_F(LocalSettingsTransportTest, SetGetAndClearReachTheNodesOwnSettings) {
    QxMubConfig::Configuration_t config{String_t("conf.cluster")};
    config.SetAttrValue("MONITOR_MODE", "TRUE");
    config.SetAttrValue("POLLING_INTERVAL", "10000");
    m_settings.Set(String_t("nodeA"), config);
    EXPECT_EQ(Local("conf.cluster", "MONITOR_MODE"), String_t("TRUE"));
    EXPECT_EQ(m_settings.Get(String_t("nodeA"), QxMubArray::CharArray_t(std::string("conf.cluster")))
                  .GetValue(String_t("POLLING_INTERVAL")),
              String_t("10000"));
    // Names a single key, so MONITOR_MODE has to read as null afterwards.
    m_settings.Clear(String_t("nodeA"), QxMubArray::CharArray_t(std::string("conf.cluster")),
                     QxMubArray::CharArray_t(std::string("MONITOR_MODE")));
    EXPECT_TRUE(Local("conf.cluster", "MONITOR_MODE").IsNull());
}

// The error arrives as the exception type used for remote failures, with the cause kept in the
// details of its message, which is why the text is formatted with them.
TEST_F(LocalSettingsTransportTest, AFailedOperationRaisesWhatARemoteFailureRaises) {
    QxMubConfig::Configuration_t config{String_t("conf.cluster")};
    config.SetAttrValue("MONITOR_MODE", "TRUE");
    try {
        m_settings.Set(String_t("nodeA"), config, SettingsForwarder::Options().SetQXResourceGroup("bad/pkg"));
        ADD_FAILURE() << "a package name the store refuses";
    } catch (const QxConf::SettingsRemoteException& e) {
        EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 146u);
        const std::string text = e.GetMessageList().Format(QxMubMsg::FMT_TEXT | QxMubMsg::FMT_DETAILS).Str();
        EXPECT_NE(text.find("'bad/pkg' is not valid"), std::string::npos) << text;
    }
    // A refused Set must leave nothing behind: the key reads as null, not as TRUE.
    EXPECT_TRUE(Local("conf.cluster", "MONITOR_MODE").IsNull());
}

}  // namespace
