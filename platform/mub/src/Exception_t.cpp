/*
 * Formats the text once, at construction, and keeps it in m_what.
 */
#include <QxMub/Exception_t.h>

namespace QxMubMsg {

// m_what is built from m_messages, so the class must declare m_messages first.
Exception_t::Exception_t(const Message_t& message)
    : m_messages(message), m_what(m_messages.Format().Str()) {}

Exception_t::Exception_t(const MessageList_t& messages)
    : m_messages(messages), m_what(m_messages.Format().Str()) {}

Exception_t::~Exception_t() = default;

}  // namespace QxMubMsg
