// A policy installed on a node whose cluster the monitor detected gets its
// status from its "HARG:" attributes, before it is put in place.

#include "MonitorTestSupport.h"

#include <QxConf/InstallOptionsImpl.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using OpsTest::TestPolicy;

using InstallStatusTest = MonitorTest;

// The local node is nodeA, so rg_db, online there, enables its policy and rg_web on nodeB disables
// its own. The noHARG word enables regardless of groups, and a policy without the attribute keeps
// its given status. In the first three cases the given status is the opposite of the expected one,
// so a status left untouched would fail.
TEST_F(InstallStatusTest, AnInstallTakesItsStatusFromWhereItsGroupIsOnline) {
    m_script->groups = {{"rg_db", State::Online, "nodeA"}, {"rg_web", State::Online, "nodeB"}};
    const struct {
        const char* id;
        const char* attribute;  // nullptr: none
        const char* given;
        const char* installed;
    } cases[] = {
        {"here", "HARG:rg_db", "disabled", "enabled"},
        {"elsewhere", "HARG:rg_web", "enabled", "disabled"},
        {"always", "HARG:noHARG", "disabled", "enabled"},
        {"untied", nullptr, "disabled", "disabled"},
    };
    for (bool detected : {false, true}) {
        // The flag is set directly and no monitor is started. While it is false, the given status
        // must survive the install.
        QxConfCluster::ClusterBase::SetClusterEnvDetected(detected);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.id) + (detected ? " detected" : " not detected"));
            // The suffix gives each round its own policies, so the second round does not meet
            // those installed by the first.
            const std::string id = std::string(c.id) + (detected ? "-d" : "-n");
            TestPolicy policy = TestPolicy().Id(id).Name("P-" + id).Status(c.given).File(id + ".cfg", "x");
            if (c.attribute) policy.Attribute(c.attribute, "");
            QxConf::InstallOptionsImpl quiet;
            quiet.SetNotify(false);
            QxConf::PolicyOperation::GetInstance()->InstallTask(
                String_t("mgmt01"), OpsTest::ArrayOf(m_data.Path() / "source" / id, policy), quiet);
            EXPECT_EQ(StatusOf(id), detected ? c.installed : c.given);
        }
    }
}

}  // namespace
}  // namespace QxClusterTest
