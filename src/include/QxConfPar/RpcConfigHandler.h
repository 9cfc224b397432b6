#pragma once
// Serves "configOp": get (17), set (18), clear namespaces (19) or clear
// attributes (20) of a configuration package's local settings. Get needs
// the right settings_get (64), the others settings_set (128), and every
// mode an authenticated caller: a caller the transport did not verify is
// refused whatever the authorization file grants. Answers 1, 7 (the
// operation failed; also in the application log) or 8 (refused, not
// authenticated, or an unknown mode), with a text and a configuration
// group (the package's for a get, else empty).
//
// Internal to the library; the configuration server registers it.

#include <QxConf/RequestHandler.h>

namespace QxConfPar {

class RpcConfigHandler : public QxConf::RequestHandler {
public:
    // By default over the process's policy operation object (fetched so
    // that it and the settings worker exist), authorization and audit log.
    explicit RpcConfigHandler(const Services& services = {});
    ~RpcConfigHandler() override;

    void Process(QxTlkRpc::RpcServerCall& call) override;
};

}  // namespace QxConfPar
