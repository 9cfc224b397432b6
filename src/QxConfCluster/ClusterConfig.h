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
// "MONITOR_MODE" as the monitor and everything that logs "only in monitor
// mode" read it: on for the Boolean words of true, off for anything else
// (unset, empty, or a word that is none of the Boolean words).
bool MonitorMode(const QxMubConfig::Configuration_t& config);

}  // namespace QxConfCluster::ClusterConfig
