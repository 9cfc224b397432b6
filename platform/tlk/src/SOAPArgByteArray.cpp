/*
 * Carries bytes as base64 text. Writing takes them from the held array or from a caller's view.
 * Reading decodes each run of characters as it arrives instead of gathering the text first:
 * StartElement resets the decoder, CharactersView feeds it, and EndElement checks the end and
 * passes the bytes to SetValue. A text that cannot be decoded is reported only by EndElement.
 */
#include <QxTlk/SOAPArgByteArray.h>

#include "TlkMessages.h"

#include <QxTlk/SOAPException.h>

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

// Keeps a view beside an empty held value: the caller's bytes must stay alive and unchanged until
// the last writing, and Bytes is the way to reach them.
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

// Measures the encoded text rather than the bytes, because Serialize reserves room for what is
// written.
std::size_t SOAPArgByteArray::ContentSizeHint() const {
    return QxMubIo::Base64OutputStream_t::EncodedLength(Bytes().size());
}

namespace {

// How much of a refused text its error shows.
constexpr std::size_t kShownText = 64;

}  // namespace

SOAPElement* SOAPArgByteArray::StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                            const QxMubStr::String_t& nsUri) {
    SOAPElement* taker = SOAPArg::StartElement(prefix, name, nsUri);
    // Only an element taken by this argument itself restarts the decoding; a refused name leaves
    // the earlier state alone.
    if (taker == this) {
        m_taken = true;
        m_collecting = true;
        m_failed = false;
        m_decodedWaits = false;
        m_decoder.Reset();
        m_decoded.Clear();
        m_head.clear();
    }
    return taker;
}

void SOAPArgByteArray::Characters(const QxMubStr::String_t& text, std::size_t start, std::size_t length) {
    if (start >= text.Length()) return;
    CharactersView(std::string_view(text.Str()).substr(start, length));
}

void SOAPArgByteArray::CharactersView(std::string_view text) {
    if (!m_collecting) return;
    // Counts over all runs: a first run of 100 bytes adds 64, and later ones add nothing.
    if (m_head.size() < kShownText) m_head.append(text.substr(0, kShownText - m_head.size()));
    // A failed text is still read to its end, for the characters its
    // error shows.
    if (!m_failed) Decode(text);
}

void SOAPArgByteArray::Decode(std::string_view text) {
    const std::size_t before = m_decoded.Size();
    // Grows by the most this run can yield, then shrinks to the count the decoder returns; the
    // bytes of earlier runs stay in front.
    m_decoded.Resize(before + QxMubIo::Base64Decoder_t::MaxDecodedLength(text.size()));
    try {
        m_decoded.Resize(before + m_decoder.Decode(text.data(), text.size(), m_decoded.Data() + before));
    } catch (const QxMubIo::IOException_t&) {
        m_failed = true;
        // Drops what was decoded so far; m_failed keeps later runs from reaching the decoder.
        m_decoded = QxMubArray::CharArray_t();
    }
}

void SOAPArgByteArray::EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                  const QxMubStr::String_t& nsUri) {
    SOAPArg::EndElement(prefix, name, nsUri);
    if (m_collecting) {
        m_collecting = false;
        if (!m_failed) {
            try {
                // Finish can still refuse a text whose runs were all decoded, so it needs the same
                // failure path as Decode.
                m_decoder.Finish();
                m_decodedWaits = true;
            } catch (const QxMubIo::IOException_t&) {
                m_failed = true;
                m_decoded = QxMubArray::CharArray_t();
            }
        }
    }
    // A second end of the same text ends it alike.
    if (m_failed) {
        throw SOAPException_t(TlkError(TlkMsg::BadValue) << "base64Binary" << QxMubStr::String_t(m_head));
    }
    // The bytes are handed over once. A second EndElement finds m_decodedWaits false and m_taken
    // true, and so leaves the stored value alone.
    if (m_decodedWaits) {
        SetValue(std::move(m_decoded));
        m_decoded = QxMubArray::CharArray_t();
        m_decodedWaits = false;
    } else if (!m_taken) {
        SetValue(QxMubArray::CharArray_t());  // no text: an empty array
    }
}

}  // namespace QxTlkSoap
