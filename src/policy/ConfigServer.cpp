/*
 * Serves policy configuration over RPC through two servers at separate base paths, one for the
 * install, policy operation, list and config handlers plus mgrconf, the other for checkpolicy
 * alone, both registered with one messenger. Start builds the servers, then the messenger, then
 * joins them. A QxMubMsg::Exception_t in either stage is kept as a start failure and does not
 * leave Start, so a host has to ask GetStartFailures afterwards. Stop closes the messenger before
 * it stops the settings worker and removes the temporary directories. The shared state lives in
 * Members, whose declaration order fixes the teardown order.
 */
#include <QxConf/ConfigServer.h>

#include <QxConf/AuditLog.h>
#include <QxConf/Authorization.h>
#include <QxConf/ConfBase.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/RpcPolicyInstall.h>
#include <QxConf/RpcPolicyList.h>
#include <QxConf/RpcPolicyOp.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>
#include <QxConfPar/RpcConfigHandler.h>

#include "ConfNamespaces.h"
#include "QxConfPar/PolicyWorker.h"

#include <QxTlk/Messenger.h>
#include <QxTlk/RpcServer.h>

#include <QxMub/App_t.h>
#include <QxMub/BlockTrace_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MBS_t.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/TextEscape.h>

#include <string>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

// The application information the messenger sends, and the values the
// communication library takes for "certificate authentication" and for
// a registration.
constexpr const char* kApplicationVersion = "01.00";
constexpr int kAuthenticationMethod = 1;
constexpr bool kRegistrationFlag = true;

// The text comes from the RPC caller, so control characters are escaped before it reaches a trace
// line; a null string becomes an empty one first.
String_t Escaped(const String_t& text) { return QxMubStr::EscapeControl(text.IsNull() ? String_t("") : text); }

// A caller that presented a reserved identity was refused by the
// transport before any handler ran: the refusal is recorded all the same.
QxTlkMsg::Messenger::Options::ReservedIdentityObserver AuditReservedIdentity(AuditLog* audit) {
    // The pointer is captured as it is and a null one is resolved at each call, so the process's
    // log is fetched only when there is a refusal to record. An audit log passed in must stay
    // alive as long as the observer can be called.
    return [audit](const String_t& identity, const String_t& path) {
        (audit != nullptr ? audit : AuditLog::GetInstance())->LogAuthorizationError(identity, path);
    };
}

// "mgrconf": rereads the authorization settings; answers 0. A failing
// reread leaves the function to the platform (a fault answer).
int mgrconf(const String_t& /*method*/, bool /*authenticated*/, int count, const String_t* params) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "ConfigServer:: mgrconf()", __FILE__, __LINE__);
    // The parameters are only traced; none of them influences the reread.
    for (int i = 0; i < count; ++i)
        Trace(GetMessageTrace(), 25, [&] { return " Parameter: '" + Escaped(params[i]) + "'"; });
    Authorization::GetInstance()->Update();
    return 0;
}

