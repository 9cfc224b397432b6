/*
 * Keeps an application's instances and answers questions about them: how many are online, and
 * which names are ambiguous. The states and the duplicate names it relies on are set while the
 * configuration is loaded.
 */
#include <QxConfCluster/ApplicationImpl.h>

#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>

namespace QxConfCluster {

using QxMubStr::String_t;

int ApplicationImpl::AddInstance(const Instance& instance) {
    m_instances.GetImpl()->Add(instance);
    return m_instances.Count() - 1;
}

int ApplicationImpl::GetOnlineInstancesCount() const {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("In ApplicationImpl::GetOnlineInstancesCount(void)"), __FILE__, __LINE__);
    int online = 0;
    for (const Instance& instance : m_instances.GetImpl()->GetElements()) {
        // Offline and Unknown instances are both left out of the count.
        if (instance.GetState() == Instance::InstanceState::Online) ++online;
    }
    return online;
}

bool ApplicationImpl::AreAmbiguousInstancesPresent(String_t& text) const {
    if (!m_instances.AreAmbiguousInstancesPresent(text)) return false;
    // Puts the application in front, so "db1" in application "SAP" becomes "SAP::db1". On a false
    // answer no prefix is added.
    text = m_name + "::" + text;
    return true;
}

}  // namespace QxConfCluster
