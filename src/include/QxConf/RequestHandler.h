#pragma once
// What the configuration server's request handlers share: the count of
// calls in progress with the destructor's bounded wait, the services a
// handler works with, and the steps every Process takes the same way —
// who calls, the rights check, the refusal record, the general error
// report, the answer.
//
// A handler's Process, in outline:
//     Caller caller = GetCaller(call);          // identity checked by the transport
//     ... read the request (its exceptions leave Process) ...
//     Outcome outcome;
//     try {
//         outcome.authorized = IsAuthorized(caller, kRightList);
//         if (outcome.authorized) { ...operation...; outcome.Succeed(text); }
//         else { ...refusal trace...; AuditRefusal(caller, "list"); }
//     } catch (const NoPoliciesInstalledError& e) { outcome.Fail(kReturnNoPoliciesInstalled, e); }
//       catch (const QxMubMsg::Exception_t& e) { GeneralError(outcome, ErrorMsg(175), e); }
//     if (!outcome.authorized) outcome.Refuse(refusal message);
//     SendAnswer(call, ...);
//
// Who the caller is: over HTTPS the transport verified the client's
// certificate and the originator is its subject; over plain HTTP it is
// only what the client claims. Operations, audit records and messages see
// the checked identity (Authorization::CheckedIdentity): the claimed name
// itself for a verified caller, the unauthenticated pseudo identity
// carrying the claimed name otherwise. No remote caller is ever
// "conf.cluster", the identity under which nothing is audited.
//
// Lifetime: a handler must outlive the RPC servers it is registered with
// (the configuration server destroys them first; their last handle waits
// for calls in progress). The destructor's own wait is bounded and is
// not what keeps a handler valid.
//
// Internal to the library; hosts do not see it.

#include <QxConf/Authorization.h>
#include <QxConf/PolicyOperations_i.h>
#include <QxConf/RightsCheck_i.h>

#include <QxTlk/RpcServerCall.h>
#include <QxTlk/RpcServerHandler.h>
#include <QxTlk/SOAPElement.h>

#include <QxMub/CondVar_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/Message_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <memory>

namespace QxConf {

class AuditLog;

class RequestHandler : public QxTlkRpc::RpcServerHandler {
public:
    // What a handler works with; a null entry stands for the process's
    // own (fetched in this order: the policy operation object, whose first
    // fetch builds it, the authorization, the audit log). Given objects are
    // not owned and must outlive the handler.
    struct Services {
        PolicyOperations_i* operations = nullptr;
        RightsCheck_i* rights = nullptr;
        AuditLog* auditLog = nullptr;
    };

    // The texts of one handler class.
    struct Texts {
        const char* destructorTrace;  // block trace of the destructor
        const char* waitingTrace;     // the destructor waits for a call
    };

    // Waits once, at most 1000 milliseconds, while calls are in progress.
    ~RequestHandler() override;
    RequestHandler(const RequestHandler&) = delete;
    RequestHandler& operator=(const RequestHandler&) = delete;

    void BeginCall() override;
    void EndCall() override;

protected:
    // Over the services given (by default the process's). The exceptions
    // of the fetches leave the constructor.
    RequestHandler(const Texts& texts, const Services& services);

    // The caller of one call.
    struct Caller {
        QxMubStr::String_t claimed;   // what the transport reports
        bool authenticated = false;   // whether it verified it
        QxMubStr::String_t identity;  // what operations, records and answers see
    };
    static Caller GetCaller(const QxTlkRpc::RpcServerCall& call);
    // "Incoming request with sender id" and the transport's verification
    // answer, both only traced.
    static void TraceCaller(const Caller& caller);
    // "Sender with id '<identity>" + rest, at the level given.
    static void TraceRefusal(const Caller& caller, unsigned level, const char* rest);

    // The course of one call: its return value and text, and whether the
    // caller was found authorized.
    struct Outcome {
        std::int32_t value = 0;
        QxMubStr::String_t text = QxMubStr::String_t("");
        bool authorized = false;

        // 1 and the success message (formatted with flags 36).
        void Succeed(const QxMubMsg::Message_t& message);
        // value and the exception's messages (formatted with flags 37).
        void Fail(std::int32_t failValue, const QxMubMsg::Exception_t& e);
        // 8 and the refusal message, formatted with the given flags.
        void Refuse(const QxMubMsg::Message_t& message, unsigned flags);
    };

    // The rights check of the caller through the services' rights check.
    bool IsAuthorized(const Caller& caller, AuthorizationRight right) const;
    // The refusal record, when there is an audit log.
    void AuditRefusal(const Caller& caller, const char* operationName) const;
    // 7: the handler's general message with the exception's messages as
    // details becomes the text (flags 37) and goes to the application log.
    static void GeneralError(Outcome& outcome, QxMubMsg::Message_t general, const QxMubMsg::Exception_t& e);

    // Traces the return value and answers: the value and the text under
    // the two names, both with their type attribute, then the further
    // arguments, encoding "UTF-8".
    static void SendAnswer(QxTlkRpc::RpcServerCall& call, const char* valueName, const char* textName,
                           const Outcome& outcome, int extraCount = 0,
                           QxTlkSoap::SOAPElement* const extra[] = nullptr);

    // An argument as the platform writes it, for detail traces.
    static QxMubStr::String_t ElementText(const QxTlkSoap::SOAPElement& element);

    PolicyOperations_i& Operations() const { return *m_services.operations; }
    AuditLog* GetAuditLog() const { return m_services.auditLog; }

private:

    int m_callsInProgress = 0;
    QxMubThread::Mutex_t m_mutex;
    QxMubThread::CondVar_t m_idle;
    Texts m_texts;
    // The process's adapters, when the handler was built over them.
    std::unique_ptr<PolicyOperations_i> m_processOperations;
    std::unique_ptr<RightsCheck_i> m_processRights;
    Services m_services;
};

}  // namespace QxConf
