/*
 * Carries the place of a parse failure beside its message: the ids of the input, the line and the
 * column, stored as given.
 */
#include <QxMub/SAXParseException_t.h>

namespace QxMubXml::SAX {

SAXParseException_t::SAXParseException_t(const QxMubMsg::Message_t& message, const QxMubStr::String_t& publicId,
                                         const QxMubStr::String_t& systemId, long line, long column)
    : QxMubMsg::RuntimeException_t(message), m_publicId(publicId), m_systemId(systemId), m_line(line),
      m_column(column) {}

SAXParseException_t::~SAXParseException_t() = default;

}  // namespace QxMubXml::SAX
