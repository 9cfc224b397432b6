#pragma once
// The makers of messages; the maker chosen gives the severity.
//   QxMubMsg::CreateError_t msg(catalog, 101, "File '%1' not found."); msg << path;
// A maker from a text alone makes a message without catalog number.

#include <QxMub/Message_t.h>

namespace QxMubMsg {

template <Severity_e S>
class MessageMaker_t : public Message_t {
public:
    MessageMaker_t(const MessageCatalog_t& catalog, unsigned number, const QxMubStr::String_t& text)
        : Message_t(S, catalog, number, text) {}
    explicit MessageMaker_t(const QxMubStr::String_t& text) : Message_t(S, text) {}
};

using CreateError_t = MessageMaker_t<Severity_e::Error>;
using CreateWarn_t = MessageMaker_t<Severity_e::Warning>;
using CreateInfo_t = MessageMaker_t<Severity_e::Info>;
// A plain message: texts written out rather than reported.
using CreateMessage_t = MessageMaker_t<Severity_e::Plain>;

}  // namespace QxMubMsg
