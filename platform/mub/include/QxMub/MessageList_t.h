#pragma once
// Messages collected in order, e.g. one per failed item of an operation.

#include <QxMub/Export.h>
#include <QxMub/Message_t.h>

#include <cstddef>
#include <vector>

namespace QxMubMsg {

class QX_EXPORT MessageList_t {
public:
    MessageList_t() = default;
    // A list of the message; a message built from a list gives that list back.
    explicit MessageList_t(const Message_t& message) { Add(message); }

    // A message built from a list adds the list's messages one by one.
    void Add(const Message_t& message);
    void Add(const MessageList_t& list);
    void Clear() { m_items.clear(); }

    std::size_t Size() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    const Message_t& operator[](std::size_t i) const { return m_items[i]; }
    const std::vector<Message_t>& Items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    // Each message formatted with the flags, joined by line feeds (or by
    // "; " without FMT_MULTILINE).
    QxMubStr::String_t Format(unsigned flags = FMT_PREFIX | FMT_DETAILS | FMT_MULTILINE) const;

private:
    std::vector<Message_t> m_items;
};

}  // namespace QxMubMsg
