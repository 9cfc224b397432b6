#pragma once
// One instance of an application: the occurrence of it that runs in one
// resource group and is active wherever that group is. Copies share one
// record. Group, active node and state are what the application loader
// read; whether the active node is this host is decided anew on each ask.

#include <QxConfCluster/ClusterNode.h>
#include <QxConfCluster/ClusterResourceGroup.h>

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfCluster {

class InstanceImpl;

class QX_EXPORT Instance {
public:
    // Online means active on this host.
    enum class InstanceState : std::int32_t { Unknown = 0, Online = 1, Offline = 2 };

    // A new record: empty name, state Unknown, a new empty group and node,
    // not responsible; the local host is "CLUSTER_LOCAL_NODENAME" of
    // "conf.cluster", or when that is empty this machine's host name. A
    // failure to read either leaves the constructor.
    Instance();
    Instance(const Instance& other);
    Instance& operator=(const Instance& other);
    ~Instance();

    // Equal names and equal resource groups.
    bool operator==(const Instance& other) const;

    QxMubStr::String_t GetName() const;
    InstanceState GetState() const;
    ClusterResourceGroup GetResourceGroup() const;  // shares the group's record
    ClusterNode GetActiveNode() const;              // shares the node's record
    // True when the active node is this host and the state is Online. With
    // a configured local node name the names are compared as texts, else
    // the active node's name is resolved and its host name compared. A
    // failed resolution (any runtime or argument failure) answers false.
    bool IsActiveNodeLocal() const;
    // No part of this system sets it; false.
    bool IsNodeLocalResponsible() const;
    QxMubStr::String_t GetLocalHost() const;

    // For the application loader that fills the record.
    InstanceImpl* GetImpl() const { return m_impl.Get(); }

private:
    QxMubRef::RefPtr_t<InstanceImpl> m_impl;
};

}  // namespace QxConfCluster
