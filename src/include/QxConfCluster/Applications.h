#pragma once
// All applications of the application configuration files. Copies share
// the collection. (Loading them is the application configuration loader's.)

#include <QxConfCluster/ApplicationsImpl.h>
#include <QxConfCluster/ClusterCollection.h>

namespace QxConfCluster {

class Applications : public ClusterCollection<ApplicationsImpl, Application> {
public:
    // True when the instance name occurs in more than one application.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const;
    // Sets text to the parts of every application with instance names that
    // occur more than once in it, the newest first, each followed by "; "
    // ("B:: y ; A:: x ; "), or to "" when there are none; answers whether
    // there were any.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;
};

}  // namespace QxConfCluster
