#pragma once
// What the command-line adapters (HACMP, Parvane, Sun Cluster, Red Hat,
// ZebCluster) share: how a failure leaves an adapter, the configured local
// node name, and the text of caught messages for "ignoring" traces.

#include <QxConfCluster/ClusterNode.h>
#include <QxConfCluster/ClusterResourceGroup.h>

#include <QxConfCluster/Cmd.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/Message_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <vector>

namespace QxConfCluster::AdapterSupport {

// The block trace (level 9, "conf.cluster") of an adapter operation.
class Block : public QxMubTrc::BlockTrace_t {
public:
    explicit Block(const char* name, const char* file = __builtin_FILE(), int line = __builtin_LINE());
};

// Runs the command through the command runner after storing its text in
// the adapter's scratch command line: every line, or the first.
std::vector<QxMubStr::String_t> RunAll(QxMubStr::String_t& scratch, const Cmd& cmd);
QxMubStr::String_t RunFirst(QxMubStr::String_t& scratch, const Cmd& cmd);

// Where an adapter's failure goes besides its trace.
enum class LogTo {
    None,
    Application,  // the application log, always
    MonitorMode,  // the application log (option 128) while the monitor mode is on
};

// The message with the caught messages as its details, traced at the level
// on "conf.cluster" (none for 0), logged as asked, thrown as
// QxConf::ClusterException.
[[noreturn]] void Fail(QxMubMsg::Message_t message, const QxMubMsg::Exception_t& caught, LogTo log,
                       unsigned level = 20);

// An error without catalog number (its text fixed), traced at the level and
// thrown as QxConf::ClusterException.
[[noreturn]] void FailUncatalogued(const char* text, unsigned level = 20);

// "CLUSTER_LOCAL_NODENAME" of "conf.cluster"; empty when unset.
QxMubStr::String_t ConfiguredLocalNode();

// The caught messages as one text, for the traces of failures an adapter
// goes on after.
QxMubStr::String_t Formatted(const QxMubMsg::Exception_t& caught);

// A node record as the adapters report it.
ClusterNode NewNode(const QxMubStr::String_t& name, std::uint16_t id, ClusterNode::NodeState state);

// A group record with state and local state Unknown and an empty active node.
ClusterResourceGroup NewGroup(const QxMubStr::String_t& name, std::uint16_t id);

}  // namespace QxConfCluster::AdapterSupport
