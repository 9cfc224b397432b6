/*
 * Reads the cluster component's settings, each call of Value from a newly opened configuration.
 */
#include "ClusterConfig.h"

#include <QxConf/ConfBase.h>

namespace QxConfCluster::ClusterConfig {

using QxMubStr::String_t;

String_t NamespaceName() { return QxConf::ConfBase::Get_NS_ConfCluster().GetName(); }

QxMubConfig::Configuration_t Open() { return QxConf::ConfBase::Get_NS_ConfCluster().Open(); }

bool MonitorMode(const QxMubConfig::Configuration_t& config) {
    return config.GetBool(String_t("MONITOR_MODE"), false);
}

String_t Value(const char* key) {
    String_t value = Open().GetValue(String_t(key));
    // An unset key comes back null; callers get an empty string, so they need no null check.
    return value.IsNull() ? String_t("") : value;
}

}  // namespace QxConfCluster::ClusterConfig
