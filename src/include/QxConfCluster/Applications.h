#pragma once
// All applications of the application configuration files. Copies share
// the collection.

#include <QxConfCluster/ApplicationsImpl.h>
#include <QxConfCluster/ClusterCollection.h>

#include <QxMub/Export.h>

namespace QxConfCluster {

class QX_EXPORT Applications : public ClusterCollection<ApplicationsImpl, Application> {
public:
    // Detects the cluster (a new Cluster), takes its groups and loads the
    // application configuration files with them (ApplicationsImpl::
    // LoadKVOConfig). A failing detection or group query passes unchanged.
    void LoadConfig();
    // Loads the files with the groups given (their states and active nodes
    // as they are now).
    void LoadConfig(Cluster cluster, ClusterResourceGroups groups);

    // True when the instance name occurs in more than one application.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const;
    // Sets text to the parts of every application with instance names that
    // occur more than once in it, the newest first, each followed by "; "
    // ("B:: y ; A:: x ; "), or to "" when there are none; answers whether
    // there were any.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;
};

}  // namespace QxConfCluster
