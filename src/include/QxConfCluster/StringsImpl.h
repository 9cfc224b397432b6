#pragma once

#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/String.h>

namespace QxConfCluster {

// The texts keep the order they were added in; there is no lookup by name.
class StringsImpl : public ClusterCollectionImpl<String, QxConf::ClusterNoStringException> {};

}  // namespace QxConfCluster
