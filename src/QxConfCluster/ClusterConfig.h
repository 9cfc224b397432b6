#pragma once
// The cluster component's configuration namespace "conf.cluster" (QxConf::ConfBase).

#include <QxMub/Configuration_t.h>
#include <QxMub/String_t.h>

namespace QxConfCluster::ClusterConfig {

QxMubStr::String_t NamespaceName();
// A fresh snapshot of the namespace.
QxMubConfig::Configuration_t Open();
// The value of a key; empty (not null) when it is unset.
QxMubStr::String_t Value(const char* key);

}  // namespace QxConfCluster::ClusterConfig
