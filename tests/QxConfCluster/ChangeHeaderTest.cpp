// The status a policy header gets from its "HARG:" attributes.

#include "ClusterTestSupport.h"

#include <QxConfCluster/ClusterTexts.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/RefPtr_t.h>
#include <QxMub/UnknownHostException_t.h>

#include "FakeResolver.h"

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using QxConf::PolicyHeaderImpl;
using QxConfCluster::ClusterUtil;

// Runs ClusterUtil::ChangeHeader on headers with various attributes and checks the status it
// leaves and how often it asked the cluster. A test sets the detection flag, may register a
// scripted adapter, writes the defaults and builds a header, then makes the call. The local node
// comes either from the configured name or, when that is left out, from host names answered by the
// fake resolver. Detection, adapter and defaults must be in place before the call, because
// ChangeHeader takes only the header.
class ChangeHeaderTest : public ClusterTest {
protected:
    ChangeHeaderTest() {
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
        // "node1" and "NODE1-ALIAS" lead to the same host name and address, so they count as one
        // node once resolved but stay different as plain text. The "Mixed" group relies on this
        // difference.
        m_resolver.SetLocalName("node1");
        m_resolver.Add("node1", "node1.example.com", "10.0.0.1");
        m_resolver.Add("NODE1-ALIAS", "node1.example.com", "10.0.0.1");
        m_resolver.Add("node2", "node2.example.com", "10.0.0.2");
    }

    // An empty localNode leaves the name entry out altogether, which sends the code under test to
    // the resolver.
    void Configure(const std::string& localNode) {
        std::string text = "[conf.cluster]\nCLUSTER_TYPE = " + QxConfCluster::ClusterTypeText(Cluster::ClusterType::SC).Str() + "\n";
        if (!localNode.empty()) text += "CLUSTER_LOCAL_NODENAME = " + localNode + "\n";
        WriteDefaults(text);
    }

    static QxMubRef::RefPtr_t<PolicyHeaderImpl> Header(const std::vector<std::string>& attributes) {
        QxMubRef::RefPtr_t<PolicyHeaderImpl> header(new PolicyHeaderImpl);
        // The starting text is neither "enabled" nor "disabled", so a status that was never
        // written can be told from one that was.
        header->SetStatus(String_t("as installed"));
        for (const std::string& name : attributes) header->SetAttribute(String_t(name), String_t("any value"));
        return header;
    }

    QxTest::FakeResolver m_resolver;
};

