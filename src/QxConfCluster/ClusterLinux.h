#pragma once
// The adapter for Red Hat's cluster software. The major release in
// /etc/redhat-release fixes, for the adapter's life, the tool family:
//   below 3   /sbin/cluadmin, configuration /etc/cluster.conf
//   3         /usr/sbin/clustat and redhat-config-cluster-cmd, /etc/cluster.xml
//   4 and 5   /usr/sbin/clustat and cman_tool, /etc/cluster/cluster.conf, whose
//             XML answers the address query and (5) the nodes of a group
// Any other release, or none, fails the construction. This adapter writes
// nothing to the application log.

#include <QxConfCluster/ClusterImpl.h>
#include <QxConfCluster/ClusterXmlDataTree.h>
#include <QxConfCluster/Cmd.h>

#include <QxMub/String_t.h>

#include <cstdint>
#include <vector>

namespace QxConfCluster {

class ClusterRhas : public ClusterImpl {
public:
    // Every failure of the construction is raised as 218.
    ClusterRhas();

    // The status queries parse the tool family's status reports: failures
    // are 220/221, 224/225 and 231/232.
    Cluster::ClusterState GetState() override;
    ClusterNodes GetNodes() override;
    ClusterResourceGroups GetGroups() override;
    // The nodes that may host the group; every node unless the product
    // tells otherwise. Failures pass unchanged.
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) override;
    // The group's address, or an empty text; failures pass unchanged.
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t groupName) override;

protected:
    ~ClusterRhas() override;

private:
    enum class Family { BelowThree, Three, FourFive, None };

    void SetRHELVersion();
    Family GetFamily() const;
    QxMubStr::String_t GetClusterName();

    Cluster::ClusterState StateOfReport();
    ClusterNodes NodesOfReport();
    ClusterResourceGroups GroupsOfReport();
    std::vector<QxMubStr::String_t> Run(const Cmd& cmd);

    Cmd Tool(int id) const;  // command id of the release's table
    QxMubStr::String_t m_toolDir;  // the release's tool directory
    std::uint32_t m_release = 0;
    bool m_releaseSet = false;
    QxMubStr::String_t m_localNode;
    XmlDataTree m_tree;  // the release's configuration file
};

// The parsing of the tools' status reports, apart from the commands.
namespace RhasOutput {

// One member line of a status report.
struct Member {
    QxMubStr::String_t name;
    bool online;
};

// One group line of a status report; found is false for a group of the
// cluadmin service list that its state list does not name.
struct Service {
    QxMubStr::String_t name;
    QxMubStr::String_t state;
    QxMubStr::String_t owner;
    bool found = true;
};

// The release of a release file's text; false when it names none.
bool ReleaseOf(const QxMubStr::String_t& text, std::uint32_t& release);

// Members and the cluster state (any member up) of each report layout:
// cluadmin "cluster status" (below 3), clustat of release 3, of 4 and 5.
std::vector<Member> MembersBelowThree(const std::vector<QxMubStr::String_t>& report);
bool UpBelowThree(const std::vector<QxMubStr::String_t>& report);
std::vector<Member> MembersOfThree(const std::vector<QxMubStr::String_t>& report);
bool UpOfThree(const std::vector<QxMubStr::String_t>& report);
std::vector<Member> MembersOfFourFive(const std::vector<QxMubStr::String_t>& report);
bool UpOfFourFive(const std::vector<QxMubStr::String_t>& report);

// Services: cluadmin's service list with its state list (below 3); the
// service rows of clustat (3; 4 and 5, where release 5 names a service
// "service:<name>"). Owners in parentheses lose them (3 to 5).
std::vector<Service> ServicesBelowThree(const std::vector<QxMubStr::String_t>& services,
                                        const std::vector<QxMubStr::String_t>& states);
std::vector<Service> ServicesOfThree(const std::vector<QxMubStr::String_t>& report);
std::vector<Service> ServicesOfFourFive(const std::vector<QxMubStr::String_t>& report, bool releaseFive);

// The first element named name (with every attribute pair matched) in a
// depth-first walk from start in document order, not below an element of
// that name; nullptr when none.
const XmlDataNode* FindXmlNode(const XmlDataNode& start, const QxMubStr::String_t& name,
                               const std::vector<std::pair<QxMubStr::String_t, QxMubStr::String_t>>& pairs);

}  // namespace RhasOutput

}  // namespace QxConfCluster
