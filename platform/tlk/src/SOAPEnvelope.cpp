/*
 * Builds SOAP messages: envelope, body, one body element and the arguments in it, or a fault in
 * that element's place. Serialize returns one string, with room reserved from the arguments' size
 * hints. SerializeForSending writes the same structure into an HttpBody and passes base64 content
 * on as raw bytes. Both check the body element's name before they write anything, since it becomes
 * a tag.
 */
#include <QxTlk/SOAPEnvelope.h>

#include "EnvelopeBody.h"
#include "StringOutputStream.h"
#include "TlkMessages.h"

#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/XmlWriter_t.h>

#include <cctype>
#include <span>
#include <string_view>
#include <utility>

namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names pass without being decoded. The parameter is
// unsigned because isalpha is undefined for negative values other than EOF.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

// An XML name without a prefix: what a body element may be called.
bool IsPlainXmlName(const std::string& name) {
    // The first character has the stricter rule: "a1" passes and "1a" does not. A colon is in
    // neither set, so "a:b" is refused too.
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Every message starts with these; made once.
const QxMubStr::String_t kEnvelopeTag("SOAP-ENV:Envelope");
const QxMubStr::String_t kEnvelopeNamespace(SOAPEnvelope::kEnvelopeNamespace);
const QxMubStr::String_t kEnvelopePrefix("SOAP-ENV");
const QxMubStr::String_t kSchemaNamespace(SOAPEnvelope::kSchemaNamespace);
const QxMubStr::String_t kSchemaPrefix("xsd");
const QxMubStr::String_t kInstanceNamespace(SOAPEnvelope::kInstanceNamespace);
const QxMubStr::String_t kInstancePrefix("xsi");
const QxMubStr::String_t kBodyTag("SOAP-ENV:Body");

// The envelope alone is some 250 bytes; the arguments' tags and short
// values fit in the rest.
constexpr std::size_t kEnvelopeRoom = 1024;

// The envelope and body around what body writes, onto stream.
template <typename Body>
void WriteEnvelope(QxMubIo::OutputStream_t& stream, QxMubXml::XmlWriter_t::Options_t options,
                   const QxMubStr::String_t& encoding, Body&& body) {
    // Encoding and indent are set here for both kinds of message; the rest of the caller's
    // options, such as a base64 sink, is kept.
    QxMubXml::XmlWriter_t writer(stream, options.Encoding(QxMubCodeset::Codeset_t(encoding)).Indent(0));
    writer.OpenTag(kEnvelopeTag);
    writer.Namespace(kEnvelopeNamespace, kEnvelopePrefix);
    writer.Namespace(kSchemaNamespace, kSchemaPrefix);
    writer.Namespace(kInstanceNamespace, kInstancePrefix);
    writer.OpenTag(kBodyTag);
    body(writer);
    // Envelope, Body and the element that body opened are still open at this point, and Close is
    // what ends them.
    writer.Close();
}

// The same into a text that has room for contentSize bytes more than the
// envelope: a large argument is not copied each time the text grows.
template <typename Body>
std::string WriteEnvelope(const QxMubStr::String_t& encoding, std::size_t contentSize, Body&& body) {
    std::string out;
    out.reserve(kEnvelopeRoom + contentSize);
    StringOutputStream stream(out);
    // Passing a stream selects the overload above, which does the writing; out is complete once it
    // returns.
    WriteEnvelope(stream, QxMubXml::XmlWriter_t::Options_t(), encoding, std::forward<Body>(body));
    return out;
}

// Appends what it is given to the texts of a body.
class BodyOutputStream final : public QxMubIo::OutputStream_t {
public:
    explicit BodyOutputStream(QxTlkMsg::HttpBody& body) : m_body(body) {}

    using QxMubIo::OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override {
        m_body.AppendText(std::string_view(static_cast<const char*>(data), length));
    }

private:
    // Borrowed, so the body must outlive this stream.
    QxTlkMsg::HttpBody& m_body;
};

// Needed besides the check in SetMethod, as a body name can be one that never went through there,
// such as a method name with "Response" appended.
void CheckBodyName(const QxMubStr::String_t& bodyName) {
    if (!IsPlainXmlName(bodyName.Str())) {
        throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::BadMethodName) << bodyName);
    }
}

