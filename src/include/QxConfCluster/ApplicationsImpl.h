#pragma once
// The applications in the order the loader appended them (it empties the
// collection before each load), and the instance names that occur in more
// than one of them.

#include <QxConfCluster/Application.h>
#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/DuplicateNameList.h>

namespace QxConfCluster {

class ApplicationsImpl : public ClusterCollectionImpl<Application, QxConf::ClusterApplicationException>,
                         public DuplicateNameList {
public:
    // True when the name occurs in more than one application.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const { return Holds(name); }
    // See Applications::AreAmbiguousInstancesPresent.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;
};

}  // namespace QxConfCluster
