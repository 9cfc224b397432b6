#pragma once
// The configuration namespace handles of the library, built when it is
// loaded in this order and destroyed in reverse order. ConfBase hands out
// copies of four of them; the library's own classes use these.
//   "conf"                 authorization: the namespace rights are checked in
//   "conf.core"            notification store, configuration server, settings worker
//   "conf.par"             (unused)
//   "conf.server"          install path, audit log
//   "conf.cluster"         cluster components, audit log
//   "sec.core"             signing and notification store ("CORE_ID")
//   "sec.cm.certificates"  request transport ("CERT_INSTALLED")
//   "tlk.http.ext.conf"    request transport's messenger, configuration server

#include <QxMub/ConfigNamespace_t.h>

namespace QxConf::ConfNamespaces {

const QxMubConfig::ConfigNamespace_t& Conf();
const QxMubConfig::ConfigNamespace_t& ConfCore();
const QxMubConfig::ConfigNamespace_t& ConfPar();
const QxMubConfig::ConfigNamespace_t& ConfServer();
const QxMubConfig::ConfigNamespace_t& ConfCluster();
const QxMubConfig::ConfigNamespace_t& SecCore();
const QxMubConfig::ConfigNamespace_t& SecCmCertificates();
const QxMubConfig::ConfigNamespace_t& TlkHttpExtConf();

}  // namespace QxConf::ConfNamespaces