// "checkpolicy" with type names: 0 when policies of one of the names in
// the first parameter are installed, else 1. Without parameter: 1 when any
// policy is installed, else 0 (the opposite sense). -1 on errors.
int checkpolicy(const String_t& /*method*/, bool /*authenticated*/, int count, const String_t* params) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "ConfigServer:: checkpolicy()", __FILE__, __LINE__);
    try {
        PolicyOperation* op = PolicyOperation::GetInstance();
        if (count < 1) {
            Trace(GetMessageTrace(), 2, [] { return "Number of parameters < 1 for checkpolicy call."; });
            const bool installed = op->IsPolicyInstalled();
            Trace(GetMessageTrace(), 1, [&] {
                return String_t("Check if at least one policy is installed: '") + (installed ? "1" : "0") + "'";
            });
            // With one policy installed, a call without parameters answers 1 while a call naming
            // that policy's type answers 0, so the result can be read only together with the
            // parameter count.
            return installed ? 1 : 0;
        }
        if (count > 1)
            Trace(GetMessageTrace(), 2, [] {
                return "More than one parameter for 'checkpolicy' RPC call. Ignoring all parameters for "
                       "'checkpolicy' except the first.";
            });
        // A null first parameter is treated as empty text. It does not take the branch for a
        // missing parameter, because that one goes by the count alone.
        String_t first = params[0].IsNull() ? String_t("") : params[0];
        first.Trim();
        // The one parameter can hold several names. The first installed one ends the search with
        // 0; when the text yields no names the loop does not run and the answer is 1.
        for (const String_t& name : SelectionContainer::GetVectorFromString(first)) {
            Trace(GetMessageTrace(), 25, [&] { return "Checking type name: '" + Escaped(name) + "'"; });
            if (op->IsPolicyTypeNameInstalled(name)) {
                Trace(GetMessageTrace(), 1,
                      [&] { return "Policies for typename: '" + Escaped(name) + "' are installed. Return: '0'"; });
                return 0;
            }
        }
        Trace(GetMessageTrace(), 2,
              [] { return "No policies are installed for the specified typename. Return: '1'"; });
        return 1;
    } catch (const QxMubMsg::RuntimeException_t& e) {
        // Only a RuntimeException_t becomes -1; an exception of another type leaves the function.
        QxMubMsg::Message_t failure = WarnMsg(178);
        failure.AddDetails(e.GetMessageList());
        TraceMessage(GetMessageTrace(), 17, failure, 37);
        QxMubLog::GetApplicationLog().Write(failure, kLogOption);
        return -1;
    }
}

// 179 or 180 with the process name and the caught messages: traced and
// logged, and kept for the host.
void ReportStartFailure(unsigned number, const QxMubMsg::Exception_t& e, QxMubMsg::MessageList_t& failures) {
    QxMubMsg::Message_t failure = ErrorMsg(number) << QxMubRuntime::App_t::GetName();
    // Added before the message is traced, logged and kept, so that all three carry the cause.
    failure.AddDetails(e.GetMessageList());
    TraceMessage(GetMessageTrace(), 4, failure, 37);
    QxMubLog::GetApplicationLog().Write(failure, kLogOption);
    failures.Add(failure);
}

// Passes on the three services the handlers take; stopSettingsWorker stays in Members for Stop.
RequestHandler::Services HandlerServices(const ConfigServer::Services& services) {
    return RequestHandler::Services{services.operations, services.rights, services.auditLog};
}

}  // namespace

// Constructed in this order, destroyed in reverse: the messenger and the
// servers go (waiting for the calls in progress) before any handler.
struct ConfigServer::Members {
    // The servers and the messenger are left default-constructed here. Start assigns them, and the
    // methods that use them test IsNull first.
    explicit Members(const Services& services)
        : install(HandlerServices(services)),
          policyOp(HandlerServices(services)),
          list(HandlerServices(services)),
          config(HandlerServices(services)),
          stopSettingsWorker(services.stopSettingsWorker),
          auditLog(services.auditLog) {}

    RpcPolicyInstall install;
    RpcPolicyOp policyOp;
    RpcPolicyList list;
    QxConfPar::RpcConfigHandler config;
    QxTlkRpc::RpcServer mainServer;
    QxTlkRpc::RpcServer checkPolicyServer;
    QxTlkMsg::Messenger messenger;
    // When empty, Stop turns to the process's PolicyWorker.
    std::function<void()> stopSettingsWorker;
    AuditLog* auditLog;  // null: the process's
    // Cleared at the beginning of each Start, which then adds at most two messages: 179 from
    // CreateServers and 180 from the messenger stage.
    QxMubMsg::MessageList_t startFailures;

