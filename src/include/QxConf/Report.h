#pragma once
// How the library makes, traces, throws, wraps and collects its messages.
//
// Build a message of the "conf" catalog by number; the default text comes
// from the catalog table, the arguments fill "%1", "%2" ... in order:
//     QxMubMsg::Message_t msg = ErrorMsg(18) << file.GetAbsolutePath();
//
// Raise: trace at error level on the area's single-trace object, then throw
//     Raise<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), msg);
//     Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(13) << index, 28);
//
// Wrap a caught exception: the new message is traced, then receives the
// caught messages as its details, then is thrown
//     catch (const QxMubIo::IOException_t& e) {
//         RaiseWrapped<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(19) << path, e);
//     }
//
// Collect: one message per failed item, raised together at the end
//     QxMubMsg::MessageList_t failed;
//     for (...) failed.Add(Traced(GetPolicyTrace(), WarnMsg(60) << id << status, 2));
//     RaiseCollected<PolicyNotFoundError>(failed);   // nothing when empty
//
// Single traces build their text only when the level is on, and never let
// a failure out:
//     Trace(GetPolicyTrace(), 25, [&] { return "Using file name '" + path + "'"; });

#include <QxConf/Catalog.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/Exception_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/TraceObj_t.h>

#include <concepts>
#include <utility>

namespace QxConf {

// Where a trace or raise happened: filled in at the caller by the default
// argument. (std::source_location would do, but clang 14 with libstdc++ 12,
// which the fuzz build uses, lacks it.)
struct SourceWhere {
    const char* fileName;
    int lineNo;
};

// The default text of a message number; nullptr when the catalog has none.
const char* CatalogText(unsigned number);

// Messages of the "conf" catalog with their default texts. A number the
// catalog does not hold gives a message whose text names the number, so a
// slip shows up in the output instead of an empty line.
QxMubMsg::CreateError_t ErrorMsg(unsigned number);
QxMubMsg::CreateWarn_t WarnMsg(unsigned number);
QxMubMsg::CreateInfo_t InfoMsg(unsigned number);
QxMubMsg::CreateMessage_t PlainMsg(unsigned number);

// Format flags used at most trace sites: prefix, details on their own lines.
inline constexpr unsigned kTraceFormat = 36;

// The application log option of the library's error and warning reports.
inline constexpr unsigned kLogOption = 128;

// Traces a message when the level is on. Never throws.
void TraceMessage(const QxMubTrc::TraceObj_t& trace, unsigned level, const QxMubMsg::Message_t& message,
                  unsigned flags = kTraceFormat,
                  SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) noexcept;

// Traces the text that build() returns; build runs only when the level is
// on, and whatever it throws is dropped.
template <std::invocable Build>
void Trace(const QxMubTrc::TraceObj_t& trace, unsigned level, Build&& build,
           SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) noexcept {
    try {
        if (!trace.IsOn(level)) return;
        trace.DoTrace(level, QxMubStr::String_t(std::forward<Build>(build)()), where.fileName, where.lineNo);
    } catch (...) {
        // A trace never changes the outcome of what it traces.
    }
}

// Traces the message at the level and answers it, e.g. to collect it.
QxMubMsg::Message_t Traced(const QxMubTrc::TraceObj_t& trace, const QxMubMsg::Message_t& message, unsigned level,
                           SourceWhere where = {__builtin_FILE(), __builtin_LINE()});

// Traces the message (error level 4 unless the site says 20 or 28), then
// throws E made from it.
template <typename E>
[[noreturn]] void Raise(const QxMubTrc::TraceObj_t& trace, const QxMubMsg::Message_t& message,
                        unsigned level = 4, SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) {
    TraceMessage(trace, level, message, kTraceFormat, where);
    throw E(message);
}

// Traces the new message, appends the caught exception's messages to it as
// details, then throws E made from it.
template <typename E>
[[noreturn]] void RaiseWrapped(const QxMubTrc::TraceObj_t& trace, QxMubMsg::Message_t message,
                               const QxMubMsg::Exception_t& caught, unsigned level = 4,
                               SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) {
    TraceMessage(trace, level, message, kTraceFormat, where);
    message.AddDetails(caught.GetMessageList());
    throw E(message);
}

// Throws E carrying every collected message when there is one; else nothing.
template <typename E>
void RaiseCollected(const QxMubMsg::MessageList_t& collected) {
    if (!collected.IsEmpty()) throw E(QxMubMsg::Message_t(collected));
}

}  // namespace QxConf
