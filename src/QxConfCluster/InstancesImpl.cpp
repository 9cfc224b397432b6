/*
 * Looks up an instance by name, raising AmbiguousInstanceNamesException (673) before Get is
 * reached, so that an ambiguous name never yields an arbitrary one of its instances.
 */
#include <QxConfCluster/InstancesImpl.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster {

using QxMubStr::String_t;

Instance& InstancesImpl::Lookup(const String_t& name) {
    if (IsInstanceAmbiguous(name))
        QxConf::Raise<QxConf::AmbiguousInstanceNamesException>(QxConf::GetClusterTrace(), QxConf::ErrorMsg(673) << name,
                                                                28);
    return Get(name);
}

}  // namespace QxConfCluster
