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

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfPar {

class RpcConfigHandler : public QxConf::RequestHandler {
public:
    // By default over the process's policy operation object (fetched so
    // that it and the settings worker exist), authorization and audit log.
    explicit RpcConfigHandler(const Services& services = {});
    ~RpcConfigHandler() override;

    void Process(QxTlkRpc::RpcServerCall& call) override;

    // The same operation for a caller inside this process (the node's own
    // settings client, LocalSettingsTransport.h): identity is the node's
    // own, which no transport has to verify because no network carries the
    // call; the authorization file is not asked, the audit log records the
    // identity. The group read by a get. A failed operation (also in the
    // application log, as for a remote caller) raises
    // QxConf::SettingsRemoteException 146 (naming host) with the answer's
    // text as details, as the settings client raises it for a remote node;
    // an unknown mode is refused the same way.
    QxMubConfig::ConfigGroup_t ProcessInProcess(const QxMubStr::String_t& identity, const QxMubStr::String_t& host,
                                                std::int32_t mode,
                                                const QxMubStr::String_t& package,
                                                const QxMubConfig::ConfigGroup_t& request);

private:
    Outcome Run(const Caller& caller, bool checkRights, std::int32_t mode, const QxMubStr::String_t& package,
                const QxMubConfig::ConfigGroup_t& request, QxMubConfig::ConfigGroup_t& result);
};

}  // namespace QxConfPar
