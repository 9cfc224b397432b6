/*
 * Writes an XML document to an output stream step by step. OpenTag leaves its start tag
 * unfinished, so that Namespace and Attribute can add to it; the next child, data or CloseTag ends
 * it. Most calls build their output in one shared buffer and pass it on in one write, so a refused
 * name or value puts nothing in the stream. The stack of open elements drives indentation and end
 * tags, and Close ends whatever is still open.
 */
#include <QxMub/XmlWriter_t.h>

#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "Raise.h"
#include "Utf.h"

#include <string>
#include <vector>

namespace QxMubXml {

using QxMubInternal::Raise;
using QxMubStr::String_t;

struct XmlWriter_t::State {
    // Borrowed, not owned: the stream must outlive the writer's use of it.
    QxMubIo::OutputStream_t* out;
    int indent;
    Base64Sink_t base64Sink;
    struct Open {
        std::size_t nameLength;  // the name is the end of openNames
        bool hasChildren = false;
    };
    std::vector<Open> open;
    std::string openNames;  // the open elements' names, outermost first
    std::string buffer;     // what one call writes, kept for its capacity
    bool declared = false;
    bool startTagPending = false;  // "<name ..." written, ">" not yet
    bool closed = false;

    // The buffer, emptied, for one call's output.
    std::string& Buffer() {
        // There is one buffer only: a second call before Flush drops what the first one built.
        buffer.clear();
        return buffer;
    }
    void Flush() { out->Write(buffer.data(), buffer.size()); }
};

namespace {

// Length of the UTF-8 sequence at s[i] when it is a character XML 1.0
// allows, else 0.
std::size_t XmlCharLength(const std::string& s, std::size_t i) {
    std::size_t end = i;
    char32_t cp = 0;
    // Also refuses surrogates and malformed bytes, so the tests below need not.
    if (!QxMubUtf::DecodeUtf8(s, end, cp)) return 0;
    if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') return 0;
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;
    return end - i;
}

// Printable ASCII that goes out as it is, in text and in attributes alike.
struct PlainBytes {
    bool table[256];
    constexpr PlainBytes() : table() {
        // The quote is left out although text carries it unchanged, so that one table serves both
        // uses. Bytes from 0x80 up stay false and go through XmlCharLength.
        for (int c = 0x20; c < 0x80; ++c) table[c] = c != '&' && c != '<' && c != '>' && c != '"';
    }
};
constexpr PlainBytes kPlainBytes;

// Copies runs of plain bytes whole and handles the rest one character at a time: a<b"c becomes
// a&lt;b&quot;c in an attribute, while text keeps the quote. When it raises, out already holds the
// part before the bad character.
void AppendEscaped(std::string& out, const String_t& text, bool attribute) {
    const std::string& s = text.Str();
    for (std::size_t i = 0; i < s.size();) {
        std::size_t plain = i;
        while (plain < s.size() && kPlainBytes.table[static_cast<unsigned char>(s[plain])]) ++plain;
        if (plain > i) {
            out.append(s, i, plain - i);
            i = plain;
            continue;
        }
        std::size_t n = XmlCharLength(s, i);
        if (n == 0)
            Raise<QxMubIo::IOException_t>("The text '%1' cannot be written as XML: it holds a character XML does not allow.",
                                          {text});
        char c = s[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // Escaped so that "]]>", which XML forbids in text, can never appear.
            case '>': out += "&gt;"; break;
            // A parser turns a bare carriage return into a line feed, so only a reference survives
            // reading.
            case '\r': out += "&#13;"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            // In attributes a parser turns bare tabs and line feeds into blanks, hence the
            // references; in text they survive.
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            default: out.append(s, i, n);
        }
        i += n;
    }
}

// Bytes no name may hold: controls, blank, DEL and the delimiters of
// markup.
constexpr bool IsNameBreaker(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    for (const char* d = "<>&\"'=/!?;,()[]{}\\"; *d != '\0'; ++d)
        if (c == static_cast<unsigned char>(*d)) return true;
    return false;
}

// Names are checked on every tag and attribute written: one table look-up
// per byte.
struct NameBreakers {
    bool table[256];
    constexpr NameBreakers() : table() {
        for (int c = 0; c < 256; ++c) table[c] = IsNameBreaker(static_cast<unsigned char>(c));
    }
};
constexpr NameBreakers kNameBreakers;

void CheckName(const String_t& name, const char* what) {
    const std::string& s = name.Str();
    // An empty name fails here, before s[0] is relied on. A colon is no breaker, so "p:item"
    // passes.
    bool ok = !s.empty() && !(s[0] >= '0' && s[0] <= '9') && s[0] != '-' && s[0] != '.';
    for (std::size_t i = 0; ok && i < s.size(); ++i)
        if (kNameBreakers.table[static_cast<unsigned char>(s[i])]) ok = false;
    if (!ok) Raise<QxMubMsg::IllegalArgumentError_t>("'%1' cannot be the name of an XML %2.", {name, String_t(what)});
}

}  // namespace

XmlWriter_t::XmlWriter_t(QxMubIo::OutputStream_t& out, const Options_t& options)
    : m_state(std::make_shared<State>()) {
    if (!options.GetEncoding().IsUTF8())
        Raise<QxMubMsg::IllegalArgumentError_t>("The XML writer writes UTF-8 only, not '%1'.",
                                                {options.GetEncoding().GetName()});
    m_state->out = &out;
    m_state->indent = options.GetIndent();
    m_state->base64Sink = options.GetBase64Sink();
    // Most documents fit: one allocation each per writer, not one per step.
    m_state->buffer.reserve(256);
    m_state->open.reserve(8);
    m_state->openNames.reserve(128);
}

XmlWriter_t::XmlWriter_t(QxMubIo::OutputStream_t& out) : XmlWriter_t(out, Options_t()) {}

XmlWriter_t::XmlWriter_t(QxMubIo::OutputStream_t& out, const QxMubCodeset::Codeset_t& encoding)
    : XmlWriter_t(out, Options_t().Encoding(encoding)) {}

// The gate for each writing call: unbound or closed writers are refused before anything changes.
XmlWriter_t::State& XmlWriter_t::Writable() const {
    if (!m_state) Raise<QxMubMsg::IllegalStateError_t>("The XML writer is not bound to a stream.");
    if (m_state->closed) Raise<QxMubMsg::IllegalStateError_t>("The XML writer is closed.");
    return *m_state;
}

void XmlWriter_t::OpenTag(const String_t& name) {
    State& s = Writable();
    CheckName(name, "element");
    std::string& out = s.Buffer();
    // The declaration goes out with the first element, so a writer that opens none writes nothing.
    if (!s.declared) {
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        s.declared = true;
    }
    if (s.startTagPending) out += '>';
    if (!s.open.empty()) {
        // Remembered for CloseTag, which puts the end tag on its own line only after child
        // elements.
        s.open.back().hasChildren = true;
        if (s.indent > 0) {
            out += '\n';
            // The new element is not on the stack yet, so the size is its depth: two open elements
            // with indent 2 give four blanks.
            out.append(s.open.size() * static_cast<std::size_t>(s.indent), ' ');
        }
    }
    out += '<';
    out += name.Str();
    s.Flush();
    s.open.push_back(State::Open{name.Length()});
    s.openNames += name.Str();
    s.startTagPending = true;
}

void XmlWriter_t::Namespace(const String_t& uri, const String_t& prefix) {
    // An empty prefix is valid and declares the default namespace, xmlns="uri". CheckName would
    // refuse it, so the check happens here and WriteAttribute is told to skip its own.
    if (!prefix.IsEmpty()) CheckName(prefix, "namespace prefix");
    WriteAttribute("xmlns", prefix, uri, false);
}

void XmlWriter_t::Attribute(const String_t& name, const String_t& value) { WriteAttribute("", name, value, true); }

// Writes lead[:]name="value" ("xmlns:p" for a namespace prefix p), with
// no name built on the way.
void XmlWriter_t::WriteAttribute(const char* lead, const String_t& name, const String_t& value, bool checkName) {
    State& s = Writable();
    const bool colon = *lead != '\0' && !name.IsEmpty();
    // Also refuses attributes before the first element, when no start tag is pending.
    if (!s.startTagPending)
        Raise<QxMubMsg::IllegalStateError_t>("The attribute '%1' comes after the start tag has ended.",
                                             {*lead == '\0' ? name : String_t(lead) + (colon ? ":" : "") + name});
    if (checkName) CheckName(name, "attribute");
    std::string& out = s.Buffer();
    out += ' ';
    out += lead;
    if (colon) out += ':';
    out += name.Str();
    out += "=\"";
    // If this raises, nothing has been flushed: the start tag stays pending and can take another
    // attribute.
    AppendEscaped(out, value, true);
    out += '"';
    s.Flush();
}

void XmlWriter_t::Data(const String_t& text) {
    State& s = Writable();
    if (s.open.empty()) Raise<QxMubMsg::IllegalStateError_t>("Text outside of every element cannot be written.");
    std::string& out = s.Buffer();
    if (s.startTagPending) out += '>';
    AppendEscaped(out, text, false);  // may refuse: change nothing before
    // Even empty text ends the start tag, so the element closes as <a></a> and not as <a/>.
    s.startTagPending = false;
    s.Flush();
}

void XmlWriter_t::Base64Data(const void* bytes, std::size_t length) {
    State& s = Writable();
    if (s.open.empty()) Raise<QxMubMsg::IllegalStateError_t>("Text outside of every element cannot be written.");
    if (s.startTagPending) {
        s.Buffer() += '>';
        // Must reach the stream first, because the encoder below writes to it directly and not
        // through the buffer.
        s.Flush();
        s.startTagPending = false;
    }
    // A sink, when set, receives the raw bytes in place of the built-in encoder.
    if (s.base64Sink)
        s.base64Sink(bytes, length);
    else
        QxMubIo::Base64OutputStream_t::EncodeAll(bytes, length, *s.out);
}

void XmlWriter_t::CloseTag() {
    State& s = Writable();
    if (s.open.empty()) Raise<QxMubMsg::IllegalStateError_t>("No XML element is open.");
    const State::Open element = s.open.back();
    // Popped before the indentation is worked out, so that the stack size is this element's own
    // depth.
    s.open.pop_back();
    // With "a" and "item" open, openNames is "aitem": 5 - 4 = 1 is where "item" starts.
    const std::size_t nameStart = s.openNames.size() - element.nameLength;
    std::string& out = s.Buffer();
    if (s.startTagPending) {
        out += "/>";
        s.startTagPending = false;
    } else {
        // An element with text only keeps its end tag right behind it, so indentation adds no
        // blanks to its value.
        if (element.hasChildren && s.indent > 0) {
            out += '\n';
            out.append(s.open.size() * static_cast<std::size_t>(s.indent), ' ');
        }
        out += "</";
        out.append(s.openNames, nameStart, element.nameLength);
        out += '>';
    }
    // Only now, as the end tag above still reads the name from openNames.
    s.openNames.resize(nameStart);
    if (s.open.empty() && s.indent > 0) out += '\n';
    s.Flush();
}

// Does nothing for an unbound or already closed writer, so repeated calls are harmless.
void XmlWriter_t::Close() {
    if (!m_state || m_state->closed) return;
    while (!m_state->open.empty()) CloseTag();
    // Set after the loop, because CloseTag goes through Writable, which refuses a closed writer.
    // The stream is flushed but not closed.
    m_state->closed = true;
    m_state->out->Flush();
}

}  // namespace QxMubXml
