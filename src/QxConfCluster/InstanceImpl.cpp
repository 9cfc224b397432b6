/*
 * Determines the local host name once, at construction, and later compares it with the instance's
 * active node. m_localNodeConfigured records where the name came from, since that decides how the
 * comparison is made.
 */
#include <QxConfCluster/InstanceImpl.h>

#include "ClusterConfig.h"

#include <QxConf/Trace.h>
#include <QxConf/Report.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/InetAddress_t.h>
#include <QxMub/RuntimeException_t.h>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

void TraceIgnored(const char* what, const QxMubMsg::Exception_t& e) {
    QxConf::Trace(QxConf::GetClusterTrace(), 26, [&] {
        return String_t("Ignoring ") + what + " in IsActiveNodeLocal(): '" +
               e.GetMessageList().Format(QxMubMsg::FMT_TEXT | QxMubMsg::FMT_DETAILS) + "'";
    });
}

}  // namespace

InstanceImpl::InstanceImpl() : m_name("") {
    const String_t configured = ClusterConfig::Value("CLUSTER_LOCAL_NODENAME");
    m_localNodeConfigured = !configured.IsEmpty();
    m_localHost = m_localNodeConfigured ? configured : QxMubNet::InetAddress_t::GetLocalHost().GetHostName();
}

bool InstanceImpl::IsActiveNodeLocal() const {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("InstanceImpl::IsActiveNodeLocal(void)"),
                                 __FILE__, __LINE__);
    try {
        const String_t activeNode = m_activeNode.GetName();
        // A configured name is compared as plain text. Otherwise the active node goes through
        // InetAddress_t as the local name did, so that both sides are host names from the same
        // source.
        const bool here = m_localNodeConfigured ? activeNode == m_localHost
                                                : QxMubNet::InetAddress_t(activeNode).GetHostName() == m_localHost;
        return here && m_state == Instance::InstanceState::Online;
    } catch (const QxMubMsg::RuntimeException_t& e) {
        TraceIgnored("RuntimeException", e);
    } catch (const QxMubMsg::IllegalArgumentError_t& e) {
        TraceIgnored("IllegalArgument error", e);
    }
    // Reached after a caught exception: a node name that cannot be resolved counts as not local.
    return false;
}

}  // namespace QxConfCluster
