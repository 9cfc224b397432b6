/*
 * Gives the adapters their common ground: default queries that refuse to work, and the translation
 * of product state words into enumeration values. A query that an adapter does not override ends
 * in a logged exception carrying the cluster type. For groups, a configured mapping replaces the
 * adapter's word table once OpenRGStateMapping finds entries in it, so that call has to come
 * before groups are read.
 */
#include <QxConfCluster/ClusterImpl.h>

#include "ClusterConfig.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/NumToStr.h>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

// Product output is never null, but a null word must not miss the
// entry of the empty word.
template <typename Map>
typename Map::mapped_type Lookup(const Map& table, const String_t& word) {
    auto it = table.find(word.IsNull() ? String_t("") : word);
    // A word missing from the table yields the enumeration's zero value rather than an error.
    return it == table.end() ? typename Map::mapped_type{} : it->second;
}

}  // namespace

ClusterImpl::ClusterImpl() : m_name(""), m_command("") {}

ClusterImpl::~ClusterImpl() = default;

// Never returns, which is why the default queries below need no return statement.
void ClusterImpl::RaiseNotImplemented(unsigned number) const {
    QxMubMsg::Message_t msg = QxConf::ErrorMsg(number) << QxMubStr::NumToStr(static_cast<std::int32_t>(m_type));
    QxConf::TraceMessage(QxConf::GetClusterTrace(), 20, msg);
    QxMubLog::Log(QxMubMsg::MessageList_t(msg));
    throw QxConf::ClusterException(msg);
}

Cluster::ClusterState ClusterImpl::GetState() { RaiseNotImplemented(214); }

ClusterNodes ClusterImpl::GetNodes() { RaiseNotImplemented(215); }

ClusterResourceGroups ClusterImpl::GetGroups() { RaiseNotImplemented(216); }

ClusterNodes ClusterImpl::GetGroupNodes(String_t /*groupName*/) { RaiseNotImplemented(217); }

String_t ClusterImpl::GetVirtualIP(String_t /*groupName*/) { RaiseNotImplemented(672); }

ClusterResourceGroup::RGState ClusterImpl::MapRGState(String_t word) {
    String_t value = m_rgStateMap.GetValue(word);
    if (value.IsNull()) value = String_t("");
    QxConf::Trace(QxConf::GetClusterTrace(), 25,
                  [&] { return "RG state '" + word + "' is mapped to : " + value; });
    const String_t upper = value.ToUpper();
    if (upper == String_t("ONLINE")) return ClusterResourceGroup::RGState::Online;
    if (upper == String_t("UNKNOWN")) return ClusterResourceGroup::RGState::Unknown;
    // With a mapping in force, an unmapped word or an unrecognized value counts as Offline,
    // whereas a word missing from the table gives Unknown. Letter case in the mapped value does
    // not matter.
    return ClusterResourceGroup::RGState::Offline;
}

void ClusterImpl::OpenRGStateMapping(const String_t& productKey) {
    const String_t name = ClusterConfig::NamespaceName() + String_t(".RGState.") + productKey;
    const QxMubTrc::TraceObj_t& trace = QxConf::GetClusterTrace();
    QxConf::Trace(trace, 25, [&] { return "Opening Config Name Space: " + name; });
    m_rgStateMap = QxMubConfig::ConfigNamespace_t(name).Open();
    m_rgStateMapOn = true;
    if (m_rgStateMap.GetAttrCount() == 0) {
        QxConf::Trace(trace, 20, [&] { return "Can not open the Config Namespace " + name; });
        // A namespace without entries is no error: switching the mapping off again leaves the
        // adapter with its own reading of the words.
        m_rgStateMapOn = false;
    }
}

// Every enumeration's value 0 is Unknown, the reading of an absent word.
ClusterNode::NodeState ClusterImpl::NodeStateOf(const String_t& word) const { return Lookup(m_nodeStates, word); }

Cluster::ClusterState ClusterImpl::ClusterStateOf(const String_t& word) const {
    return Lookup(m_clusterStates, word);
}

ClusterResourceGroup::RGState ClusterImpl::GroupStateOf(const String_t& word) {
    return m_rgStateMapOn ? MapRGState(word) : Lookup(m_groupStates, word);
}

}  // namespace QxConfCluster
