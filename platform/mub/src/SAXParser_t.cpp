#include <QxMub/SAXParser_t.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/SAXParseException_t.h>

#include "Raise.h"

#include <expat.h>
#include <openssl/rand.h>

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <algorithm>

namespace QxMubXml {

using QxMubStr::String_t;

SAX::XMLReader_t::~XMLReader_t() = default;
SAXParser_t::~SAXParser_t() = default;

namespace {

// Separates namespace URI, local name and prefix in the names expat
// reports. U+0001 cannot occur in an XML 1.0 document, not even as a
// character reference, so no URI can hold it.
constexpr XML_Char kSeparator = '\x01';
constexpr std::size_t kReadSize = 16 * 1024;
constexpr std::size_t kMaxReadSize = 256u << 20;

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

struct Name {
    String_t uri;
    String_t localName;
    String_t qName;
};

// expat reports "uri<sep>local<sep>prefix", "uri<sep>local" or "local".
Name SplitName(std::string_view raw) {
    const std::size_t first = raw.find(kSeparator);
    if (first == std::string_view::npos) {
        const String_t local(raw.data(), raw.size());
        return Name{String_t(""), local, local};
    }
    const std::string_view uri = raw.substr(0, first);
    const std::size_t second = raw.find(kSeparator, first + 1);
    const std::string_view local = raw.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
    Name name{String_t(uri.data(), uri.size()), String_t(local.data(), local.size()), String_t()};
    if (second == std::string_view::npos) {
        name.qName = name.localName;
    } else {
        const std::string_view prefix = raw.substr(second + 1);
        std::string qName;
        qName.reserve(prefix.size() + 1 + local.size());
        qName.append(prefix).append(1, ':').append(local);
        name.qName = String_t(std::move(qName));
    }
    return name;
}

// The names of a document repeat (every end tag, every element of a list):
// each is split into its texts once.
class NameCache {
public:
    const Name& Get(const XML_Char* raw) {
        const std::string_view key(raw);
        const auto found = m_names.find(key);
        if (found != m_names.end()) return found->second;
        if (key.size() > kMaxKeptLength) return m_uncached = SplitName(key);
        if (m_names.size() >= kMaxKept) m_names.clear();  // names given out before are no longer in use
        return m_names.emplace(std::string(key), SplitName(key)).first->second;
    }

private:
    static constexpr std::size_t kMaxKept = 256;
    static constexpr std::size_t kMaxKeptLength = 512;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, Name, Hash, std::equal_to<>> m_names;
    Name m_uncached;
};

using ParserPtr = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// What a parse needs that outlives it: the expat parser and the names.
struct Engine {
    ParserPtr parser{nullptr, XML_ParserFree};
    NameCache names;
    std::vector<char> ahead;  // the next piece read
};
using EnginePtr = std::unique_ptr<Engine>;

// A new expat parser allocates its buffers and hash tables afresh, which
// costs more than parsing a small message. Each thread keeps the engine of
// its last document, with the parser reset, for its next one, unless that
// document was large: what a reset parser keeps grows with what it read.
constexpr std::size_t kMaxInputOfKeptEngine = 256 * 1024;
thread_local EnginePtr tl_spareEngine;

EnginePtr TakeEngine() {
    if (tl_spareEngine) return std::move(tl_spareEngine);
    auto engine = std::make_unique<Engine>();
    engine->parser.reset(XML_ParserCreateNS(nullptr, kSeparator));
    if (!engine->parser) throw std::bad_alloc();
    return engine;
}

// A nested parse on the same thread took an engine of its own; the first
// one given back is kept, later ones are freed.
void GiveBack(EnginePtr engine, std::size_t inputRead) {
    if (!engine || tl_spareEngine || inputRead > kMaxInputOfKeptEngine) return;
    if (XML_ParserReset(engine->parser.get(), nullptr) == XML_TRUE) tl_spareEngine = std::move(engine);
}

// One parse: the expat parser, the events' state and what stopped it.
class Run final : public SAX::Locator_t {
public:
    // Reads source, or document when source is null.
    Run(const SAXParser_t::Options_t& options, SAX::ContentHandler_i* content, const SAX::InputSource_t* source,
        std::string_view document = {})
        : m_options(options), m_content(content), m_source(source),
          m_document(source ? std::nullopt : std::optional<std::string_view>(document)),
          m_engine(TakeEngine()), m_parser(m_engine->parser.get()) {
        // A reset parser has no handlers and no settings: all are set here.
        XML_Parser p = m_parser;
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

    ~Run() override { GiveBack(std::move(m_engine), m_inputRead); }

    // Runs the parse to its end. Answers the refusal or error of the
    // document, if any; rethrows a handler's or the stream's exception.
    std::optional<SAX::SAXParseException_t> Parse() {
        Begin();
        if (auto error = m_document ? ParseWhole(*m_document) : ParsePieces()) return error;
        FlushText();
        if (m_content) m_content->EndDocument();
        return std::nullopt;
    }

    long GetLineNumber() const override { return static_cast<long>(XML_GetCurrentLineNumber(m_parser)); }
    long GetColumnNumber() const override {
        return static_cast<long>(XML_GetCurrentColumnNumber(m_parser)) + 1;
    }
    String_t GetPublicId() const override { return m_source ? m_source->GetPublicId() : String_t(); }
    String_t GetSystemId() const override { return m_source ? m_source->GetSystemId() : String_t(); }

private:
    static Run& Of(void* data) { return *static_cast<Run*>(data); }

    void Begin() {
        if (!m_content) return;
        m_content->SetDocumentLocator(*this);
        m_content->StartDocument();
    }

    // What one call of expat left behind: the refusal or error of the
    // document, or nothing to keep going; a handler's exception is raised.
    std::optional<SAX::SAXParseException_t> Outcome(XML_Status status) {
        if (m_failure) std::rethrow_exception(m_failure);
        if (m_refusal) return m_refusal;
        if (status != XML_STATUS_OK) return Error(XML_ErrorString(XML_GetErrorCode(m_parser)));
        return std::nullopt;
    }

    // expat rescans a token it could not finish from its start on every
    // later call: a document already in memory goes to it in one call, so
    // no token is ever read twice.
    std::optional<SAX::SAXParseException_t> ParseWhole(std::string_view document) {
        constexpr std::size_t kMaxCall = 1u << 30;  // what one int length surely holds
        m_inputRead = document.size();
        do {
            const std::size_t n = std::min(document.size(), kMaxCall);
            document.remove_prefix(n);
            const bool last = document.empty();
            const XML_Status status =
                XML_Parse(m_parser, document.data() - n, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
            if (auto error = Outcome(status)) return error;
        } while (!document.empty());
        return std::nullopt;
    }

    // A stream goes to expat in pieces that double in size, so that the
    // rescans of an unfinished token add up to at most twice its length.
    // expat finishes a piece it is told is the last in one pass, and the
    // last piece is known only when the read after it finds nothing: each
    // piece goes to expat once the next one is read.
    std::optional<SAX::SAXParseException_t> ParsePieces() {
        QxMubIo::InputStream_t& in = *m_source->GetByteStream();
        std::size_t size = kReadSize;
        void* buffer = XML_GetBuffer(m_parser, static_cast<int>(size));
        if (!buffer) throw std::bad_alloc();
        long n = in.Read(buffer, size);
        for (;;) {
            const std::size_t nextSize = std::min(size * 2, kMaxReadSize);
            long next = 0;
            std::exception_ptr readFailure;  // raised after this piece's events, as it came after them
            if (n > 0) {
                if (m_engine->ahead.size() < nextSize) m_engine->ahead.resize(nextSize);
                try {
                    next = in.Read(m_engine->ahead.data(), nextSize);
                } catch (...) {
                    readFailure = std::current_exception();
                }
            }
            const bool last = n <= 0 || (next <= 0 && !readFailure);
            if (n > 0) m_inputRead += static_cast<std::size_t>(n);
            const XML_Status status = XML_ParseBuffer(m_parser, n > 0 ? static_cast<int>(n) : 0, last);
            if (auto error = Outcome(status)) return error;
            if (readFailure) std::rethrow_exception(readFailure);
            if (last) return std::nullopt;
            buffer = XML_GetBuffer(m_parser, static_cast<int>(next));
            if (!buffer) throw std::bad_alloc();
            std::memcpy(buffer, m_engine->ahead.data(), static_cast<std::size_t>(next));
            n = next;
            size = nextSize;
        }
    }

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
        XML_StopParser(m_parser, XML_FALSE);
    }

    bool TooLong(std::size_t size) const {
        return m_options.GetMaxTextSize() != 0 && size > m_options.GetMaxTextSize();
    }

    // Names are raw as expat reports them, namespace URI included.
    bool NameTooLong(const XML_Char* raw) const {
        const std::size_t limit = m_options.GetMaxNameSize();
        return limit != 0 && ::strnlen(raw, limit + 1) > limit;
    }

    void RefuseName() {
        Refuse(String_t("a name longer than ") + QxMubStr::NumToStr(m_options.GetMaxNameSize()) + " bytes");
    }

    void FlushText() {
        if (m_runLength != 0) {
            const std::size_t start = m_runStart, length = m_runLength;
            m_runLength = 0;
            if (m_content) m_content->Characters(m_document->data(), start, length);
            return;
        }
        if (m_text.empty()) return;
        // Emptied whatever the handler does; the buffer is kept for the next run.
        struct Clear {
            std::string& text;
            ~Clear() { text.clear(); }
        } clear{m_text};
        if (m_content) m_content->Characters(m_text.data(), 0, m_text.size());
    }

    void StartElement(const XML_Char* rawName, const XML_Char** attributes) {
        FlushText();
        ++m_depth;
        ++m_elements;
        if (m_options.GetMaxDepth() != 0 && m_depth > m_options.GetMaxDepth())
            return Refuse(String_t("elements nested deeper than ") + QxMubStr::NumToStr(m_options.GetMaxDepth()));
        if (m_options.GetMaxElements() != 0 && m_elements > m_options.GetMaxElements())
            return Refuse(String_t("more than ") + QxMubStr::NumToStr(m_options.GetMaxElements()) + " elements");
        if (NameTooLong(rawName)) return RefuseName();
        m_attributes.Clear();
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (NameTooLong(a[0])) return RefuseName();
            std::size_t length = std::char_traits<char>::length(a[1]);
            if (TooLong(length))
                return Refuse(String_t("an attribute value longer than ") +
                              QxMubStr::NumToStr(m_options.GetMaxTextSize()) + " bytes");
            const Name& name = m_engine->names.Get(a[0]);
            m_attributes.Add(name.uri, name.localName, name.qName, String_t(a[1], length));
        }
        const Name& name = m_engine->names.Get(rawName);
        if (m_content) m_content->StartElement(name.uri, name.localName, name.qName, m_attributes);
    }

