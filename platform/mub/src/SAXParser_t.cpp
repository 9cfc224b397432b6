#include <QxMub/SAXParser_t.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/SAXParseException_t.h>

#include "Raise.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace QxMubXml {

using QxMubStr::String_t;

SAX::XMLReader_t::~XMLReader_t() = default;
SAXParser_t::~SAXParser_t() = default;

namespace {

// Separates namespace URI, local name and prefix in the names expat
// reports. U+0001 cannot occur in an XML 1.0 document, not even as a
// character reference, so no URI can hold it.
constexpr XML_Char kSeparator = '\x01';
constexpr int kReadSize = 16 * 1024;

struct Name {
    String_t uri;
    String_t localName;
    String_t qName;
};

// Sets target to the text unless it already holds it, so that names and
// namespace URIs that repeat from element to element cost no allocation.
void Assign(String_t& target, const char* text, std::size_t length) {
    if (!target.IsNull() && target.Length() == length && std::memcmp(target.c_str(), text, length) == 0) return;
    target = String_t(text, length);
}

// Splits expat's "uri<sep>local<sep>prefix" triplet into the reused name.
void SplitInto(const XML_Char* raw, Name& name) {
    const char* first = std::strchr(raw, kSeparator);
    if (!first) {
        Assign(name.uri, "", 0);
        Assign(name.localName, raw, std::strlen(raw));
        name.qName = name.localName;
        return;
    }
    Assign(name.uri, raw, static_cast<std::size_t>(first - raw));
    const char* local = first + 1;
    const char* second = std::strchr(local, kSeparator);
    const std::size_t localLength = second ? static_cast<std::size_t>(second - local) : std::strlen(local);
    Assign(name.localName, local, localLength);
    if (!second) {
        name.qName = name.localName;
    } else {
        std::string q(second + 1);
        q += ':';
        q.append(local, localLength);
        name.qName = String_t(std::move(q));
    }
}

// One parse: the expat parser, the events' state and what stopped it.
class Run final : public SAX::Locator_t {
public:
    Run(const SAXParser_t::Options_t& options, SAX::ContentHandler_i* content, const SAX::InputSource_t& source)
        : m_options(options), m_content(content), m_source(source),
          m_parser(XML_ParserCreateNS(nullptr, kSeparator), XML_ParserFree) {
        if (!m_parser) throw std::bad_alloc();
        XML_Parser p = m_parser.get();
        XML_SetUserData(p, this);
        XML_SetReturnNSTriplet(p, 1);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetElementHandler(p, OnStartElement, OnEndElement);
        XML_SetCharacterDataHandler(p, OnCharacters);
        XML_SetNamespaceDeclHandler(p, OnStartPrefix, OnEndPrefix);
        XML_SetProcessingInstructionHandler(p, OnProcessingInstruction);
        XML_SetStartDoctypeDeclHandler(p, OnDoctype);
        XML_SetEntityDeclHandler(p, OnEntityDecl);
        XML_SetExternalEntityRefHandler(p, OnExternalEntity);
    }

    // Runs the parse to its end. Answers the refusal or error of the
    // document, if any; rethrows a handler's or the stream's exception.
    std::optional<SAX::SAXParseException_t> Parse() {
        QxMubIo::InputStream_t& in = *m_source.GetByteStream();
        if (m_content) {
            m_content->SetDocumentLocator(*this);
            m_content->StartDocument();
        }
        for (;;) {
            void* buffer = XML_GetBuffer(m_parser.get(), kReadSize);
            if (!buffer) throw std::bad_alloc();
            long n = in.Read(buffer, kReadSize);
            bool last = n <= 0;
            XML_Status status = XML_ParseBuffer(m_parser.get(), last ? 0 : static_cast<int>(n), last);
            if (m_failure) std::rethrow_exception(m_failure);
            if (m_refusal) return m_refusal;
            if (status != XML_STATUS_OK)
                return Error(XML_ErrorString(XML_GetErrorCode(m_parser.get())));
            if (last) break;
        }
        FlushText();
        if (m_content) m_content->EndDocument();
        return std::nullopt;
    }

    long GetLineNumber() const override { return static_cast<long>(XML_GetCurrentLineNumber(m_parser.get())); }
    long GetColumnNumber() const override {
        return static_cast<long>(XML_GetCurrentColumnNumber(m_parser.get())) + 1;
    }
    String_t GetPublicId() const override { return m_source.GetPublicId(); }
    String_t GetSystemId() const override { return m_source.GetSystemId(); }

private:
    static Run& Of(void* data) { return *static_cast<Run*>(data); }

    SAX::SAXParseException_t Error(const String_t& what) const {
        QxMubMsg::CreateError_t message(String_t("XML parse error in line %1, column %2: %3"));
        message << GetLineNumber() << GetColumnNumber() << what;
        return SAX::SAXParseException_t(message, GetPublicId(), GetSystemId(), GetLineNumber(), GetColumnNumber());
    }

    // Every event goes through here: once the parse is stopped nothing
    // more reaches the handler, and nothing thrown crosses expat's C frames.
    template <class Body>
    void Guard(Body&& body) {
        if (m_stopped) return;
        try {
            body();
        } catch (...) {
            m_failure = std::current_exception();
            Stop();
        }
    }

