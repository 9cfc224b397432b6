#pragma once
// A byte array argument ("xsd:base64Binary"): a value to send, or a
// receiver that reading fills. Line breaks and blanks in the Base64 text
// are ignored; other text that is not Base64 raises SOAPException_t at the
// end of the element, naming its first 64 characters. The text is decoded
// as it arrives, never held whole (a package's is megabytes): GetCharacters
// stays empty.

#include <QxTlk/SOAPArgValue.h>

#include <QxMub/Base64Decoder_t.h>
#include <QxMub/CharArray_t.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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
    SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                              const QxMubStr::String_t& nsUri) override;
    void Characters(const QxMubStr::String_t& text, std::size_t start, std::size_t length) override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;
    // The next piece of the element's text, as Characters takes it, for a
    // reader that holds it as a view.
    void CharactersView(std::string_view text);

private:
    void Decode(std::string_view text);

    std::span<const std::uint8_t> m_view;
    bool m_isView = false;
    // Reading: the text since StartElement last took the element.
    bool m_taken = false;       // StartElement took it once
    bool m_collecting = false;  // until its EndElement
    bool m_failed = false;      // the text is not Base64
    bool m_decodedWaits = false;  // decoded, not yet the value
    QxMubIo::Base64Decoder_t m_decoder;
    QxMubArray::CharArray_t m_decoded;
    std::string m_head;  // the text's first characters, for the error
};

}  // namespace QxTlkSoap
