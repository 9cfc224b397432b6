/*
 * Builds messages from catalog numbers and writes them to the trace. Each builder passes the
 * built-in text for its number along with the catalog, and callers add the inserts with <<.
 */
#include <QxConf/Report.h>

#include "CatalogTable.h"

#include <string>

namespace QxConf {

namespace {

// A number without an entry still yields a readable text, such as "Message 7 is not in the
// catalog.", where CatalogText returns what Find gives.
QxMubStr::String_t DefaultText(unsigned number) {
    if (const char* text = CatalogTable::Find(number)) return QxMubStr::String_t(text);
    return QxMubStr::String_t("Message " + std::to_string(number) + " is not in the catalog.");
}

}  // namespace

const char* CatalogText(unsigned number) { return CatalogTable::Find(number); }

QxMubMsg::CreateError_t ErrorMsg(unsigned number) {
    return QxMubMsg::CreateError_t(Catalog::GetCatalog(), number, DefaultText(number));
}

QxMubMsg::CreateWarn_t WarnMsg(unsigned number) {
    return QxMubMsg::CreateWarn_t(Catalog::GetCatalog(), number, DefaultText(number));
}

QxMubMsg::CreateInfo_t InfoMsg(unsigned number) {
    return QxMubMsg::CreateInfo_t(Catalog::GetCatalog(), number, DefaultText(number));
}

QxMubMsg::CreateMessage_t PlainMsg(unsigned number) {
    return QxMubMsg::CreateMessage_t(Catalog::GetCatalog(), number, DefaultText(number));
}

void TraceMessage(const QxMubTrc::TraceObj_t& trace, unsigned level, const QxMubMsg::Message_t& message,
                  unsigned flags, SourceWhere where) noexcept {
    try {
        // Testing the level first saves the formatting when the trace is off.
        if (!trace.IsOn(level)) return;
        trace.DoTrace(level, message.Format(flags), where.fileName, where.lineNo);
    } catch (...) {
        // A trace never changes the outcome of what it traces.
    }
}

// Returns the message so that tracing can be part of a larger expression, for example the argument
// of a throw.
QxMubMsg::Message_t Traced(const QxMubTrc::TraceObj_t& trace, const QxMubMsg::Message_t& message, unsigned level,
                           SourceWhere where) {
    TraceMessage(trace, level, message, kTraceFormat, where);
    return message;
}

}  // namespace QxConf