    void Refuse(const String_t& what) {
        m_refusal = Error(what);
        Stop();
    }

    void Stop() {
        m_stopped = true;
        XML_StopParser(m_parser.get(), XML_FALSE);
    }

    bool TooLong(std::size_t size) const {
        return m_options.GetMaxTextSize() != 0 && size > m_options.GetMaxTextSize();
    }

    void FlushText() {
        if (m_text.empty()) return;
        if (m_content) m_content->Characters(m_text.data(), 0, m_text.size());
        m_text.clear();
    }

    void StartElement(const XML_Char* rawName, const XML_Char** attributes) {
        FlushText();
        ++m_depth;
        ++m_elements;
        if (m_options.GetMaxDepth() != 0 && m_depth > m_options.GetMaxDepth())
            return Refuse(String_t("elements nested deeper than ") + QxMubStr::NumToStr(m_options.GetMaxDepth()));
        if (m_options.GetMaxElements() != 0 && m_elements > m_options.GetMaxElements())
            return Refuse(String_t("more than ") + QxMubStr::NumToStr(m_options.GetMaxElements()) + " elements");
        m_attributes.Clear();
        for (const XML_Char** a = attributes; *a; a += 2) {
            std::size_t length = std::char_traits<char>::length(a[1]);
            if (TooLong(length))
                return Refuse(String_t("an attribute value longer than ") +
                              QxMubStr::NumToStr(m_options.GetMaxTextSize()) + " bytes");
            SplitInto(a[0], m_attributeName);
            m_attributes.Add(m_attributeName.uri, m_attributeName.localName, m_attributeName.qName,
                             String_t(a[1], length));
        }
        SplitInto(rawName, m_name);
        if (m_content) m_content->StartElement(m_name.uri, m_name.localName, m_name.qName, m_attributes);
    }

    void EndElement(const XML_Char* rawName) {
        FlushText();
        if (m_depth > 0) --m_depth;
        SplitInto(rawName, m_name);
        if (m_content) m_content->EndElement(m_name.uri, m_name.localName, m_name.qName);
    }

    void Characters(const XML_Char* text, int length) {
        if (TooLong(m_text.size() + static_cast<std::size_t>(length)))
            return Refuse(String_t("a text longer than ") + QxMubStr::NumToStr(m_options.GetMaxTextSize()) +
                          " bytes");
        m_text.append(text, static_cast<std::size_t>(length));
    }

    static void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
        Run& run = Of(data);
        run.Guard([&] { run.StartElement(name, attributes); });
    }
    static void XMLCALL OnEndElement(void* data, const XML_Char* name) {
        Run& run = Of(data);
        run.Guard([&] { run.EndElement(name); });
    }
    static void XMLCALL OnCharacters(void* data, const XML_Char* text, int length) {
        Run& run = Of(data);
        run.Guard([&] { run.Characters(text, length); });
    }
    static void XMLCALL OnStartPrefix(void* data, const XML_Char* prefix, const XML_Char* uri) {
        Run& run = Of(data);
        run.Guard([&] {
            run.FlushText();
            if (run.m_content) run.m_content->StartPrefixMapping(String_t(prefix ? prefix : ""), String_t(uri ? uri : ""));
        });
    }
    static void XMLCALL OnEndPrefix(void* data, const XML_Char* prefix) {
        Run& run = Of(data);
        run.Guard([&] {
            run.FlushText();
            if (run.m_content) run.m_content->EndPrefixMapping(String_t(prefix ? prefix : ""));
        });
    }
    static void XMLCALL OnProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text) {
        Run& run = Of(data);
        run.Guard([&] {
            run.FlushText();
            if (run.m_content) run.m_content->ProcessingInstruction(String_t(target), String_t(text ? text : ""));
        });
    }
    static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        Run& run = Of(data);
        run.Guard([&] { run.Refuse(String_t("a document type declaration is not allowed")); });
    }
    static void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*) {
        Run& run = Of(data);
        run.Guard([&] { run.Refuse(String_t("an entity declaration is not allowed")); });
    }
    static int XMLCALL OnExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                        const XML_Char*) {
        return XML_STATUS_ERROR;
    }

    const SAXParser_t::Options_t& m_options;
    SAX::ContentHandler_i* m_content;
    const SAX::InputSource_t& m_source;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> m_parser;
    SAX::Attributes_t m_attributes;
    Name m_name;
    Name m_attributeName;
    std::string m_text;
    std::size_t m_depth = 0;
    std::size_t m_elements = 0;
    bool m_stopped = false;
    std::exception_ptr m_failure;
    std::optional<SAX::SAXParseException_t> m_refusal;
};

}  // namespace

void SAXParser_t::Parse(const SAX::InputSource_t& source) {
    if (source.IsNull())
        QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>("The XML input source has no stream.");
    std::optional<SAX::SAXParseException_t> error = Run(m_options, m_content, source).Parse();
    if (!error) return;
    if (m_errors) m_errors->FatalError(*error);
    throw *error;
}

}  // namespace QxMubXml
