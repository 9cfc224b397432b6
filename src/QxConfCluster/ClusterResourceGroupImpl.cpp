/*
 * Looks up the group's virtual address through a temporary Cluster object on the first request and
 * keeps it for later calls.
 */
#include <QxConfCluster/ClusterResourceGroupImpl.h>

#include <QxConfCluster/Cluster.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster {

QxMubStr::String_t ClusterResourceGroupImpl::GetVirtualIP() {
    if (m_virtualIPMarker < 0) {
        const QxMubTrc::TraceObj_t& trace = QxConf::GetClusterTrace();
        QxConf::Trace(trace, 25, [] { return "No VIP stored. Using GetVirtualIP method of Cluster."; });
        // A failure here leaves the marker unset: the next call asks again.
        QxMubStr::String_t address = Cluster().GetVirtualIP(m_name);
        m_virtualIP = address;
        QxConf::Trace(trace, 25, [&] { return "VirtualIP: '" + m_virtualIP + "'."; });
        // Both values end the lookups, since only a negative marker asks again; a null answer is
        // therefore kept like an address.
        m_virtualIPMarker = m_virtualIP.IsNull() ? 0 : 1;
    }
    return m_virtualIP;
}

}  // namespace QxConfCluster
