#include <QxConfCluster/InstancesImpl.h>

#include "NameList.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster {

using QxMubStr::String_t;

bool InstancesImpl::IsInstanceAmbiguous(const String_t& name) const {
    return NameList::Contains(m_duplicates, m_separator, name);
}

bool InstancesImpl::AreAmbiguousInstancesPresent(String_t& text) const {
    return NameList::Display(m_duplicates, m_separator, text);
}

Instance& InstancesImpl::Lookup(const String_t& name) {
    if (IsInstanceAmbiguous(name))
        QxConf::Raise<QxConf::AmbiguousInstanceNamesException>(QxConf::GetClusterTrace(), QxConf::ErrorMsg(673) << name,
                                                                28);
    return Get(name);
}

}  // namespace QxConfCluster
