#pragma once
// The namespace-aware SAX parser (expat underneath), for documents that
// may come from outside:
// - a document type declaration is refused as a parse error, so no
//   external entity is ever loaded and no entity is ever expanded beyond
//   the five predefined ones and character references;
// - limits on nesting depth, element count and text size (Options_t) keep
//   a hostile document from costing more than the caller allows;
// - each run of text between two tags reaches Characters as one call; in
//   a document parsed by ParseDocument, a run that stands there as it is
//   (no reference, no line break rewritten) is handed as a pointer into
//   the document, valid for as long as the document;
// - the time taken grows with the size of the document only (expat is
//   never made to rescan a long token piece after piece);
// - an exception thrown by a handler stops the parse and leaves Parse as
//   it was thrown (same type, same object).

#include <QxMub/XMLReader_t.h>

#include <QxMub/SAXParseException_t.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace QxMubXml {

class SAXParser_t : public SAX::XMLReader_t {
public:
    // 0 means no limit, the default for each.
    class Options_t {
    public:
        Options_t& MaxDepth(std::size_t depth) { m_maxDepth = depth; return *this; }
        Options_t& MaxElements(std::size_t count) { m_maxElements = count; return *this; }
        // The longest text run or attribute value, in bytes of UTF-8.
        Options_t& MaxTextSize(std::size_t bytes) { m_maxTextSize = bytes; return *this; }
        // The longest element or attribute name, namespace URI included.
        Options_t& MaxNameSize(std::size_t bytes) { m_maxNameSize = bytes; return *this; }

        std::size_t GetMaxDepth() const { return m_maxDepth; }
        std::size_t GetMaxElements() const { return m_maxElements; }
        std::size_t GetMaxTextSize() const { return m_maxTextSize; }
        std::size_t GetMaxNameSize() const { return m_maxNameSize; }

    private:
        std::size_t m_maxDepth = 0;
        std::size_t m_maxElements = 0;
        std::size_t m_maxTextSize = 0;
        std::size_t m_maxNameSize = 0;
    };

    SAXParser_t() = default;
    explicit SAXParser_t(const Options_t& options) : m_options(options) {}
    ~SAXParser_t() override;

    void SetOptions(const Options_t& options) { m_options = options; }
    const Options_t& GetOptions() const { return m_options; }

    void SetContentHandler(SAX::ContentHandler_i* handler) override { m_content = handler; }
    SAX::ContentHandler_i* GetContentHandler() const override { return m_content; }
    void SetErrorHandler(SAX::ErrorHandler_i* handler) override { m_errors = handler; }
    void SetEntityResolver(SAX::EntityResolver_i* resolver) override { m_resolver = resolver; }
    void SetDTDHandler(SAX::DTDHandler_i* handler) override { m_dtd = handler; }

    // A null source is an IllegalArgumentError_t.
    void Parse(const SAX::InputSource_t& source) override;
    // A document already in memory: read in one pass, so that the time
    // taken stays proportional to its size whatever one token holds.
    void ParseDocument(std::string_view document);

private:
    void Report(const std::optional<SAX::SAXParseException_t>& error);

    Options_t m_options;
    SAX::ContentHandler_i* m_content = nullptr;
    SAX::ErrorHandler_i* m_errors = nullptr;
    SAX::EntityResolver_i* m_resolver = nullptr;  // never asked: nothing external is loaded
    SAX::DTDHandler_i* m_dtd = nullptr;            // never called: no document type is accepted
};

}  // namespace QxMubXml
