#pragma once
// Where a SAX handler stands in a policy header document: what each open
// element is, by local name, parent and depth (the document's shape is
// drawn in PolicyXmlHandler.h), which of them the handler is inside, and
// which elements it has seen. The full read and the light scan of a header
// both stand on it, so that they recognize one grammar and refuse the same
// documents.
//
// Use: at a start tag Recognize the element, CheckNamespace when it is
// "header", then Enter it; at an end tag Leave; at the end of the document
// CheckRequired. "categories" and "attributes" count as seen from their
// start tag; any other element only when the handler marks it, once it has
// taken the element's content. Clear before the next document.

#include <QxMub/String_t.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QxConf {

class PolicyXmlPosition {
public:
    enum class Element : std::uint8_t {
        Unknown,
        Header,
        Policy,
        Ids,
        ContainerId,
        VersionId,
        PolicyName,
        PolicyVersion,
        Description,
        Status,
        Owner,
        Files,
        Data,
        FileName,
        Encoding,
        Checksum,
        Signature,
        Categories,
        Category,
        Attributes,
        Attribute,
        AttributeName,
        AttributeValue,
        PolicyType,
        TypeId,
        TypeVersion,
        TypeName,
        Certificate,
    };

    // The namespace of "header": true when it is PolicyXmlHandler's
    // NamespaceUri, false when it only shares NamespacePrefix (warning 85);
    // any other: PolicyHeaderException (86).
    static bool CheckNamespace(const QxMubStr::String_t& uri);

    // What an element starting here is; Unknown for anything the grammar
    // does not place here, and for all outside the first "header".
    Element Recognize(const QxMubStr::String_t& localName) const;
    // Opens the element that Recognize gave.
    void Enter(Element element);
    // Closes the innermost open element and tells what it was (Unknown when
    // none is open).
    Element Leave();

    bool Inside(Element element) const { return (m_inside & Bit(element)) != 0; }
    bool Seen(Element element) const { return (m_seen & Bit(element)) != 0; }
    void MarkSeen(Element element) { m_seen |= Bit(element); }
    int Depth() const { return static_cast<int>(m_open.size()); }

    // The elements every header holds, in this order: "policy" (73), "ids"
    // (74), then those that the bits of PolicyXmlHandler::RequiredBit in
    // waived may excuse (75 to 83). A missing one: PolicyHeaderException.
    void CheckRequired(std::uint32_t waived) const;

    void Clear();

private:
    static constexpr std::uint64_t Bit(Element element) {
        return std::uint64_t{1} << static_cast<unsigned>(element);
    }
    Element RecognizeInPolicy(const std::string& name, int depth) const;
    Element RecognizeOutsidePolicy(const std::string& name, int depth) const;

    // One bit per element kind.
    std::uint64_t m_seen = 0;
    std::uint64_t m_inside = 0;
    // The kinds of the open elements, outermost first; its size is the depth.
    std::vector<Element> m_open;
};

}  // namespace QxConf
