/*
 * Holds the library's configuration namespace handles and its fixed keys and paths in one place.
 * The library's own classes reach the handles by reference through ConfNamespaces, while ConfBase
 * gives out copies of four of them. The handles are static objects, so static initialisers in
 * other source files cannot count on their being built yet.
 */
#include <QxConf/ConfBase.h>

#include "ConfNamespaces.h"

namespace QxConf {

using QxMubConfig::ConfigNamespace_t;

namespace {

// Built when the library is loaded, in this order; a handle touches no file
// until it is opened.
const ConfigNamespace_t g_nsConf("conf");
const ConfigNamespace_t g_nsConfCore("conf.core");
const ConfigNamespace_t g_nsConfPar("conf.par");
const ConfigNamespace_t g_nsConfServer("conf.server");
// This name also serves as an identity: the audit log skips it as an originator and Authorization
// refuses it to authenticated remote callers. Changing the text would change both.
const ConfigNamespace_t g_nsConfCluster("conf.cluster");
const ConfigNamespace_t g_nsSecCore("sec.core");
const ConfigNamespace_t g_nsSecCmCertificates("sec.cm.certificates");
const ConfigNamespace_t g_nsTlkHttpExtConf("tlk.http.ext.conf");

}  // namespace

namespace ConfNamespaces {

const ConfigNamespace_t& Conf() { return g_nsConf; }
const ConfigNamespace_t& ConfCore() { return g_nsConfCore; }
const ConfigNamespace_t& ConfPar() { return g_nsConfPar; }
const ConfigNamespace_t& ConfServer() { return g_nsConfServer; }
const ConfigNamespace_t& ConfCluster() { return g_nsConfCluster; }
const ConfigNamespace_t& SecCore() { return g_nsSecCore; }
const ConfigNamespace_t& SecCmCertificates() { return g_nsSecCmCertificates; }
const ConfigNamespace_t& TlkHttpExtConf() { return g_nsTlkHttpExtConf; }

}  // namespace ConfNamespaces

// Returned by value, so a caller's copy does not depend on the lifetime of the static handle.
ConfigNamespace_t ConfBase::Get_NS_ConfServer() { return g_nsConfServer; }
ConfigNamespace_t ConfBase::Get_NS_ConfCore() { return g_nsConfCore; }
ConfigNamespace_t ConfBase::Get_NS_ConfCluster() { return g_nsConfCluster; }
ConfigNamespace_t ConfBase::Get_NS_SecCmCert() { return g_nsSecCmCertificates; }

// This and the getters below return string literals, which last as long as the program and must
// not be freed or modified.
const char* ConfBase::Get_s_qxconfdLocateServer() { return "LOCATE_SERVER"; }
const char* ConfBase::Get_s_qxconfdPingServer() { return "PING_SERVER"; }
const char* ConfBase::Get_s_qxconfdWaitTime() { return "WAIT_TIME"; }
const char* ConfBase::GetrpcPath() { return "/tlkrpcserver"; }
const char* ConfBase::GetconfMsgPath() { return "/com.zt.qx.conf.core"; }
const char* ConfBase::GetCoreIdKey() { return "CORE_ID"; }
const char* ConfBase::Get_d_confServerMsgPath() { return "/com.zt.qx.conf.server"; }
const char* ConfBase::Get_g_FileSuffix() { return "_header.xml"; }
const char* ConfBase::Get_g_SecCmCertInstalledKey() { return "CERT_INSTALLED"; }
// Ends in the same text as GetrpcPath, but the two are separate literals and must be changed
// together if they are to stay alike.
const char* ConfBase::Get_d_rpcCheckPolicyPath() { return "/checkpolicy/tlkrpcserver"; }
const char* ConfBase::Get_g_FormatPolicyListKey() { return "FORMAT_POLICY_LIST"; }
const char* ConfBase::Get_g_MergedPolicyListFilenameKey() { return "MERGED_POLICY_LIST_FILENAME"; }
const char* ConfBase::Get_g_DumpFilename() { return "qx_policies.txt"; }

}  // namespace QxConf
