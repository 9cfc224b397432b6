/*
 * Serves requests to read, set or clear a package's configuration, either from a remote call
 * (Process) or from a caller in the same process (ProcessInProcess). Both go through Run, which
 * looks the mode up in kModes, checks the right where asked to, lets RunMode do the settings work
 * and records the result in the audit log. Run turns platform exceptions into an Outcome; Process
 * sends that back as the answer, while ProcessInProcess throws when it is not a success.
 */
#include <QxConfPar/RpcConfigHandler.h>

#include <QxConf/AuditLog.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>
#include <QxConfPar/ConfigGroupSoapArg.h>

#include "QxConfPar/SettingsClear.h"
#include "QxConfPar/SettingsReader.h"
#include "QxConfPar/SettingsWriter.h"

#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxConf/TransferException.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/TextEscape.h>

namespace QxConfPar {

using QxConf::AuditLog;
using QxConf::ErrorMsg;
using QxConf::GetMessageTrace;
using QxConf::InfoMsg;
using QxConf::Trace;
using QxMubStr::String_t;
namespace RP = QxConf::RemoteProtocol;

namespace {

const QxConf::RequestHandler::Texts kTexts{"Destructor from RpcConfigHandler",
                                           "RpcConfigHandler: Waiting for messages to finish."};

// One mode of "configOp".
struct ConfigModeRow {
    // Key of the row, compared with the mode number that came with the request.
    std::int32_t mode;
    QxConf::AuthorizationRight right;
    const char* auditName;  // what a refusal record names
    // Used for successful and failed operations alike; a refusal is recorded through auditName
    // instead.
    int auditCode;          // the record of the request
    unsigned successNumber;
    const char* startTrace;
    // Completes the refusal trace, for example "' is not authorized for configuration set
    // operation."
    const char* refusalTraceEnd;
};

// A new mode needs a row here and a case in RunMode: without the row Run does no work for it, and
// without the case it would report success with nothing done. Both clear modes ask for the same
// right as a set and share one audit code, so their success numbers, 191 and 192, and their names
// tell them apart.
constexpr ConfigModeRow kModes[] = {
    {RP::kConfigGet, QxConf::kRightSettingsGet, "config get", AuditLog::kSettingsGet, 190,
     "RpcConfigHandler: Get config operation.", "configuration get operation."},
    {RP::kConfigSet, QxConf::kRightSettingsSet, "config set", AuditLog::kSettingsSet, 189,
     "RpcConfigHandler: Set config operation.", "configuration set operation."},
    {RP::kConfigClearNamespace, QxConf::kRightSettingsSet, "clear configuration namespace", AuditLog::kSettingsClear,
     191, "RpcConfigHandler: Clear NS config operation.", "clear configuration namespace operation."},
    {RP::kConfigClearAttribute, QxConf::kRightSettingsSet, "clear config", AuditLog::kSettingsClear, 192,
     "RpcConfigHandler: Clear config operation.", "clear config operation."},
};

// Returns null for a mode that has no row; Run then skips the rights check and the settings work.
const ConfigModeRow* FindMode(std::int32_t mode) {
    for (const ConfigModeRow& row : kModes)
        if (row.mode == mode) return &row;
    return nullptr;
}

using QxConf::kLogOption;

// A null string becomes an empty array, so Str() is not called on null.
QxMubArray::CharArray_t Bytes(const String_t& text) {
    return QxMubArray::CharArray_t(text.IsNull() ? std::string() : text.Str());
}

// The settings work of one authorized mode; the group read by a get.
QxMubConfig::ConfigGroup_t RunMode(std::int32_t mode, const String_t& package,
                                   const QxMubConfig::ConfigGroup_t& request) {
    // Only a get fills this; the other modes return it as an empty group.
    QxMubConfig::ConfigGroup_t result;
    switch (mode) {
        case RP::kConfigGet:
            result = SettingsReader(package).Read();
            break;
        case RP::kConfigSet:
            Trace(GetMessageTrace(), 25,
                  [&] { return "Setting configuration of package: '" + QxMubStr::EscapeControl(package) + "'"; });
            SettingsWriter(package, request).UpdateLocal();
            break;
        case RP::kConfigClearNamespace:
            // One SettingsClear per namespace, because an object refuses a second clearing. Each
            // is applied on its own: if the third of four throws, the first two stay cleared and
            // the fourth is not tried.
            for (int i = 0; i < request.GetConfigCount(); ++i)
                SettingsClear(package, Bytes(request.GetConfig(i).GetNamespace())).ClearNamespace();
            break;
        case RP::kConfigClearAttribute:
            for (int i = 0; i < request.GetConfigCount(); ++i) {
                const QxMubConfig::Configuration_t config = request.GetConfig(i);
                for (int a = 0; a < config.GetAttrCount(); ++a) {
                    String_t name;
                    String_t value;
                    config.GetAttr(a, name, value);
                    // Only the attribute's name counts for a clear; the value sent with it is read
                    // and ignored. A group with two namespaces of three attributes each leads to
                    // six separate updates.
                    SettingsClear(package, Bytes(config.GetNamespace())).ClearAttr(Bytes(name));
                }
            }
            break;
        default:
            break;
    }
    return result;
}

// The record of a failed operation (a failed clear is recorded with the
// clear code).
void AuditFailure(AuditLog* auditLog, const String_t& identity, const ConfigModeRow* row) {
    // Without a table row there is no audit code to record, and the audit log itself is optional.
    if (row == nullptr || auditLog == nullptr) return;
    try {
        auditLog->Log(identity, row->auditCode, false);
    } catch (const QxMubMsg::Exception_t& e) {
        // The answer reports the failure already; a record that cannot be
        // written on top of it is only traced.
        QxConf::TraceMessage(GetMessageTrace(), 4, QxMubMsg::Message_t(e.GetMessageList()), 37);
    }
}

}  // namespace

RpcConfigHandler::RpcConfigHandler(const Services& services) : RequestHandler(kTexts, services) {}

RpcConfigHandler::~RpcConfigHandler() = default;

void RpcConfigHandler::Process(QxTlkRpc::RpcServerCall& call) {
    QxMubTrc::BlockTrace_t block(QxConf::GetMessageBlockTrace(), 9, "Config Handler Process()", __FILE__, __LINE__);
    const Caller caller = GetCaller(call);
    TraceCaller(caller);
    QxConf::TraceMessage(GetMessageTrace(), 17, QxConf::PlainMsg(188) << caller.identity);

    // The argument objects below hold pointers to mode and package, so both must stay alive until
    // ReadRequest has filled them.
    std::int32_t mode = 0;
    String_t package;  // null when the request carries none: the node's own package
    QxTlkSoap::SOAPArgInt modeArg(RP::kPolicyOperationMode, &mode);
    QxTlkSoap::SOAPArgUnicodeString packageArg(RP::kConfigPackageName, &package);
    ConfigGroupSoapArg groupArg(RP::kConfigGroupName);
    QxTlkSoap::SOAPElement* args[] = {&modeArg, &packageArg, &groupArg};
    // The count must match the number of entries in args.
    call.ReadRequest(3, args);

    QxMubConfig::ConfigGroup_t result;
    // A remote caller has to pass the rights check, hence true; the in-process path passes false.
    const Outcome outcome = Run(caller, true, mode, package, groupArg.GetConfigGroup(), result);

    ConfigGroupSoapArg resultArg(RP::kConfigGroupName);
    // The group goes into the answer whatever the outcome; it is empty unless a get succeeded.
    resultArg.SetConfigGroup(result);
    resultArg.SetTypeAttribute();
    QxTlkSoap::SOAPElement* extra[] = {&resultArg};
    SendAnswer(call, RP::kConfigReturnValue, RP::kConfigReturnString, outcome, 1, extra);
}

QxMubConfig::ConfigGroup_t RpcConfigHandler::ProcessInProcess(const String_t& identity, const String_t& host,
                                                              std::int32_t mode,
                                                              const String_t& package,
                                                              const QxMubConfig::ConfigGroup_t& request) {
    QxMubTrc::BlockTrace_t block(QxConf::GetMessageBlockTrace(), 9, "Config Handler ProcessInProcess()", __FILE__,
                                 __LINE__);
    Caller caller;
    caller.claimed = identity;
    // The identity is taken as given by the calling code. It still matters, because traces and
    // audit records name it.
    caller.authenticated = true;
    caller.identity = identity;
    TraceCaller(caller);
    QxConf::TraceMessage(GetMessageTrace(), 17, QxConf::PlainMsg(188) << caller.identity);
    QxMubConfig::ConfigGroup_t result;
    const Outcome outcome = Run(caller, false, mode, package, request, result);
    // There is no answer message on this path, so anything but success becomes an exception that
    // carries the outcome's text as a detail.
    if (outcome.value != RP::kReturnSuccess) {
        QxMubMsg::Message_t failure = ErrorMsg(146) << (host.IsNull() ? String_t("") : host);
        // The text is inserted as an argument of the fixed pattern "%1" and does not serve as the
        // pattern itself.
        failure.AddDetails(QxMubMsg::MessageList_t(QxMubMsg::CreateError_t(String_t("%1")) << outcome.text));
        throw QxConf::SettingsRemoteException(failure);
    }
    return result;
}

RpcConfigHandler::Outcome RpcConfigHandler::Run(const Caller& caller, bool checkRights, std::int32_t mode,
                                                const String_t& package, const QxMubConfig::ConfigGroup_t& request,
                                                QxMubConfig::ConfigGroup_t& result) {
    Outcome outcome;
    const ConfigModeRow* row = FindMode(mode);
    try {
        if (row != nullptr) {
            Trace(GetMessageTrace(), 25, [&] { return row->startTrace; });
            // Evaluated from left to right: without a rights check IsAuthorized is not called, and
            // with one an unauthenticated caller is turned down before it is asked.
            outcome.authorized = !checkRights || (caller.authenticated && IsAuthorized(caller, row->right));
            if (outcome.authorized) {
                result = RunMode(mode, package, request);
                outcome.Succeed(InfoMsg(row->successNumber));
                // Written inside the try, after the work: if the record throws a platform
                // exception, the request is answered as failed with an empty group.
                if (GetAuditLog() != nullptr) GetAuditLog()->Log(caller.identity, row->auditCode, true);
            } else {
                TraceRefusal(caller, 4, (String_t("' is not authorized for ") + row->refusalTraceEnd).c_str());
                AuditRefusal(caller, row->auditName);
            }
        }
    } catch (const QxMubMsg::Exception_t& e) {
        QxMubMsg::Message_t failure = ErrorMsg(193);
        failure.AddDetails(e.GetMessageList());
        QxConf::TraceMessage(GetMessageTrace(), 4, failure, 37);
        QxMubLog::Log(QxMubMsg::MessageList_t(failure), kLogOption);
        outcome.Fail(RP::kReturnOtherError, e);
        // Drops a group that was already read, so a failed request does not return settings.
        result = QxMubConfig::ConfigGroup_t();
        AuditFailure(GetAuditLog(), caller.identity, row);
    }
    // The trace and audit record of a refusal are written above; this puts the refusal, message
    // 194 with the caller's identity, into the outcome that goes back.
    if (!outcome.authorized) outcome.Refuse(ErrorMsg(194) << caller.identity, 36);
    return outcome;
}

}  // namespace QxConfPar
