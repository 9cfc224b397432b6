#pragma once
// A byte array argument ("xsd:base64Binary"): a value to send, or a
// receiver that reading fills. Line breaks and blanks in the Base64 text
// are ignored; other text that is not Base64 raises SOAPException_t.

#include <QxTlk/SOAPArgValue.h>

#include <QxMub/CharArray_t.h>

#include <cstdint>
#include <span>

namespace QxTlkSoap {

class SOAPArgByteArray final : public SOAPArgValue<QxMubArray::CharArray_t> {
public:
    SOAPArgByteArray(const QxMubStr::String_t& name, const QxMubArray::CharArray_t& value);
    SOAPArgByteArray(const QxMubStr::String_t& name, QxMubArray::CharArray_t* receiver);
    // A value to send that stays the caller's: the bytes are not copied,
    // so they must stay as they are until the call is sent. GetValue
    // answers an empty array; Bytes answers them.
    SOAPArgByteArray(const QxMubStr::String_t& name, std::span<const std::uint8_t> bytes);
    ~SOAPArgByteArray();

    // The bytes sent: the caller's, or the value's.
    std::span<const std::uint8_t> Bytes() const;

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    std::size_t ContentSizeHint() const override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    std::span<const std::uint8_t> m_view;
    bool m_isView = false;
};

}  // namespace QxTlkSoap
