#pragma once
// Serves "list": the headers of the installed policies a selection names.
// Right: list (16). Answers 1 with the headers, 2 when no policies are
// installed, 3 when the selection finds none, 7 on any other error (also in
// the application log), 8 to a refused caller; the "PolicyContainer"
// argument is always there, empty unless the call succeeded.
//
// Internal to the library; the configuration server registers it.

#include <QxConf/RequestHandler.h>

namespace QxConf {

class RpcPolicyList : public RequestHandler {
public:
    // By default over the process's policy operation object, authorization
    // and audit log.
    explicit RpcPolicyList(const Services& services = {});
    ~RpcPolicyList() override;

    void Process(QxTlkRpc::RpcServerCall& call) override;
};

}  // namespace QxConf
