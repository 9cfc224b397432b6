#pragma once
// Serves "install": one policy as a policy array (install method 1) or a
// policy package (2) with the install options. Right: install (1).
// Answers 1, 5 (owner rule), 6 (version rule), 7 (any other error, also in
// the application log), 8 (a refused caller), 9 (installed, but the
// control service failed).
//
// The file name the request carries names the policy in the answer's
// messages only, with control characters escaped: every name the install
// uses comes from the policy bytes, and the request's name never forms a
// path.
//
// Internal to the library; the configuration server registers it.

#include <QxConf/RequestHandler.h>

#include <QxMub/File_t.h>

namespace QxConf {

class RpcPolicyInstall : public RequestHandler {
public:
    // By default over the process's policy operation object, authorization
    // and audit log.
    explicit RpcPolicyInstall(const Services& services = {});
    ~RpcPolicyInstall() override;

    void Process(QxTlkRpc::RpcServerCall& call) override;

private:
    QxMubIo::File_t m_incomingDirectory;
};

}  // namespace QxConf
