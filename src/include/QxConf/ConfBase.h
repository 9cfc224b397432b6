#pragma once
// The library's shared constants: configuration namespaces, key names,
// message paths and file names. The namespace getters answer copies of
// handles built when the library is loaded.

#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/Export.h>

namespace QxConf {

class QX_EXPORT ConfBase {
public:
    static QxMubConfig::ConfigNamespace_t Get_NS_ConfServer();   // "conf.server"
    static QxMubConfig::ConfigNamespace_t Get_NS_ConfCore();     // "conf.core"
    static QxMubConfig::ConfigNamespace_t Get_NS_ConfCluster();  // "conf.cluster"
    static QxMubConfig::ConfigNamespace_t Get_NS_SecCmCert();    // "sec.cm.certificates"

    static const char* Get_s_qxconfdLocateServer();          // "LOCATE_SERVER"
    static const char* Get_s_qxconfdPingServer();            // "PING_SERVER"
    static const char* Get_s_qxconfdWaitTime();              // "WAIT_TIME"
    static const char* GetrpcPath();                         // "/tlkrpcserver"
    static const char* GetconfMsgPath();                     // "/com.zt.qx.conf.core"
    static const char* GetCoreIdKey();                       // "CORE_ID"
    static const char* Get_d_confServerMsgPath();            // "/com.zt.qx.conf.server"
    static const char* Get_g_FileSuffix();                   // "_header.xml"
    static const char* Get_g_SecCmCertInstalledKey();        // "CERT_INSTALLED"
    static const char* Get_d_rpcCheckPolicyPath();           // "/checkpolicy/tlkrpcserver"
    static const char* Get_g_FormatPolicyListKey();          // "FORMAT_POLICY_LIST"
    static const char* Get_g_MergedPolicyListFilenameKey();  // "MERGED_POLICY_LIST_FILENAME"
    static const char* Get_g_DumpFilename();                 // "qx_policies.txt"
};

}  // namespace QxConf
