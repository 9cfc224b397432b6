#pragma once
// Root of every exception of the platform and of the library: nothing but
// a list of messages. Made from one message, it carries that message (with
// its details); made from a message built from a list, it carries the list.

#include <QxMub/Export.h>
#include <QxMub/Message_t.h>
#include <QxMub/MessageList_t.h>

#include <exception>
#include <string>

namespace QxMubMsg {

class QX_EXPORT Exception_t : public std::exception {
public:
    explicit Exception_t(const Message_t& message);
    explicit Exception_t(const MessageList_t& messages);
    Exception_t(const Exception_t&) = default;
    Exception_t& operator=(const Exception_t&) = default;
    ~Exception_t() override;

    const MessageList_t& GetMessageList() const { return m_messages; }
    const MessageList_t& GetMessages() const { return m_messages; }
    // The messages with prefix and details, one per line.
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    MessageList_t m_messages;
    std::string m_what;
};

}  // namespace QxMubMsg
