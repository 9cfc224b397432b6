#pragma once
// Services of the cluster component shared by the monitor, the adapters,
// the command-line tools and the policy install.

namespace QxConf {
class PolicyHeaderImpl;
}

namespace QxConfCluster {

class ClusterUtil {
public:
    ClusterUtil() = delete;

    // Sets the status of a policy header about to be installed from its
    // "HARG:<group>" attributes: enabled when one names "noHARG" or a group
    // online on this node, disabled when all name groups that are not (or
    // that the cluster does not know); untouched without such attributes
    // or while no cluster environment was detected in this process. A
    // failing cluster query ends the walk with the status reached so far;
    // failures outside the cluster family (name resolution) pass on.
    static void ChangeHeader(QxConf::PolicyHeaderImpl* header);
};

}  // namespace QxConfCluster
