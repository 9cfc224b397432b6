#pragma once
// The SAX content handler of policy header documents.
//
// Read mode builds a new PolicyHeaderImpl from a document and, at its end,
// checks that the required elements were there (RequiredMask waives some).
// Rewrite mode copies a document element by element into an XML writer,
// with the values, data files, categories and attributes of a source
// header in place of the stored ones: unknown elements and the document's
// order are kept, a missing "categories" or "attributes" element is added
// at the end of "policy". A value element keeps nothing but the source's
// value (child elements inside it are dropped).
//
// Use: InitRead (or InitWrite), PolicyXmlParser::Parse, then GetPolicyHeader
// for a read; for a rewrite the output is complete when Parse returns. One
// thread at a time uses a handler; it serves any number of parses.
//
// The document:
//   header (default namespace NamespaceUri())
//     policy
//       ids: container_id, version_id
//       name, version, description, status, owner
//       files: data: file_name, encoding, checksum, signature (per data file)
//       categories: category*
//       attributes: attribute*: name, value
//     policytype: container_id, version, name
//     certificate
// Elements are matched by local name, parent and depth; any other element is
// unknown: ignored by a read, copied by a rewrite.

#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlPosition.h>

#include <QxMub/DefaultHandler_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>
#include <QxMub/XmlWriter_t.h>

#include <cstdint>
#include <string>

namespace QxConf {

class PolicyXmlHandler : public QxMubXml::SAX::DefaultHandler_t {
public:
    enum HandlerMode : std::int32_t { NotInitialized = 0, ReadMode = 1, RewriteMode = 2 };

    // Bits of RequiredMask: each waives the check of one element.
    enum RequiredBit : std::uint32_t {
        ContainerIdBit = 2,      // 75
        PolicyNameBit = 4,       // 76
        OwnerBit = 8,            // 77
        PolicyVersionBit = 16,   // 78
        DescriptionBit = 32,     // 79
        StatusBit = 64,          // 80
        PolicyTypeBit = 128,     // 81
        TypeNameBit = 256,       // 82
        CertificateBit = 512,    // 83
    };

    // The policy namespace, and the prefix that a document of another
    // version of it shares (accepted with a warning).
    static const QxMubStr::String_t& NamespaceUri();
    static const QxMubStr::String_t& NamespacePrefix();

    // True when the element name differs from the tag (exact comparison).
    static bool NameDiffers(const QxMubStr::String_t& name, const QxMubStr::String_t& tag);

    PolicyXmlHandler();
    ~PolicyXmlHandler() override;
    PolicyXmlHandler(const PolicyXmlHandler&) = delete;
    PolicyXmlHandler& operator=(const PolicyXmlHandler&) = delete;

    // Read mode; every checked element required, or those of the mask waived.
    void InitRead();
    void InitRead(std::uint32_t requiredMask);
    // Rewrite mode into the writer (a copy sharing the caller's stream; bound
    // with encoding UTF-8 and indentation 0) with the values of the source,
    // which the caller keeps alive until the parse returns. RequiredMask
    // stays as it was. A null source: QxMubMsg::IllegalStateError_t (87).
    void InitWrite(const QxMubXml::XmlWriter_t& writer, PolicyHeaderImpl* source);

    // Hands over the header a read built; the handler forgets it and needs
    // a new Init before the next parse. Nothing built:
    // QxMubMsg::IllegalStateError_t (87).
    QxMubRef::RefPtr_t<PolicyHeaderImpl> GetPolicyHeader();

    // Every value of a source that a rewrite writes, in one text: sources
    // with equal texts give one document the same rewrite, so a rewrite
    // made ahead can be known to still hold.
    static std::string RewriteValues(const PolicyHeaderImpl& source);

    HandlerMode GetMode() const { return m_mode; }
    std::uint32_t GetRequiredMask() const { return m_requiredMask; }

    // --- SAX events -------------------------------------------------------------
    // A parse in mode 0: QxMubMsg::IllegalStateError_t (72).
    void StartDocument() override;
    // The required-element checks (73 to 83, 84 in rewrite mode), raised as
    // PolicyHeaderException.
    void EndDocument() override;
    // A wrong namespace on "header": PolicyHeaderException (86).
    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const QxMubXml::SAX::Attributes_t& attributes) override;
    void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                    const QxMubStr::String_t& qName) override;
    void Characters(const char* chars, std::size_t start, std::size_t length) override;

    // What an element is, by name, parent and depth.
    using Element = PolicyXmlPosition::Element;

private:
    void Reset();
    void WriteStartTag(Element element, const QxMubStr::String_t& uri, const QxMubStr::String_t& localName);
    void WriteEndTag();

    void EndOf(Element element);
    void EndOfValue(Element element);
    void StoreRead(Element element);
    void StoreRewrite(Element element);
    void EndOfPolicy();
    void EndOfData();
    void Found(const char* label, const QxMubStr::String_t& value) const;

    void WriteSourceList(Element list, int depth, bool inside);
    void WriteSourceCategories(int depth);
    void WriteSourceAttributes(int depth);
    void WriteValue(int blanks, const char* tag, const QxMubStr::String_t& value);
    void WriteIndent(int blanks);

    int Depth() const { return m_position.Depth(); }
    bool Rewriting() const { return m_mode == RewriteMode; }

    QxMubXml::XmlWriter_t m_writer;
    HandlerMode m_mode = NotInitialized;
    PolicyXmlPosition m_position;
    // Rewrite mode: whether the current element is copied to the output.
    bool m_writeThrough = false;
    // Rewrite mode: the depth of an element whose content is dropped, 0
    // when none: the document's data files, categories and attributes (the
    // element too, the source's are written instead), and the child elements
    // of a value element (its content is the source's value).
    int m_dropDepth = 0;
    bool m_dropSelf = false;
    // Rewrite mode: true from a start tag to the next end tag.
    bool m_leaf = false;
    // Rewrite mode: the source's lists are written once, however many
    // "data", "categories" or "attributes" elements the document has.
    bool m_wroteDataFiles = false;
    bool m_wroteCategories = false;
    bool m_wroteAttributes = false;
    std::uint32_t m_requiredMask = 0;
    // Character data since the last tag.
    QxMubStr::String_t m_text;
    QxMubStr::String_t m_attributeName;
    QxMubStr::String_t m_attributeValue;
    QxMubRef::RefPtr_t<PolicyHeaderImpl> m_result;
    PolicyHeaderImpl* m_source = nullptr;
};

}  // namespace QxConf
