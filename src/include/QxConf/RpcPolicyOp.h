#pragma once
// Serves "policyOp": one policy operation, chosen by the mode, on the
// policies the selection names. Each mode needs its own right (remove 2,
// enable 4, notify 1, disable 8, the header changes and the cache rebuild
// 32). Answers 1, 2 (no policies installed), 3 (nothing selected), 4
// (nothing to do), 7 (any other error, also in the application log), 8 (a
// refused caller or an unknown mode), 9 (the control service failed). A
// removal whose only trouble was files that could not be deleted rebuilds
// the cache and answers 1.
//
// Internal to the library; the configuration server registers it.

#include <QxConf/RequestHandler.h>

namespace QxConf {

class RpcPolicyOp : public RequestHandler {
public:
    // By default over the process's policy operation object, authorization
    // and audit log.
    explicit RpcPolicyOp(const Services& services = {});
    ~RpcPolicyOp() override;

    void Process(QxTlkRpc::RpcServerCall& call) override;

private:
    // The operation of a mode of the table.
    void Run(std::int32_t mode, const QxMubStr::String_t& originator, const QxMubStr::String_t& string1,
             const Selection& selection, const PolicyForwarder::OptionsImpl& options);
    void RebuildAfterMissingFiles(const Caller& caller, Outcome& outcome);
};

}  // namespace QxConf