// The body element and the arguments in order.
void WriteBody(QxMubXml::XmlWriter_t& writer, const QxMubStr::String_t& bodyName, const SOAPEnvelope& envelope) {
    writer.OpenTag(bodyName);
    for (int i = 0; i < envelope.GetArgCount(); ++i) envelope.GetArg(i)->WriteTo(writer);
}

}  // namespace

void SOAPEnvelope::SetMethod(const QxMubStr::String_t& method) {
    if (!IsPlainXmlName(method.Str())) {
        throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::BadMethodName) << method);
    }
    m_method = method;
}

// Keeps the pointers, not the elements, so the caller must keep the arguments alive while the
// envelope uses them. A count of 0 clears the list.
void SOAPEnvelope::SetArgs(int count, SOAPElement* const args[]) {
    std::vector<SOAPElement*> kept;
    for (int i = 0; i < count; ++i) {
        if (args == nullptr || args[i] == nullptr) {
            throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::NullArgument) << i);
        }
        kept.push_back(args[i]);
    }
    // Swapped in only after the whole array has been checked: a null at index 2 throws and leaves
    // the earlier arguments in place.
    m_args.swap(kept);
}

SOAPElement* SOAPEnvelope::GetArg(int index) const {
    // A negative index has to be caught before the cast below, which would turn it into a huge
    // one.
    if (index < 0 || index >= GetArgCount()) {
        throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::NullArgument) << index);
    }
    return m_args[static_cast<std::size_t>(index)];
}

std::string SOAPEnvelope::Serialize(const QxMubStr::String_t& bodyName, const QxMubStr::String_t& encoding) const {
    CheckBodyName(bodyName);
    std::size_t contentSize = 0;
    // Hints cover content, not tags, and elements without a hint of their own add 0. Two arguments
    // with hints 0 and 4000 lead to 1024 + 4000 = 5024 bytes reserved.
    for (const SOAPElement* arg : m_args) contentSize += arg->ContentSizeHint();
    return WriteEnvelope(encoding, contentSize,
                         [&](QxMubXml::XmlWriter_t& writer) { WriteBody(writer, bodyName, *this); });
}

QxTlkMsg::HttpBody SerializeForSending(const SOAPEnvelope& envelope, const QxMubStr::String_t& bodyName,
                                       const QxMubStr::String_t& encoding) {
    CheckBodyName(bodyName);
    QxTlkMsg::HttpBody body;
    BodyOutputStream stream(body);
    // Receives the raw bytes of a base64 value in place of its text, so the encoded form is not
    // built while the envelope is written. It refers to body and is only used during the
    // WriteEnvelope call below.
    const auto deferred = [&body](const void* bytes, std::size_t length) {
        body.AppendBase64Of(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), length));
    };
    // Tags and short values reach body through the stream, base64 values through deferred.
    WriteEnvelope(stream, QxMubXml::XmlWriter_t::Options_t().Base64Sink(deferred), encoding,
                  [&](QxMubXml::XmlWriter_t& writer) { WriteBody(writer, bodyName, envelope); });
    return body;
}

std::string SOAPEnvelope::SerializeFault(const QxMubStr::String_t& code, const QxMubStr::String_t& text) {
    // Used for the first try and again for the fallback: each call starts a new envelope, so the
    // half-written one of a failed try is dropped with its string.
    const auto write = [&](const QxMubStr::String_t& faultString) {
        return WriteEnvelope(QxMubStr::String_t("UTF-8"), 0, [&](QxMubXml::XmlWriter_t& writer) {
            writer.OpenTag("SOAP-ENV:Fault");
            writer.OpenTag("faultcode");
            writer.Data(code);
            writer.CloseTag();
            writer.OpenTag("faultstring");
            writer.Data(faultString);
            writer.CloseTag();
        });
    };
    // Only an IOException_t from the writing leads to the fixed text; the fault code is the same
    // in both tries.
    try {
        return write(text);
    } catch (const QxMubIo::IOException_t&) {
        // The text holds what XML cannot carry (it may echo outside input).
        return write(QxMubStr::String_t("The request could not be served."));
    }
}

}  // namespace QxTlkSoap
