#pragma once
// Constants of the cluster component and the process-wide flag that a
// cluster environment was detected.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

namespace QxConfCluster {

class QX_EXPORT ClusterBase {
public:
    ClusterBase() = delete;

    static int Get_msgIndent() { return 10; }
    static int Get_maxLine() { return 80; }
    static QxMubStr::String_t Get_qxclusterinfo_cli() { return QxMubStr::String_t("qxclusterinfo"); }
    static QxMubStr::String_t Get_qxappinstance_cli() { return QxMubStr::String_t("qxappinstance"); }
    static QxMubStr::String_t Get_component_id() { return QxMubStr::String_t("conf.cluster"); }

    // Set by the cluster monitor once it has detected a cluster and read by
    // the policy install on another thread: held in an atomic.
    static void SetClusterEnvDetected(bool detected);
    static bool GetClusterEnvDetected();
};

}  // namespace QxConfCluster
