#include "ClusterConfig.h"

#include <QxMub/ConfigNamespace_t.h>

namespace QxConfCluster::ClusterConfig {

using QxMubStr::String_t;

namespace {
const QxMubConfig::ConfigNamespace_t kClusterNamespace(String_t("conf.cluster"));
}  // namespace

String_t NamespaceName() { return kClusterNamespace.GetName(); }

QxMubConfig::Configuration_t Open() { return kClusterNamespace.Open(); }

String_t Value(const char* key) {
    String_t value = Open().GetValue(String_t(key));
    return value.IsNull() ? String_t("") : value;
}

}  // namespace QxConfCluster::ClusterConfig
