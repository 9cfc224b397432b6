#pragma once
// The instances of one application, and the names that occur more than
// once among them.

#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/DuplicateNameList.h>
#include <QxConfCluster/Instance.h>

namespace QxConfCluster {

class InstancesImpl : public ClusterCollectionImpl<Instance, QxConf::ClusterInstanceException>,
                      public DuplicateNameList {
public:
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const { return Holds(name); }
    // With a name in the duplicate list, sets text to the names for display
    // (" a, b ") and answers true; else leaves text alone and answers false.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const { return Display(text); }
    // Error 673 (QxConf::AmbiguousInstanceNamesException) for a name in the
    // duplicate list; else the first instance of that name in any letter
    // case (none: QxConf::ClusterInstanceException).
    Instance& Lookup(const QxMubStr::String_t& name);
};

}  // namespace QxConfCluster