    // The two servers at the base paths given, with their methods.
    void CreateServers(const String_t& mainPath, const String_t& checkPolicyPath) {
        // Both servers share one try block, so a failure keeps what was done before it. If
        // building the second server throws, mainServer is already assigned with its five methods,
        // and RegisterServers still takes it.
        try {
            const QxMubConfig::Configuration_t configuration = ConfNamespaces::TlkHttpExtConf().Open();
            QxTlkRpc::RpcServer::Options options;
            options.SetThreadSafe(false).SetRequireAuthentication(false).SetBasePath(mainPath);
            mainServer = QxTlkRpc::RpcServer(configuration, options);
            // The methods go onto the server after the assignment; registered earlier, they would
            // belong to the object that the assignment replaces.
            mainServer.Register(RP::kInstallMethod, install);
            mainServer.Register(RP::kPolicyOpMethod, policyOp);
            mainServer.Register(RP::kListMethod, list);
            mainServer.Register(RP::kConfigOpMethod, config);
            mainServer.Register(RP::kMgrConfFunction, &mgrconf);
            // The options object is reused, and only the base path differs from the main server's.
            options.SetThreadSafe(false).SetRequireAuthentication(false).SetBasePath(checkPolicyPath);
            checkPolicyServer = QxTlkRpc::RpcServer(configuration, options);
            checkPolicyServer.Register(RP::kCheckPolicyFunction, &checkpolicy);
        } catch (const QxMubMsg::Exception_t& e) {
            ReportStartFailure(179, e, startFailures);
        }
    }

    // Registers the servers that exist with the messenger.
    void RegisterServers() {
        // A null server is passed over, so the other can be served on its own. The list holds
        // pointers so that the servers are not copied into it.
        for (const QxTlkRpc::RpcServer* server : {&mainServer, &checkPolicyServer})
            if (!server->IsNull()) messenger.Register(server->GetMessageHandler(), kRegistrationFlag, kAuthenticationMethod);
        Trace(GetMessageTrace(), 1, [] { return "Configuration server handlers are registered with CB."; });
    }
};

ConfigServer::ConfigServer() : ConfigServer(Services{}) {}

// A null audit log or an empty stop function is accepted here and resolved at the time of use, to
// AuditLog::GetInstance and PolicyWorker::GetInstance.
ConfigServer::ConfigServer(const Services& services) : m_members(std::make_unique<Members>(services)) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Constructor from ConfigServer called", __FILE__,
                                 __LINE__);
}

// Does not call Stop, so stopping the settings worker and removing the temporary directories is
// left to the host.
ConfigServer::~ConfigServer() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Destructor from ConfigServer called", __FILE__,
                                 __LINE__);
    // Reset by hand so that the teardown, with its wait for calls in progress, runs while the
    // block trace is still open; members are otherwise destroyed after the local variables.
    m_members.reset();
}

void ConfigServer::Start() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Starting server.", __FILE__, __LINE__);
    Members& m = *m_members;
    m.startFailures.Clear();
    // The server paths go in without the messenger's path, which this overload sets as the base
    // path of the messenger itself. A failure in here does not end Start: the messenger is still
    // built, and both 179 and 180 can be recorded.
    m.CreateServers(ConfBase::GetrpcPath(), ConfBase::Get_d_rpcCheckPolicyPath());
    try {
        QxTlkMsg::Messenger::Options options;
        options.SetAuthenticationMethod(kAuthenticationMethod)
            .RegisterWithCb(true)
            .SetApplicationInfo(String_t(QxMubStr::MBS_t(ConfNamespaces::ConfCore().GetName()).c_str()),
                                kApplicationVersion)
            .SetBasePath(ConfBase::GetconfMsgPath())
            .OnReservedIdentity(AuditReservedIdentity(m.auditLog));
        // Assigned before the registration, so when RegisterServers throws, the messenger is still
        // held and Stop closes it.
        m.messenger = QxTlkMsg::Messenger(ConfNamespaces::TlkHttpExtConf().Open(), options);
        m.RegisterServers();
    } catch (const QxMubMsg::Exception_t& e) {
        ReportStartFailure(180, e, m.startFailures);
    }
    Trace(GetMessageTrace(), 17, [] {
        return "Configuration RPC handlers successfully registered with Communication Broker (CB).";
    });
}

