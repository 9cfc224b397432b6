#pragma once
// The instances of one application in file order, with the names that
// occur more than once among them. Copies share the collection.

#include <QxConfCluster/ClusterCollection.h>
#include <QxConfCluster/InstancesImpl.h>

#include <QxMub/Export.h>

namespace QxConfCluster {

class QX_EXPORT Instances : public ClusterCollection<InstancesImpl, Instance> {
public:
    using ClusterCollection::operator[];  // by index
    // See InstancesImpl::Lookup.
    Instance operator[](QxMubStr::String_t name) const;

    bool IsInstanceAmbiguous(QxMubStr::String_t name) const;
    // See InstancesImpl::AreAmbiguousInstancesPresent.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;
};

}  // namespace QxConfCluster
