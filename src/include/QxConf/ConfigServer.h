#pragma once
// The configuration server of a node: serves the remote calls "install",
// "policyOp", "list" and "configOp" with the node's request handlers, and
// the plain calls "mgrconf" (reread the authorization settings) and
// "checkpolicy" (are policies of these types, or any policies, installed?).
//
//     QxConf::ConfigServer server;   // builds the policy operation object
//     server.Start();                // failures go to the application log
//     if (!server.GetStartFailures().IsEmpty()) ...   // not everything is served
//     ...
//     server.Stop();                 // closes the messenger, stops the settings worker
//
// Start listens below "/com.zt.qx.conf.core" at "/tlkrpcserver" and
// "/checkpolicy/tlkrpcserver" on the messenger's port (see
// QxTlkMsg::Messenger for the settings of "tlk.http.ext.conf"). Start on a
// caller's messenger serves the same paths on that messenger.
//
// The host calls the constructor, Start, Stop and the destructor from one
// thread. Destruction closes the messenger and the servers first, which
// wait for the calls in progress, and only then destroys the handlers.

#include <QxMub/Export.h>
#include <QxMub/MessageList_t.h>

#include <functional>
#include <memory>

namespace QxTlkMsg {
class Messenger;
}

namespace QxConf {

class AuditLog;
class PolicyOperations_i;
class RightsCheck_i;

class QX_EXPORT ConfigServer {
public:
    // What the server works with besides the network; a null or empty entry
    // stands for the process's own. For tests: given objects are not owned
    // and must outlive the server.
    struct Services {
        PolicyOperations_i* operations = nullptr;  // the process's policy operation object
        RightsCheck_i* rights = nullptr;           // the process's authorization
        AuditLog* auditLog = nullptr;              // the process's audit log
        std::function<void()> stopSettingsWorker;  // stops the process's settings worker
    };

    // Builds the four handlers; the first in the process builds the policy
    // operation object with its cache and the settings worker. Their
    // exceptions leave the constructor.
    ConfigServer();
    explicit ConfigServer(const Services& services);
    ~ConfigServer();
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Creates the two RPC servers and a messenger of its own and registers
    // them. Failures (179 servers, 180 messenger) are traced and written to
    // the application log, never raised.
    void Start();
    // The same on the caller's messenger (shared, not copied); a null or
    // empty one makes the server create one of its own with base path "/".
    void Start(QxTlkMsg::Messenger* messenger);
    // Closes the messenger (failures dropped), stops the settings worker
    // (before it ever started: QxMubMsg::IllegalStateError_t, 196) and
    // deletes the temporary directories of incoming policy files.
    void Stop();

    // What the last Start reported (179, 180); empty after a Start that
    // serves both servers.
    QxMubMsg::MessageList_t GetStartFailures() const;
    // Where the server's messenger listens: the port (0 before Start or
    // when it does not listen) and whether it speaks HTTPS.
    int GetListenPort() const;
    bool IsSecure() const;

private:
    struct Members;
    std::unique_ptr<Members> m_members;
};

}  // namespace QxConf
