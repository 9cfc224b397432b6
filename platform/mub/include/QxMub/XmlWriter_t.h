#pragma once
// Writes an XML document, UTF-8, onto a stream (which the caller keeps
// alive and closes). Copies of a writer share its stream and its state, so
// a handler can write on with the copy it was given.
//
// By default the writer puts each element on its own line, indented by
// Indent blanks per level, a leaf's text on the line of its tags. With
// Indent(0) it adds no whitespace of its own, for callers that write their
// own (as character data).
//
// Texts and attribute values are escaped. A text holding a character that
// XML 1.0 cannot carry at all (a control character other than tab, line
// feed and carriage return, or bytes that are not UTF-8) raises
// QxMubIo::IOException_t rather than produce a document nobody can read.
// Misuse (a bad element name, a close without an open, writing after
// Close or on an unbound writer) is an IllegalStateError_t or
// IllegalArgumentError_t.

#include <QxMub/Codeset_t.h>
#include <QxMub/OutputStream_t.h>
#include <QxMub/String_t.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace QxMubXml {

class XmlWriter_t {
public:
    using Base64Sink_t = std::function<void(const void* bytes, std::size_t length)>;

    class Options_t {
    public:
        // Only UTF-8 is written; another encoding is refused by the writer.
        Options_t& Encoding(const QxMubCodeset::Codeset_t& encoding) { m_encoding = encoding; return *this; }
        Options_t& Indent(int blanksPerLevel) { m_indent = blanksPerLevel < 0 ? 0 : blanksPerLevel; return *this; }
        // Base64Data hands its bytes to the sink, once all that comes
        // before them is on the stream, instead of writing their text: the
        // sink's owner puts the text in their place (for a document sent
        // as it is made, whose large values are encoded on the way).
        Options_t& Base64Sink(Base64Sink_t sink) { m_base64Sink = std::move(sink); return *this; }

        const QxMubCodeset::Codeset_t& GetEncoding() const { return m_encoding; }
        int GetIndent() const { return m_indent; }
        const Base64Sink_t& GetBase64Sink() const { return m_base64Sink; }

    private:
        QxMubCodeset::Codeset_t m_encoding;
        int m_indent = 2;
        Base64Sink_t m_base64Sink;
    };

    XmlWriter_t() = default;  // unbound
    explicit XmlWriter_t(QxMubIo::OutputStream_t& out);
    XmlWriter_t(QxMubIo::OutputStream_t& out, const Options_t& options);
    XmlWriter_t(QxMubIo::OutputStream_t& out, const QxMubCodeset::Codeset_t& encoding);

    bool IsBound() const { return m_state != nullptr; }

    // The XML declaration comes before the first element.
    void OpenTag(const QxMubStr::String_t& name);
    // Declares a namespace on the element just opened: xmlns="uri", or
    // xmlns:prefix="uri" with a prefix.
    void Namespace(const QxMubStr::String_t& uri, const QxMubStr::String_t& prefix = QxMubStr::String_t());
    // An attribute of the element just opened.
    void Attribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    void Data(const QxMubStr::String_t& text);
    // The Base64 text of the bytes (Base64OutputStream_t's) as character
    // data: its alphabet needs no escaping, so it goes onto the stream as
    // it is encoded, without a text of its own.
    void Base64Data(const void* bytes, std::size_t length);
    // Closes the innermost open element.
    void CloseTag();
    // Closes every open element and flushes the stream (without closing
    // it); the writer takes nothing more. Closing again is harmless.
    void Close();

private:
    struct State;
    State& Writable() const;
    void WriteAttribute(const char* lead, const QxMubStr::String_t& name, const QxMubStr::String_t& value,
                        bool checkName);

    std::shared_ptr<State> m_state;
};

}  // namespace QxMubXml