    void EndElement(const XML_Char* rawName) {
        FlushText();
        if (m_depth > 0) --m_depth;
        const Name& name = m_engine->names.Get(rawName);
        if (m_content) m_content->EndElement(name.uri, name.localName, name.qName);
    }

    void Characters(const XML_Char* text, int length) {
        const auto size = static_cast<std::size_t>(length);
        if (TooLong(m_text.size() + m_runLength + size))
            return Refuse(String_t("a text longer than ") + QxMubStr::NumToStr(m_options.GetMaxTextSize()) +
                          " bytes");
        if (m_document && m_text.empty()) {
            // A run that stands as it is in the document goes to the handler
            // as a view of it: a megabyte text is not copied.
            if (const std::optional<std::size_t> at = InDocument(text, size)) {
                if (m_runLength == 0) m_runStart = *at;
                if (*at == m_runStart + m_runLength) {
                    m_runLength += size;
                    return;
                }
            }
            m_text.assign(m_document->data() + m_runStart, m_runLength);
            m_runLength = 0;
        }
        m_text.append(text, size);
    }

    // Where in the document the current event's text stands as it is:
    // expat hands data straight from its copy of the input, or a reference
    // or line break that may read the same as the document's bytes.
    std::optional<std::size_t> InDocument(const XML_Char* text, std::size_t size) const {
        const XML_Index index = XML_GetCurrentByteIndex(m_parser);
        if (index < 0 || static_cast<std::size_t>(index) > m_document->size() ||
            size > m_document->size() - static_cast<std::size_t>(index))
            return std::nullopt;
        const auto at = static_cast<std::size_t>(index);
        int offset = 0, bufferSize = 0;
        const char* buffer = XML_GetInputContext(m_parser, &offset, &bufferSize);
        const bool raw = buffer != nullptr && text == buffer + offset;
        if (!raw && std::memcmp(m_document->data() + at, text, size) != 0) return std::nullopt;
        return at;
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
    const SAX::InputSource_t* m_source;
    std::optional<std::string_view> m_document;
    EnginePtr m_engine;
    XML_Parser m_parser;
    std::size_t m_inputRead = 0;
    SAX::Attributes_t m_attributes;
    std::string m_text;
    // The run of text so far when it stands as it is in the document (then
    // m_text is empty): m_runLength bytes from m_runStart.
    std::size_t m_runStart = 0;
    std::size_t m_runLength = 0;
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
    Report(Run(m_options, m_content, &source).Parse());
}

void SAXParser_t::ParseDocument(std::string_view document) {
    Report(Run(m_options, m_content, nullptr, document).Parse());
}

void SAXParser_t::Report(const std::optional<SAX::SAXParseException_t>& error) {
    if (!error) return;
    if (m_errors) m_errors->FatalError(*error);
    throw *error;
}

}  // namespace QxMubXml
