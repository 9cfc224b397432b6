#include <QxMub/SAXParser_t.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/SAXParseException_t.h>

#include "Raise.h"

#include <expat.h>
#include <openssl/rand.h>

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

// expat draws a new hash salt from the kernel for every document (a
// system call per parse). One salt per process, drawn once from OpenSSL's
// generator, keeps its hash tables just as unpredictable from outside.
// Zero means none: expat then draws its own, as before.
unsigned long ProcessHashSalt() {
    static const unsigned long salt = [] {
        unsigned long value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) != 1) value = 0;
        return value;
    }();
    return salt;
}

using ParserPtr = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// A new expat parser allocates its buffers and hash tables afresh, which
// costs more than parsing a small message. Each thread keeps the parser of
// its last document, reset, for its next one, unless that document was
// large: what a reset parser keeps grows with what it read.
constexpr std::size_t kMaxInputOfKeptParser = 256 * 1024;
thread_local ParserPtr tl_spareParser{nullptr, XML_ParserFree};

ParserPtr TakeParser() {
    if (tl_spareParser) return std::move(tl_spareParser);
    ParserPtr parser(XML_ParserCreateNS(nullptr, kSeparator), XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    return parser;
}

// A nested parse on the same thread took a parser of its own; the first
// one given back is kept, later ones are freed.
void GiveBack(ParserPtr parser, std::size_t inputRead) {
    if (!parser || tl_spareParser || inputRead > kMaxInputOfKeptParser) return;
    if (XML_ParserReset(parser.get(), nullptr) == XML_TRUE) tl_spareParser = std::move(parser);
}

struct Name {
    String_t uri;
    String_t localName;
    String_t qName;
};

Name SplitName(const XML_Char* raw) {
    std::string s(raw);
    std::size_t first = s.find(kSeparator);
    if (first == std::string::npos) return Name{String_t(""), String_t(s), String_t(s)};
    std::size_t second = s.find(kSeparator, first + 1);
    std::string local = s.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    std::string qName = second == std::string::npos ? local : s.substr(second + 1) + ":" + local;
    return Name{String_t(s.substr(0, first)), String_t(local), String_t(qName)};
}

// One parse: the expat parser, the events' state and what stopped it.
class Run final : public SAX::Locator_t {
public:
    Run(const SAXParser_t::Options_t& options, SAX::ContentHandler_i* content, const SAX::InputSource_t& source)
        : m_options(options), m_content(content), m_source(source),
          m_parser(TakeParser()) {
        // A reset parser has no handlers and no settings: all are set here.
        XML_Parser p = m_parser.get();
        XML_SetHashSalt(p, ProcessHashSalt());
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

    ~Run() override { GiveBack(std::move(m_parser), m_inputRead); }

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
            if (!last) m_inputRead += static_cast<std::size_t>(n);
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
        std::string text;
        text.swap(m_text);
        if (m_content) m_content->Characters(text.data(), 0, text.size());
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
            Name name = SplitName(a[0]);
            m_attributes.Add(name.uri, name.localName, name.qName, String_t(a[1], length));
        }
        Name name = SplitName(rawName);
        if (m_content) m_content->StartElement(name.uri, name.localName, name.qName, m_attributes);
    }

    void EndElement(const XML_Char* rawName) {
        FlushText();
        if (m_depth > 0) --m_depth;
        Name name = SplitName(rawName);
        if (m_content) m_content->EndElement(name.uri, name.localName, name.qName);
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
    ParserPtr m_parser;
    std::size_t m_inputRead = 0;
    SAX::Attributes_t m_attributes;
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
