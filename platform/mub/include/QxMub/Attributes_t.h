#pragma once
// The attributes of one start tag, in document order, as the parser hands
// them to ContentHandler_i::StartElement (valid during that call only).
// Namespace declarations are not among them.

#include <QxMub/String_t.h>

#include <vector>

namespace QxMubXml::SAX {

class Attributes_t {
public:
    std::size_t GetLength() const { return m_entries.size(); }
    // By index; an index outside the list answers a null text.
    QxMubStr::String_t GetURI(std::size_t index) const;
    QxMubStr::String_t GetLocalName(std::size_t index) const;
    QxMubStr::String_t GetQName(std::size_t index) const;
    QxMubStr::String_t GetValue(std::size_t index) const;
    // By qualified name; null when there is no such attribute.
    QxMubStr::String_t GetValue(const QxMubStr::String_t& qName) const;

    void Add(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName, const QxMubStr::String_t& qName,
             const QxMubStr::String_t& value);
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        QxMubStr::String_t uri, localName, qName, value;
    };
    const Entry* At(std::size_t index) const { return index < m_entries.size() ? &m_entries[index] : nullptr; }

    std::vector<Entry> m_entries;
};

}  // namespace QxMubXml::SAX
