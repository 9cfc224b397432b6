/*
 * Keeps a list of XML attributes in the order Add appended them and looks them up by index or by
 * qualified name. An index without an entry, or a name that is not found, gives a default String_t
 * instead of an error.
 */
#include <QxMub/Attributes_t.h>

namespace QxMubXml::SAX {

using QxMubStr::String_t;

String_t Attributes_t::GetURI(std::size_t index) const { return At(index) ? At(index)->uri : String_t(); }

String_t Attributes_t::GetLocalName(std::size_t index) const {
    return At(index) ? At(index)->localName : String_t();
}

String_t Attributes_t::GetQName(std::size_t index) const { return At(index) ? At(index)->qName : String_t(); }

String_t Attributes_t::GetValue(std::size_t index) const { return At(index) ? At(index)->value : String_t(); }

// Searches from the front, so of two attributes with the same name the one added first answers.
String_t Attributes_t::GetValue(const String_t& qName) const {
    for (const Entry& e : m_entries)
        if (e.qName == qName) return e.value;
    return String_t();
}

void Attributes_t::Add(const String_t& uri, const String_t& localName, const String_t& qName,
                       const String_t& value) {
    m_entries.push_back(Entry{uri, localName, qName, value});
}

}  // namespace QxMubXml::SAX