TEST_F(ChangeHeaderTest, StatusFollowsTheGroupsTheAttributesName) {
    // The groups vary state and active node so that a case can fail for one reason at a time:
    // "batch" is on node1 but offline, "web" is online but on node2.
    const std::vector<GroupSpec> groups = {
        {"db", State::Online, "node1"},     {"web", State::Online, "node2"},
        {"batch", State::Offline, "node1"}, {"Mixed", State::Online, "NODE1-ALIAS"},
        {"nowhere", State::Online, ""},     {"unknownstate", State::Unknown, "node1"},
        {"upper", State::Online, "NODE1"},
    };
    // failFrom is the number of the first group query that fails, counted from 1, and 0 means
    // none. With failFrom 2 and "HARG:web", "HARG:db", the first query gives "disabled", the
    // second fails, and "disabled" stays.
    const struct {
        const char* name;
        bool detected;
        std::vector<std::string> attributes;
        std::string localNode;  // CLUSTER_LOCAL_NODENAME; empty: resolve host names
        int failFrom;
        const char* expected;
        int queries;
    } cases[] = {
        {"flag off", false, {"HARG:db"}, "node1", 0, "as installed", 0},
        {"no HARG attribute", true, {"owner", "harg:db", "HARG", "XHARG:db"}, "node1", 0, "as installed", 0},
        {"noHARG", true, {"HARG:noHARG"}, "node1", 0, "enabled", 1},
        {"NOHARG is a group name", true, {"HARG:NOHARG"}, "node1", 0, "disabled", 1},
        {"online here", true, {"HARG:db"}, "node1", 0, "enabled", 1},
        {"group name ignores case", true, {"HARG:DB"}, "node1", 0, "enabled", 1},
        {"online elsewhere", true, {"HARG:web"}, "node1", 0, "disabled", 1},
        {"offline", true, {"HARG:batch"}, "node1", 0, "disabled", 1},
        {"state unknown", true, {"HARG:unknownstate"}, "node1", 0, "disabled", 1},
        {"unknown group", true, {"HARG:payroll"}, "node1", 0, "disabled", 1},
        {"elsewhere, then here", true, {"HARG:web", "other", "HARG:db"}, "node1", 0, "enabled", 2},
        {"here, then elsewhere", true, {"HARG:db", "HARG:web"}, "node1", 0, "enabled", 1},
        {"unknown group, then here", true, {"HARG:payroll", "HARG:db"}, "node1", 0, "enabled", 2},
        {"elsewhere, then noHARG", true, {"HARG:web", "HARG:noHARG"}, "node1", 0, "enabled", 2},
        {"noHARG, then elsewhere", true, {"HARG:noHARG", "HARG:web"}, "node1", 0, "enabled", 1},
        {"query fails", true, {"HARG:db"}, "node1", 1, "as installed", 1},
        {"query fails on the second", true, {"HARG:web", "HARG:db"}, "node1", 2, "disabled", 2},
        {"configured name is exact", true, {"HARG:Mixed"}, "node1", 0, "disabled", 1},
        {"configured name is case-sensitive", true, {"HARG:upper"}, "node1", 0, "disabled", 1},
        {"resolved names match", true, {"HARG:Mixed"}, "", 0, "enabled", 1},
        {"resolved names differ", true, {"HARG:web"}, "", 0, "disabled", 1},
        {"online with no active node", true, {"HARG:nowhere"}, "", 0, "disabled", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QxConfCluster::ClusterBase::SetClusterEnvDetected(c.detected);
        auto script = Register(Cluster::ClusterType::SC);
        script->groups = groups;
        script->failFrom = c.failFrom;
        Configure(c.localNode);
        auto header = Header(c.attributes);
        ClusterUtil::ChangeHeader(header.Get());
        EXPECT_EQ(header->GetStatus(), String_t(c.expected));
        // The count shows that the search ends at the first attribute that enables: "HARG:db",
        // "HARG:web" takes one query, the reverse order takes two.
        EXPECT_EQ(script->groupQueries, c.queries);
        EXPECT_EQ(script->built, c.queries);  // a new cluster for every attribute looked at
    }
}

// "HARG:noHARG" enables the policy in the table above, so the unchanged status shows that even
// this attribute has no effect without a cluster. The last call passes when a null header is
// simply accepted.
TEST_F(ChangeHeaderTest, NoClusterLeavesTheStatus) {
    QxConfCluster::ClusterBase::SetClusterEnvDetected(true);
    Configure("node1");  // no adapter for the configured product: 211
    auto header = Header({"HARG:db", "HARG:noHARG"});
    ClusterUtil::ChangeHeader(header.Get());
    EXPECT_EQ(header->GetStatus(), String_t("as installed"));
    ClusterUtil::ChangeHeader(nullptr);
}

// With no configured name the active node "ghost" has to be resolved, and the resolver has no
// entry for it. Unlike a failing group query, which ChangeHeader absorbs, this exception reaches
// the caller, and the status is still the initial one.
TEST_F(ChangeHeaderTest, ANameThatDoesNotResolvePassesToTheCaller) {
    QxConfCluster::ClusterBase::SetClusterEnvDetected(true);
    auto script = Register(Cluster::ClusterType::SC);
    script->groups = {{"db", State::Online, "ghost"}};
    Configure("");
    auto header = Header({"HARG:db"});
    EXPECT_THROW(ClusterUtil::ChangeHeader(header.Get()), QxMubNet::UnknownHostException_t);
    EXPECT_EQ(header->GetStatus(), String_t("as installed"));
}

}  // namespace
}  // namespace QxClusterTest
