#pragma once
// The makers of messages; the class chosen gives the severity.
//   QxMubMsg::CreateError_t msg(catalog, 101, "File '%1' not found."); msg << path;

#include <QxMub/Message_t.h>

namespace QxMubMsg {

class CreateError_t : public Message_t {
public:
    CreateError_t(const MessageCatalog_t& c, unsigned n, const QxMubStr::String_t& text)
        : Message_t(Severity_e::Error, c, n, text) {}
    explicit CreateError_t(const QxMubStr::String_t& text) : Message_t(Severity_e::Error, text) {}
};

class CreateWarn_t : public Message_t {
public:
    CreateWarn_t(const MessageCatalog_t& c, unsigned n, const QxMubStr::String_t& text)
        : Message_t(Severity_e::Warning, c, n, text) {}
    explicit CreateWarn_t(const QxMubStr::String_t& text) : Message_t(Severity_e::Warning, text) {}
};

class CreateInfo_t : public Message_t {
public:
    CreateInfo_t(const MessageCatalog_t& c, unsigned n, const QxMubStr::String_t& text)
        : Message_t(Severity_e::Info, c, n, text) {}
    explicit CreateInfo_t(const QxMubStr::String_t& text) : Message_t(Severity_e::Info, text) {}
};

// A plain message: texts written out rather than reported.
class CreateMessage_t : public Message_t {
public:
    CreateMessage_t(const MessageCatalog_t& c, unsigned n, const QxMubStr::String_t& text)
        : Message_t(Severity_e::Plain, c, n, text) {}
    explicit CreateMessage_t(const QxMubStr::String_t& text) : Message_t(Severity_e::Plain, text) {}
};

}  // namespace QxMubMsg
