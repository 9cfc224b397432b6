#pragma once
// A node of the cluster as an adapter reported it. Copies share one
// record: a change made through one is seen by all.

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfCluster {

class ClusterNodeImpl;

class QX_EXPORT ClusterNode {
public:
    enum class NodeState : std::int32_t { Unknown = 0, Online = 1, Offline = 2 };
    // Carried along; no product defines a value.
    enum class NodeType : std::int32_t {};

    ClusterNode();  // a new record with an empty name
    ClusterNode(const ClusterNode& other);
    ClusterNode& operator=(const ClusterNode& other);
    ~ClusterNode();

    QxMubStr::String_t GetName() const;
    std::uint16_t GetId() const;
    NodeState GetState() const;
    NodeType GetType() const;

    // Name (exact), id and state; the type is not compared.
    bool operator==(const ClusterNode& other) const;

    // For the adapters that fill the record.
    ClusterNodeImpl* GetImpl() const { return m_impl.Get(); }

private:
    QxMubRef::RefPtr_t<ClusterNodeImpl> m_impl;
};

}  // namespace QxConfCluster