// Takes the host's messenger if it is initialized and otherwise builds one at "/". Neither is
// given the configuration path as its base here, so the server paths carry it themselves.
void ConfigServer::Start(QxTlkMsg::Messenger* messenger) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9,
                                 "ConfigServer::Start(QxTlkMsg::Messenger *m_psMessenger).", __FILE__, __LINE__);
    Members& m = *m_members;
    m.startFailures.Clear();
    // The messenger's path joined in, without its leading "/".
    const std::string messengerPath = std::string(ConfBase::GetconfMsgPath()).substr(1);
    // If the messenger path were "/a/" and the RPC path "b", the server would be at "a/b". The
    // messenger path must not be empty: substr(1) would then throw std::out_of_range, which the
    // catch below does not take.
    m.CreateServers(messengerPath + ConfBase::GetrpcPath(), messengerPath + ConfBase::Get_d_rpcCheckPolicyPath());
    try {
        Trace(GetMessageTrace(), 17, [] { return "Checking if Messenger is initialized or not."; });
        if (messenger == nullptr || messenger->IsNull()) {
            Trace(GetMessageTrace(), 17, [] { return "Messenger is not initialied. Initializing it."; });
            QxTlkMsg::Messenger::Options options;
            options.SetAuthenticationMethod(kAuthenticationMethod)
                .RegisterWithCb(true)
                .SetBasePath("/")
                .OnReservedIdentity(AuditReservedIdentity(m.auditLog));
            m.messenger = QxTlkMsg::Messenger(ConfNamespaces::TlkHttpExtConf().Open(), options);
        } else {
            // No options are applied here: the authentication method and any observer of reserved
            // identities are those the host gave its messenger. Stop calls Close on it just as on
            // one built here.
            m.messenger = *messenger;
        }
        m.RegisterServers();
    } catch (const QxMubMsg::Exception_t& e) {
        ReportStartFailure(180, e, m.startFailures);
    }
    Trace(GetMessageTrace(), 17, [] {
        return "Configuration RPC handlers successfully registered with Communication Broker (CB).";
    });
}

void ConfigServer::Stop() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "ConfigServer::Stop()", __FILE__, __LINE__);
    Members& m = *m_members;
    try {
        // The messenger is null when Stop comes without a successful Start. Closing comes first,
        // so that it is done before the worker stops and the directories are emptied.
        if (!m.messenger.IsNull()) m.messenger.Close();
        Trace(GetMessageTrace(), 17, [] {
            return String_t("Messenger at address: '") + ConfBase::GetconfMsgPath() + "' closed";
        });
    } catch (...) {
        // A messenger that cannot be closed changes nothing of what follows.
    }
    if (m.stopSettingsWorker) {
        m.stopSettingsWorker();
    } else {
        QxConfPar::PolicyWorker::GetInstance()->Stop();
    }
    // RemoveTempDirectory traces a file or directory it cannot delete and goes on, so a leftover
    // in the first directory does not keep the second from being handled.
    DirectoryImpl::RemoveTempDirectory(DirectoryImpl::GetIncomingDirectory());
    DirectoryImpl::RemoveTempDirectory(DirectoryImpl::GetTempDirectory());
}

// Returns a copy; it is empty before the first Start and after one that recorded no failure.
QxMubMsg::MessageList_t ConfigServer::GetStartFailures() const { return m_members->startFailures; }

// 0 stands for no messenger, as before Start or when creating it failed.
int ConfigServer::GetListenPort() const {
    return m_members->messenger.IsNull() ? 0 : m_members->messenger.GetListenPort();
}

bool ConfigServer::IsSecure() const { return !m_members->messenger.IsNull() && m_members->messenger.IsSecure(); }

}  // namespace QxConf
