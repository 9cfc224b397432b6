/*
 * Answers SOAP requests by running the handler or plain function registered under the request's
 * method name. Handle counts the call in, passes it to Serve and turns whatever escapes into a
 * fault; Serve reads and checks the request, then picks CallHandler or CallFunction.
 * RpcServerCallData carries the request, the reader and the handler's answer between these steps.
 * A count of running calls, guarded by m_stateMutex, lets Close refuse new calls and wait for
 * those in progress.
 */
#include "RpcServerImpl.h"

#include "RpcServerCallData.h"
#include "SOAPFault.h"
#include "TlkMessages.h"
#include "TransportSettings.h"

#include <QxTlk/RpcServerCall.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPException.h>

#include <QxMub/Exception_t.h>

#include <exception>
#include <vector>

namespace QxTlkRpc {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;
using QxTlkSoap::FaultBody;
using QxTlkSoap::kClientFault;
using QxTlkSoap::kServerFault;

namespace {

// The server whose call the current thread is serving, so that a Close
// from within a handler does not wait for its own call.
thread_local const RpcServerImpl* tl_serving = nullptr;

void Fault(QxTlkMsg::OutboundMessage& answer, int status, const char* code, const QxMubMsg::Message_t& message) {
    answer.status = status;
    answer.body = FaultBody(code, message);
}

// The text of whatever left a handler.
QxMubStr::String_t Reason(std::exception_ptr failure) {
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr.
        std::rethrow_exception(failure);
    } catch (const QxMubMsg::Exception_t& e) {
        return e.GetMessageList().Format(QxMubMsg::FMT_DETAILS);
    } catch (const std::exception& e) {
        return QxMubStr::String_t(e.what());
    } catch (...) {
        return QxMubStr::String_t("an unknown exception");
    }
}

}  // namespace

RpcServerImpl::RpcServerImpl(const QxMubConfig::Configuration_t& configuration, const RpcServer::Options& options)
    : m_options(options) {
    m_limits.maxText = QxTlkMsg::TransportSettings::From(configuration).maxBody;
}

void RpcServerImpl::Register(const QxMubStr::String_t& method, RpcServerHandler& handler) {
    std::unique_lock<std::shared_mutex> lock(m_entriesMutex);
    // Replaces an earlier registration under the same name. The handler is not owned.
    m_entries[method.Str()] = Entry{&handler, nullptr};
}

void RpcServerImpl::Register(const QxMubStr::String_t& name, RpcServer::Function function) {
    std::unique_lock<std::shared_mutex> lock(m_entriesMutex);
    m_entries[name.Str()] = Entry{nullptr, function};
}

// The check and the count share one lock, so a call is either refused or seen by Close.
bool RpcServerImpl::Enter() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_closed) return false;
    ++m_inFlight;
    return true;
}

void RpcServerImpl::Leave() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (--m_inFlight == 0) m_idle.notify_all();
}

void RpcServerImpl::Close() {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    // Set before the wait, so that no new call can enter and the count can only fall.
    m_closed = true;
    const int own = tl_serving == this ? 1 : 0;
    m_idle.wait(lock, [&] { return m_inFlight <= own; });
}

void RpcServerImpl::Handle(const QxTlkMsg::InboundMessage& request, QxTlkMsg::OutboundMessage& answer) noexcept {
    try {
        if (!Enter()) return Fault(answer, 503, kServerFault, TlkError(TlkMsg::ServerClosed));
        // Made only after Enter succeeded, so each Leave matches an Enter, also when Serve throws.
        // The former tl_serving is put back because a handler may call into another server on the
        // same thread.
        struct Exit {
            RpcServerImpl& server;
            const RpcServerImpl* outer;
            ~Exit() {
                tl_serving = outer;
                server.Leave();
            }
        } exit{*this, tl_serving};
        tl_serving = this;
        Serve(request, answer);
    } catch (...) {
        try {
            Fault(answer, 500, kServerFault, TlkError(TlkMsg::ServeFailed) << Reason(std::current_exception()));
        } catch (...) {
            // Building a fault can itself throw, for example when memory runs out; a bare 500
            // keeps the exception inside this noexcept method.
            answer.status = 500;
            answer.body.clear();
        }
    }
}

