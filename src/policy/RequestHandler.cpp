/*
 * Holds what the remote request handlers share: identifying the sender, checking rights, turning
 * results or exceptions into an Outcome and sending it as the answer. A handler's own Process
 * calls these in that order and fills the Outcome in between. Services the creator leaves out are
 * replaced by those of the process. A count of running calls, guarded by a mutex, lets the
 * destructor give them time to finish.
 */
#include <QxConf/RequestHandler.h>

#include <QxConf/AuditLog.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxTlk/RpcServerResponse.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

#include <sstream>
#include <vector>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// How long the destructor waits, once, for calls still in progress.
constexpr long kDestructorWaitMs = 1000;

}  // namespace

RequestHandler::RequestHandler(const Texts& texts, const Services& services)
    : m_texts(texts), m_services(services) {
    // A null service means the process's own. The adapter made here is owned by the member, and
    // m_services only points to it; a service passed in remains the caller's and has to outlive
    // the handler.
    if (m_services.operations == nullptr) {
        m_processOperations = PolicyOperations_i::ForProcess();
        m_services.operations = m_processOperations.get();
    }
    if (m_services.rights == nullptr) {
        m_processRights = RightsCheck_i::ForProcess();
        m_services.rights = m_processRights.get();
    }
    // This can leave the pointer null, which is why AuditRefusal tests it.
    if (m_services.auditLog == nullptr) m_services.auditLog = AuditLog::GetInstance();
}

RequestHandler::~RequestHandler() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, m_texts.destructorTrace, __FILE__, __LINE__);
    QxMubThread::MutexLock_t lock(m_mutex);
    // The count is read under the mutex that BeginCall and EndCall take. With no call running the
    // destructor does not wait at all.
    if (m_callsInProgress > 0) {
        Trace(GetMessageTrace(), 25, [&] { return m_texts.waitingTrace; });
        // One bounded wait, whatever it answers: the servers that deliver
        // the calls are gone before a handler is destroyed.
        (void)m_idle.Wait(m_mutex, kDestructorWaitMs);
    }
}

// Each BeginCall needs exactly one EndCall, also when the call fails. A missing one keeps the
// count above zero and costs the destructor its full 1000 ms.
void RequestHandler::BeginCall() {
    QxMubThread::MutexLock_t lock(m_mutex);
    ++m_callsInProgress;
}

void RequestHandler::EndCall() {
    QxMubThread::MutexLock_t lock(m_mutex);
    // Only the last call to end wakes the destructor: with two running, the first leaves 1 and
    // signals nothing, the second reaches 0.
    if (--m_callsInProgress == 0) m_idle.SignalAll();
}

RequestHandler::Caller RequestHandler::GetCaller(const QxTlkRpc::RpcServerCall& call) {
    Caller caller;
    // A null originator becomes an empty string, so later code need not handle null.
    caller.claimed = call.GetOriginatorID().IsNull() ? String_t("") : call.GetOriginatorID();
    caller.authenticated = call.Authenticated();
    // Both forms are kept: claimed goes into the rights check, while identity is what traces,
    // audit entries and messages show.
    caller.identity = Authorization::CheckedIdentity(caller.claimed, caller.authenticated);
    return caller;
}

void RequestHandler::TraceCaller(const Caller& caller) {
    Trace(GetMessageTrace(), 1,
          [&] { return "Incoming request with sender id: '" + QxMubStr::EscapeControl(caller.identity) + "'"; });
    Trace(GetMessageTrace(), 25, [&] {
        return String_t("Check senders authentication: '") + (caller.authenticated ? "1" : "0") + "'";
    });
}

// The text opens a quote before the identity and leaves closing it to rest, which therefore has to
// begin with one, as in "' is not authorized".
void RequestHandler::TraceRefusal(const Caller& caller, unsigned level, const char* rest) {
    Trace(GetMessageTrace(), level,
          [&] { return "Sender with id '" + QxMubStr::EscapeControl(caller.identity) + rest; });
}

void RequestHandler::Outcome::Succeed(const QxMubMsg::Message_t& message) {
    text = message.Format(36);
    value = RemoteProtocol::kReturnSuccess;
}

// Takes the exception's whole message list, not just one message, so its details reach the sender
// as well.
void RequestHandler::Outcome::Fail(std::int32_t failValue, const QxMubMsg::Exception_t& e) {
    text = e.GetMessageList().Format(37);
    value = failValue;
}

void RequestHandler::Outcome::Refuse(const QxMubMsg::Message_t& message, unsigned flags) {
    text = message.Format(flags);
    value = RemoteProtocol::kReturnNotAuthorized;
}

// Passes the claimed id with the authenticated flag, leaving it to the rights service to weigh one
// against the other.
bool RequestHandler::IsAuthorized(const Caller& caller, AuthorizationRight right) const {
    return m_services.rights->IsAuthorized(caller.claimed, right, caller.authenticated);
}

void RequestHandler::AuditRefusal(const Caller& caller, const char* operationName) const {
    if (m_services.auditLog != nullptr) m_services.auditLog->LogAuthorizationError(caller.identity, operationName);
}

// The message is taken by value because the exception's details are added to it. The same combined
// message then goes to the sender, the trace and the log, so the three agree.
void RequestHandler::GeneralError(Outcome& outcome, QxMubMsg::Message_t general, const QxMubMsg::Exception_t& e) {
    general.AddDetails(e.GetMessageList());
    outcome.text = general.Format(37);
    outcome.value = RemoteProtocol::kReturnOtherError;
    TraceMessage(GetMessageTrace(), 4, general, 37);
    QxMubLog::Log(QxMubMsg::MessageList_t(general), kLogOption);
}

void RequestHandler::SendAnswer(QxTlkRpc::RpcServerCall& call, const char* valueName, const char* textName,
                                const Outcome& outcome, int extraCount, QxTlkSoap::SOAPElement* const extra[]) {
    Trace(GetMessageTrace(), 25,
          [&] { return "Sending return value: '" + QxMubStr::NumToStr(outcome.value) + "'"; });
    QxTlkSoap::SOAPArgInt valueArg(valueName, outcome.value);
    QxTlkSoap::SOAPArgUnicodeString textArg(textName, outcome.text);
    valueArg.SetTypeAttribute();
    textArg.SetTypeAttribute();
    // The list holds pointers to the two local arguments and to the caller's extras, so all of
    // them must live until the response is sent. Value and text come first; two extras make four
    // arguments.
    std::vector<QxTlkSoap::SOAPElement*> args{&valueArg, &textArg};
    for (int i = 0; i < extraCount; ++i) args.push_back(extra[i]);
    QxTlkRpc::RpcServerResponse& response = call.CreateResponse();
    response.SetArgs(static_cast<int>(args.size()), args.data());
    response.SendResponse(RemoteProtocol::kEncoding);
}

String_t RequestHandler::ElementText(const QxTlkSoap::SOAPElement& element) {
    std::ostringstream out;
    element.WriteTo(out, RemoteProtocol::kEncoding, true);
    return String_t(out.str());
}

}  // namespace QxConf
