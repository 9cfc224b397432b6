/*
 * Builds the communication layer's errors from one table that pairs each message number with its
 * text. TlkError looks the text up and joins it to the shared catalog and the number; the caller
 * then appends the arguments that fill %1, %2 and %3. The catalog and the trace object are created
 * on first use, so code that runs during static initialization can call these functions too.
 */
#include "TlkMessages.h"

#include <array>
#include <utility>

namespace QxTlkCore {

namespace {

// The size must match the number of rows: numbers 1 to 20 and 23 to 31 make 29. A surplus row does
// not compile, but a missing one leaves a zero key with a null text. Placeholders go by argument
// position, not by place in the sentence: BadValue takes the kind as %1 and the text as %2, yet
// shows %2 first.
constexpr std::array<std::pair<TlkMsg, const char*>, 29> kTexts{{
    {TlkMsg::ConnectFailed, "Could not connect to '%1': %2."},
    {TlkMsg::AnswerUnreadable, "The answer from '%1' could not be read."},
    {TlkMsg::FaultReceived, "The call to '%1' failed with SOAP fault '%2': %3"},
    {TlkMsg::ListenFailed, "Could not listen on address '%1' port %2: %3."},
    {TlkMsg::MessageUnreadable, "The SOAP message could not be read: %1."},
    {TlkMsg::UnknownMethod, "Unknown method '%1'."},
    {TlkMsg::RequestTooLarge, "The request body exceeds the limit of %1 bytes."},
    {TlkMsg::AnswerTooLarge, "The answer from '%1' exceeds the limit of %2 bytes."},
    {TlkMsg::ForbiddenIdentity, "A remote caller may not present the identity '%1'."},
    {TlkMsg::NoNodeCertificate, "The key store holds no usable certificate and key for '%1': %2."},
    {TlkMsg::BadEncoding, "Unsupported encoding '%1'; only UTF-8 is supported."},
    {TlkMsg::BadAddress, "Invalid address '%1'."},
    {TlkMsg::SendOnly, "The messenger is send-only and serves no requests."},
    {TlkMsg::PathInUse, "A server is already registered at path '%1'."},
    {TlkMsg::UnknownPath, "No server is registered at path '%1'."},
    {TlkMsg::HandlerFailed, "The handler of method '%1' failed: %2"},
    {TlkMsg::NoAnswer, "The handler of method '%1' sent no answer."},
    {TlkMsg::NotAuthenticated, "Method '%1' requires an authenticated caller."},
    {TlkMsg::BadOriginator, "The originator id of the request is not acceptable."},
    {TlkMsg::BadValue, "'%2' is not a valid %1 value."},
    {TlkMsg::AlreadyAnswered, "The call has already been answered."},
    {TlkMsg::HttpStatus, "The call to '%1' was answered with HTTP status %2."},
    {TlkMsg::ServerClosed, "The server is closed."},
    {TlkMsg::BadMethodName, "'%1' is not a valid method name."},
    {TlkMsg::NoRequest, "The request carries no method element."},
    {TlkMsg::NullArgument, "No argument at position %1."},
    {TlkMsg::BadTargetId, "A target id may hold printable characters only."},
    {TlkMsg::HttpRefused, "The request was refused with HTTP status %1."},
    {TlkMsg::ServeFailed, "The request could not be served: %1."},
}};

const char* TextOf(TlkMsg id) {
    for (const auto& [key, text] : kTexts) {
        if (key == id) return text;
    }
    // Reached for a number without a row, so the caller still gets a text and not a null pointer.
    return "Communication error.";
}

}  // namespace

const QxMubMsg::MessageCatalog_t& TlkCatalog() {
    static const QxMubMsg::MessageCatalog_t catalog("tlk");
    return catalog;
}

const QxMubTrc::TraceObj_t& TlkTrace() {
    static const QxMubTrc::TraceObj_t trace(QxMubStr::String_t("tlk"), 2);
    return trace;
}

QxMubMsg::CreateError_t TlkError(TlkMsg id) {
    return QxMubMsg::CreateError_t(TlkCatalog(), static_cast<unsigned>(id), TextOf(id));
}

}  // namespace QxTlkCore
