#pragma once
// The handle shape of the cluster collections: one counted reference on a
// list body (a ClusterCollectionImpl). Copies share the list.

#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

namespace QxConfCluster {

template <typename Body, typename T>
class ClusterCollection {
public:
    ClusterCollection() : m_impl(new Body) {}

    int Count() const { return m_impl->Count(); }
    // A copy of the element handle, sharing the element's record.
    T operator[](int index) const { return m_impl->Get(index); }
    T operator[](QxMubStr::String_t name) const { return m_impl->Get(name); }

    // For the adapters that fill the list.
    Body* GetImpl() const { return m_impl.Get(); }

private:
    QxMubRef::RefPtr_t<Body> m_impl;
};

}  // namespace QxConfCluster
