#pragma once
// The adapter for IBM HACMP on AIX. It reads the cluster from the status
// report of "clstat -o", the group listing of "clRGinfo -s" (one line per
// group and node) and the address answer of "clgetip <group>".

#include <QxConfCluster/ClusterImpl.h>

#include <QxMub/String_t.h>

#include <vector>

namespace QxConfCluster {

class ClusterHacmp : public ClusterImpl {
public:
    // Fails with 683 when clstat is missing or a step of the construction fails.
    ClusterHacmp();

    Cluster::ClusterState GetState() override;
    ClusterNodes GetNodes() override;
    ClusterResourceGroups GetGroups() override;
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) override;
    // Empty when clgetip fails: a group without address is no error.
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t groupName) override;

protected:
    ~ClusterHacmp() override;

private:
    std::vector<QxMubStr::String_t> Status();        // clstat -o
    std::vector<QxMubStr::String_t> GroupListing();  // clRGinfo -s
    // The node of that name in a fresh node list (any letter case);
    // ClusterNoNodeException when there is none.
    ClusterNode NodeNamed(const QxMubStr::String_t& name);

    QxMubStr::String_t m_localNode;
};

// The parsing of HACMP's outputs, apart from the commands that give them.
namespace HacmpOutput {

// The name on the first line holding "Cluster: ", up to "("; empty when none.
QxMubStr::String_t ClusterName(const std::vector<QxMubStr::String_t>& status);

// The word on the first line holding "State: ", up to "Nodes"; empty when none.
QxMubStr::String_t StateWord(const std::vector<QxMubStr::String_t>& status);

struct NodeLine {
    QxMubStr::String_t name;
    QxMubStr::String_t state;
};
// Every line holding both "Node: " and "State: ", in output order.
std::vector<NodeLine> NodeLines(const std::vector<QxMubStr::String_t>& status);

// Field i of a colon-separated line: the text between colon i and colon
// i + 1 (or the end), untrimmed; empty when the line has fewer colons.
QxMubStr::String_t ColonField(const QxMubStr::String_t& line, int i);

}  // namespace HacmpOutput

}  // namespace QxConfCluster
