#include <QxTlk/SOAPArgByteArray.h>

#include "TlkMessages.h"
#include "ViewInputStream.h"

#include <QxTlk/SOAPException.h>

#include <QxMub/Base64InputStream_t.h>
#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/XmlWriter_t.h>

namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

SOAPArgByteArray::SOAPArgByteArray(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value)
    : SOAPArgValue(name, "xsd:base64Binary", value) {}

SOAPArgByteArray::SOAPArgByteArray(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver)
    : SOAPArgValue(name, "xsd:base64Binary", receiver) {}

SOAPArgByteArray::SOAPArgByteArray(const QxMubStr::String_t& name, std::span<const std::uint8_t> bytes)
    : SOAPArgValue(name, "xsd:base64Binary", QxMubArray::CharArray_t()), m_view(bytes), m_isView(true) {}

SOAPArgByteArray::~SOAPArgByteArray() = default;

std::span<const std::uint8_t> SOAPArgByteArray::Bytes() const {
    if (m_isView) return m_view;
    const QxMubArray::CharArray_t& value = GetValue();
    return {value.Data(), value.Size()};
}

void SOAPArgByteArray::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    const std::span<const std::uint8_t> bytes = Bytes();
    if (bytes.empty()) return;
    writer.Base64Data(bytes.data(), bytes.size());
}

std::size_t SOAPArgByteArray::ContentSizeHint() const {
    return QxMubIo::Base64OutputStream_t::EncodedLength(Bytes().size());
}

void SOAPArgByteArray::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                  const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    const std::string& text = GetCharacters().Str();
    QxMubArray::CharArray_t bytes;
    bytes.Reserve(text.size() / 4 * 3);
    try {
        ViewInputStream source(text);
        QxMubIo::Base64InputStream_t decoder(source);
        unsigned char buffer[16384];
        for (long n; (n = decoder.Read(buffer, sizeof(buffer))) > 0;) {
            bytes.Append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const QxMubIo::IOException_t&) {
        throw SOAPException_t(TlkError(TlkMsg::BadValue) << "base64Binary"
                                                         << QxMubStr::String_t(text.substr(0, 64)));
    }
    SetValue(std::move(bytes));
}

}  // namespace QxTlkSoap
