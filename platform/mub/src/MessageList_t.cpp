/*
 * Collects messages in a flat list: a list message is replaced by its details when added, and
 * formatting goes through a temporary list Message_t.
 */
#include <QxMub/MessageList_t.h>

namespace QxMubMsg {

void MessageList_t::Add(const Message_t& message) {
    if (message.IsList())
        m_items.insert(m_items.end(), message.m_details.begin(), message.m_details.end());
    else
        m_items.push_back(message);
}

void MessageList_t::Add(const MessageList_t& list) {
    m_items.insert(m_items.end(), list.m_items.begin(), list.m_items.end());
}

QxMubStr::String_t MessageList_t::Format(unsigned flags) const {
    return Message_t(*this).Format(flags);
}

}  // namespace QxMubMsg