void RpcServerImpl::Serve(const QxTlkMsg::InboundMessage& request, QxTlkMsg::OutboundMessage& answer) {
    QxTlkSoap::SOAPReader reader(request.body, m_limits);
    const QxTlkSoap::SOAPBody* body = nullptr;
    try {
        // Only a pointer to the reader's result is kept, so reader must stay alive while body is
        // used.
        body = &reader.Inspect();
    } catch (const QxTlkSoap::SOAPException_t& e) {
        return Fault(answer, 500, kClientFault, e.GetMessageList()[0]);
    }
    if (body->isFault) return Fault(answer, 500, kClientFault, TlkError(TlkMsg::NoRequest));
    // Tested before the method lookup, so an unauthenticated caller does not learn here which
    // methods exist.
    if (m_options.IsRequireAuthentication() && !request.authenticated) {
        return Fault(answer, 500, kClientFault, TlkError(TlkMsg::NotAuthenticated) << body->name);
    }
    Entry entry;
    {
        // The entry is copied so that the lock is free again while the handler runs, and Register
        // need not wait for it.
        std::shared_lock<std::shared_mutex> lock(m_entriesMutex);
        const auto it = m_entries.find(body->name.Str());
        if (it != m_entries.end()) entry = it->second;
    }
    if (entry.handler == nullptr && entry.function == nullptr) {
        return Fault(answer, 500, kClientFault, TlkError(TlkMsg::UnknownMethod) << body->name);
    }
    std::unique_lock<std::mutex> serial(m_serialMutex, std::defer_lock);
    // Held until Serve returns, which covers the handler and the building of its answer.
    if (m_options.IsThreadSafe()) serial.lock();
    RpcServerCallData data{request, reader, body->name, false, false, std::string()};
    if (entry.handler != nullptr) {
        CallHandler(*entry.handler, data, answer);
    } else {
        CallFunction(entry.function, data, answer);
    }
}

void RpcServerImpl::CallHandler(RpcServerHandler& handler, RpcServerCallData& data,
                                QxTlkMsg::OutboundMessage& answer) {
    RpcServerCall call(data);
    // Outside the try block: if BeginCall throws, neither Process nor EndCall runs, and Handle
    // reports ServeFailed.
    handler.BeginCall();
    std::exception_ptr failure;
    try {
        handler.Process(call);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        // Runs even when Process threw; its own failure counts only if Process had none.
        handler.EndCall();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) {
        const char* code = data.readFailed ? kClientFault : kServerFault;
        return Fault(answer, 500, code, TlkError(TlkMsg::HandlerFailed) << data.method << Reason(failure));
    }
    if (!data.answered) return Fault(answer, 500, kServerFault, TlkError(TlkMsg::NoAnswer) << data.method);
    answer.status = 200;
    answer.body = std::move(data.answer);
}

void RpcServerImpl::CallFunction(RpcServer::Function function, RpcServerCallData& data,
                                 QxTlkMsg::OutboundMessage& answer) {
    // A failure here passes up to Handle and is reported as ServeFailed, not as HandlerFailed.
    const std::vector<QxMubStr::String_t> params = data.reader.ChildTexts();
    std::int32_t result = 0;
    try {
        result = function(data.method, data.request.authenticated, static_cast<int>(params.size()), params.data());
    } catch (...) {
        return Fault(answer, 500, kServerFault, TlkError(TlkMsg::HandlerFailed) << data.method
                                                                                 << Reason(std::current_exception()));
    }
    // For method "add" and result 5 the answer is named "addResponse" and holds one "return"
    // element with the value 5.
    QxTlkSoap::SOAPArgInt value(QxMubStr::String_t("return"), result);
    value.SetTypeAttribute();
    QxTlkSoap::SOAPElement* args[] = {&value};
    QxTlkSoap::SOAPEnvelope envelope;
    envelope.SetArgs(1, args);
    answer.status = 200;
    answer.body = envelope.Serialize(data.method + QxMubStr::String_t("Response"), QxMubStr::String_t("UTF-8"));
}

}  // namespace QxTlkRpc
