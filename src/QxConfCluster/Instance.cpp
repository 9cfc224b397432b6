/*
 * Answers queries about one cluster instance by forwarding them to the InstanceImpl that the
 * constructor creates. Equality is the one decision taken here.
 */
#include <QxConfCluster/Instance.h>

#include <QxConfCluster/InstanceImpl.h>

namespace QxConfCluster {

Instance::Instance() : m_impl(new InstanceImpl) {}

Instance::Instance(const Instance& other) = default;

Instance& Instance::operator=(const Instance& other) = default;

Instance::~Instance() = default;

// State and active node play no part, so an instance seen once online and once offline, with the
// same name and resource group, equals itself.
bool Instance::operator==(const Instance& other) const {
    return GetName() == other.GetName() && GetResourceGroup() == other.GetResourceGroup();
}

QxMubStr::String_t Instance::GetName() const { return m_impl->GetName(); }

Instance::InstanceState Instance::GetState() const { return m_impl->GetState(); }

ClusterResourceGroup Instance::GetResourceGroup() const { return m_impl->GetResourceGroup(); }

ClusterNode Instance::GetActiveNode() const { return m_impl->GetActiveNode(); }

bool Instance::IsActiveNodeLocal() const { return m_impl->IsActiveNodeLocal(); }

bool Instance::IsNodeLocalResponsible() const { return m_impl->IsNodeLocalResponsible(); }

QxMubStr::String_t Instance::GetLocalHost() const { return m_impl->GetLocalHost(); }

}  // namespace QxConfCluster
