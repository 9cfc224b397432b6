#pragma once
// The messages of the communication layer: catalog "tlk", one table in
// TlkMessages.cpp. Make one with TlkError(id) and append its arguments.

#include <QxMub/CreateMessage.h>
#include <QxMub/MessageCatalog_t.h>
#include <QxMub/TraceObj_t.h>

namespace QxTlkCore {

enum class TlkMsg : unsigned {
    ConnectFailed = 1,     // %1 address, %2 reason
    AnswerUnreadable = 2,  // %1 address; the cause as details
    FaultReceived = 3,     // %1 address, %2 fault code, %3 fault text
    ListenFailed = 4,      // %1 address, %2 port, %3 reason
    MessageUnreadable = 5, // %1 reason
    UnknownMethod = 6,     // %1 method
    RequestTooLarge = 7,   // %1 limit
    AnswerTooLarge = 8,    // %1 address, %2 limit
    ForbiddenIdentity = 9, // %1 identity
    NoNodeCertificate = 10,// %1 alias, %2 reason
    BadEncoding = 11,      // %1 encoding
    BadAddress = 12,       // %1 address
    SendOnly = 13,
    PathInUse = 14,        // %1 path
    UnknownPath = 15,      // %1 path
    HandlerFailed = 16,    // %1 method, %2 reason
    NoAnswer = 17,         // %1 method
    NotAuthenticated = 18, // %1 method
    BadOriginator = 19,
    BadValue = 20,         // %1 kind, %2 text
    AlreadyAnswered = 23,
    HttpStatus = 24,       // %1 address, %2 status
    ServerClosed = 25,
    BadMethodName = 26,    // %1 name
    NoRequest = 27,
    NullArgument = 28,     // %1 position
    BadTargetId = 29,
    HttpRefused = 30,      // %1 status
    ServeFailed = 31,      // %1 reason
};

const QxMubMsg::MessageCatalog_t& TlkCatalog();
QxMubMsg::CreateError_t TlkError(TlkMsg id);

// Trace area "tlk": faults sent and received, listening, closing.
const QxMubTrc::TraceObj_t& TlkTrace();
enum TlkTraceLevel : std::uint32_t { kTraceInfo = 1, kTraceWarning = 2, kTraceError = 4, kTraceDetail = 8 };

}  // namespace QxTlkCore
