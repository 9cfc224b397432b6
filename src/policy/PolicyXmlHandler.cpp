/*
 * Receives the parse events of a policy header document and works in one of two modes. Reading
 * stores the element texts in a new PolicyHeaderImpl; rewriting also copies the document to a
 * writer, with the values, data files, categories and attributes taken from a source header.
 * InitRead or InitWrite comes first, then the events, then GetPolicyHeader. m_position tells which
 * element is open and how deep, m_text gathers its text, and m_dropDepth, m_writeThrough and
 * m_leaf decide what of the document reaches the writer.
 */
#include <QxConf/PolicyXmlHandler.h>

#include <QxConf/ConfException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/IllegalStateError_t.h>
#include <QxMub/NumToStr.h>

#include <cstring>
#include <string>
#include <string_view>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubStr::String_t;

namespace {

using Element = PolicyXmlHandler::Element;

const String_t kEmpty("");

// The texts of a byte array up to its first NUL: signatures and the
// certificate are stored as bytes and written back as text.
String_t TextOf(const CharArray_t& bytes) {
    // Empty arrays leave early, so memchr is not handed their data pointer. The bytes 'a', 'b', 0,
    // 'c' give "ab"; without a NUL the whole array is the text.
    if (bytes.IsEmpty()) return kEmpty;
    const void* nul = std::memchr(bytes.Data(), 0, bytes.Size());
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.Data())
                                   : bytes.Size();
    return String_t(bytes.Chars(), length);
}

// The value elements whose text is a text field of the header.
struct TextField {
    Element element;
    const char* label;
    String_t (PolicyHeaderImpl::*get)() const;
    void (PolicyHeaderImpl::*set)(const String_t&);
};

// StoreRead, StoreRewrite and RewriteValues all work from this table. A new text field needs its
// row here and also its case in IsValue, which makes a rewrite drop the element's children, and in
// EndOf, which leads to the storing. The order of the rows is the order of the values in
// RewriteValues.
constexpr TextField kTextFields[] = {
    {Element::ContainerId, "policyContainerId", &PolicyHeaderImpl::GetContainerId, &PolicyHeaderImpl::SetContainerId},
    {Element::VersionId, "policy VersionId", &PolicyHeaderImpl::GetVersionId, &PolicyHeaderImpl::SetVersionId},
    {Element::PolicyName, "policy name", &PolicyHeaderImpl::GetName, &PolicyHeaderImpl::SetName},
    {Element::Owner, "policy owner", &PolicyHeaderImpl::GetOwner, &PolicyHeaderImpl::SetOwner},
    {Element::PolicyVersion, "policy version", &PolicyHeaderImpl::GetVersion, &PolicyHeaderImpl::SetVersion},
    {Element::Description, "policy description", &PolicyHeaderImpl::GetDescription,
     &PolicyHeaderImpl::SetDescription},
    {Element::Status, "policy status", &PolicyHeaderImpl::GetStatus, &PolicyHeaderImpl::SetStatus},
    {Element::TypeName, "policy type name", &PolicyHeaderImpl::GetTypeName, &PolicyHeaderImpl::SetTypeName},
    {Element::TypeId, "policy type id", &PolicyHeaderImpl::GetTypeId, &PolicyHeaderImpl::SetTypeId},
    {Element::TypeVersion, "policy type version", &PolicyHeaderImpl::GetTypeVersion,
     &PolicyHeaderImpl::SetTypeVersion},
};

const TextField* FindTextField(Element element) {
    for (const TextField& field : kTextFields)
        if (field.element == element) return &field;
    return nullptr;
}

// Elements that a rewrite writes from the source header: the document's
// own ones are dropped with all they hold.
bool IsReplaced(Element element) {
    // The enclosing data, categories and attributes elements are not listed: their tags stay, and
    // the source's entries are written just before their end tags.
    switch (element) {
        case Element::Category: case Element::Attribute: case Element::AttributeName:
        case Element::AttributeValue: case Element::FileName: case Element::Encoding:
        case Element::Checksum: case Element::Signature:
            return true;
        default:
            return false;
    }
}

// Elements whose text is a value of the header. A rewrite writes the
// source's value as their whole content.
bool IsValue(Element element) {
    switch (element) {
        case Element::ContainerId: case Element::VersionId: case Element::PolicyName: case Element::PolicyVersion:
        case Element::Description: case Element::Status: case Element::Owner: case Element::TypeName:
        case Element::TypeId: case Element::TypeVersion: case Element::Certificate:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void RaiseInvalid(unsigned number) {
    Raise<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(number), 18);
}

}  // namespace

const String_t& PolicyXmlHandler::NamespaceUri() {
    // A local static is built at its first use, so it is ready even for code that runs while other
    // globals are being initialised.
    static const String_t uri("http://www.zt.com/xmlns/conf/2003/04");
    return uri;
}

const String_t& PolicyXmlHandler::NamespacePrefix() {
    static const String_t prefix("http://www.zt.com/xmlns/conf/");
    return prefix;
}

bool PolicyXmlHandler::NameDiffers(const String_t& name, const String_t& tag) { return name.Str() != tag.Str(); }

PolicyXmlHandler::PolicyXmlHandler() = default;
PolicyXmlHandler::~PolicyXmlHandler() = default;

void PolicyXmlHandler::InitRead() { InitRead(0); }

void PolicyXmlHandler::InitRead(std::uint32_t requiredMask) {
    m_mode = ReadMode;
    m_requiredMask = requiredMask;
    Reset();
}

void PolicyXmlHandler::InitWrite(const QxMubXml::XmlWriter_t& writer, PolicyHeaderImpl* source) {
    if (!source) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(87), 18);
    m_mode = RewriteMode;
    m_writer = writer;
    Reset();
    // Must follow Reset, which clears m_source. The source is read while the elements end, so it
    // has to stay unchanged until the document is finished.
    m_source = source;
}

namespace {

// Each value with its length first, so that no two lists of values run
// together into one text.
void AppendValue(std::string& into, std::string_view value, bool null = false) {
    // The values "ab" and "c" become "2:ab1:c", while "a" and "bc" become "1:a2:bc". The mark
    // after the length keeps a null value, "0!", apart from an empty one, "0:".
    into += std::to_string(value.size());
    into.push_back(null ? '!' : ':');
    into += value;
}

void AppendBytes(std::string& into, const CharArray_t& bytes) {
    AppendValue(into, std::string_view(bytes.Chars(), bytes.Size()));
}

}  // namespace

// Puts the values a rewrite takes from the source into one text, so that headers can be compared
// by it: the same text means the same values in the same order.
std::string PolicyXmlHandler::RewriteValues(const PolicyHeaderImpl& source) {
    std::string values;
    for (const TextField& field : kTextFields) {
        const String_t value = (source.*field.get)();
        AppendValue(values, value.Str(), value.IsNull());
    }
    AppendBytes(values, source.GetCertificateText());
    for (int i = 0; i < source.GetDataFileCount(); ++i) {
        AppendValue(values, source.GetDataFile(i).Str());
        AppendValue(values, source.GetDataFileEncoding(i).Str());
        AppendValue(values, source.GetDataFileChecksum(i).Str());
        AppendBytes(values, source.GetSignatureText(i));
    }
    // Separates the lists. Without the bars, the two categories "a" and "b" and the single
    // attribute a=b would both read "1:a1:b"; with them the first gives "1:a1:b|" and the second
    // "|1:a1:b". A bar cannot be taken for a value, since a value starts with a digit.
    values.push_back('|');
    for (int i = 0; i < source.GetCategoryCount(); ++i) AppendValue(values, source.GetCategory(i).Str());
    values.push_back('|');
    for (int i = 0; i < source.GetAttributesCount(); ++i) {
        AppendValue(values, source.GetAttributeName(i).Str());
        AppendValue(values, source.GetAttributeValue(i).Str());
    }
    return values;
}

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyXmlHandler::GetPolicyHeader() {
    // Reset already creates an empty result, so this test does not show that a document was
    // parsed; call it after the parse. Handing the result over sets NotInitialized, and
    // StartDocument then refuses another document until InitRead or InitWrite is called.
    if (!m_result) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(87), 18);
    QxMubRef::RefPtr_t<PolicyHeaderImpl> result = std::move(m_result);
    m_mode = NotInitialized;
    return result;
}

void PolicyXmlHandler::Reset() {
    m_source = nullptr;
    m_result.Reset(new PolicyHeaderImpl());
    m_result->Clear();
    m_position.Clear();
    m_writeThrough = false;
    m_dropDepth = 0;
    m_dropSelf = false;
    m_leaf = false;
    m_wroteDataFiles = false;
    m_wroteCategories = false;
    m_wroteAttributes = false;
    m_text = kEmpty;
    m_attributeName = kEmpty;
    m_attributeValue = kEmpty;
}

// --- Start of the document and of an element -------------------------------

void PolicyXmlHandler::StartDocument() {
    if (m_mode == NotInitialized) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(72), 4);
}

// XML attributes are ignored, so a rewrite does not carry them over; of the namespaces it writes
// the header element's alone.
void PolicyXmlHandler::StartElement(const String_t& uri, const String_t& localName, const String_t& /*qName*/,
                                    const QxMubXml::SAX::Attributes_t& /*attributes*/) {
    // Text gathered so far belongs to the parent and is given up here. In a rewrite, an element
    // with children therefore loses its own text, including old line breaks, which WriteIndent
    // makes anew.
    m_text = kEmpty;
    if (Rewriting()) {
        m_writeThrough = true;
        m_leaf = true;
    }
    const Element element = m_position.Recognize(localName);
    if (element == Element::Header) {
        Trace(GetPolicyTrace(), 25, [&] { return "HeaderTag: '" + QxMubStr::NumToStr(Depth()) + "'"; });
        if (PolicyXmlPosition::CheckNamespace(uri))
            Trace(GetPolicyTrace(), 25, [] { return String_t(" namespace is correct."); });
    } else if (element == Element::Attribute) {
        // Each attribute is made of its own name and value only.
        m_attributeName = kEmpty;
        m_attributeValue = kEmpty;
    }
    m_position.Enter(element);
    if (Rewriting()) WriteStartTag(element, uri, localName);
}

void PolicyXmlHandler::WriteStartTag(Element element, const String_t& uri, const String_t& localName) {
    // m_dropDepth is 0 while nothing is dropped, otherwise the depth of the element where dropping
    // began. Anything that starts below that element is held back whatever its kind, and the depth
    // must not be overwritten by such a nested element.
    if (m_dropDepth != 0) {
        m_writeThrough = false;
        return;
    }
    if (IsReplaced(element)) {
        m_dropDepth = Depth();
        m_dropSelf = true;
        m_writeThrough = false;
        return;
    }
    // The element has been entered already, so Depth() counts it: the root gets no line break, an
    // element at depth 2 gets a new line and two blanks.
    if (Depth() > 1) WriteIndent(Depth());
    m_writer.OpenTag(localName);
    if (element == Element::Header) m_writer.Namespace(uri);
    if (IsValue(element)) {
        // Child elements would leave no place for the value.
        m_dropDepth = Depth();
        m_dropSelf = false;
    }
}

// The parser may deliver one element's text in several pieces, so they are appended.
void PolicyXmlHandler::Characters(const char* chars, std::size_t start, std::size_t length) {
    m_text += String_t(chars + start, length);
}

// --- End of an element ----------------------------------------------------------

void PolicyXmlHandler::EndElement(const String_t& /*uri*/, const String_t& /*localName*/, const String_t& /*qName*/) {
    // Leave comes first: from here on Depth() is that of the parent, which the additions of 1 and
    // 2 in the rewrite code allow for.
    EndOf(m_position.Leave());
    if (Rewriting()) {
        // A category at depth 4 sets m_dropDepth to 4; after its Leave, Depth() is 3 and 3 + 1
        // matches, so dropping ends with it. Elements nested in it end at greater depths and do
        // not match.
        const bool dropEnds = m_dropDepth != 0 && Depth() + 1 == m_dropDepth;
        if (dropEnds && !m_dropSelf) {
            // A value element: its content is the source's value alone.
            m_writeThrough = true;
            m_leaf = true;
        }
        WriteEndTag();
        // Cleared after WriteEndTag, and the leaf flag and text after that, because the end tag
        // still depends on them. With m_leaf false, the parent closes as an element that has
        // children.
        if (dropEnds) m_dropDepth = 0;
    }
    m_leaf = false;
    m_text = kEmpty;
}

void PolicyXmlHandler::EndOf(Element element) {
    switch (element) {
        case Element::Policy:
            EndOfPolicy();
            break;
        case Element::PolicyType:
        case Element::Ids:
            m_position.MarkSeen(element);
            break;
        case Element::Attributes:
            if (Rewriting()) {
                WriteSourceList(Element::Attributes, Depth(), true);
                // Dropped entries have left m_writeThrough false, but the list's own end tag must
                // be written.
                m_writeThrough = true;
            }
            break;
        case Element::Categories:
            if (Rewriting()) {
                WriteSourceList(Element::Categories, Depth(), true);
                m_writeThrough = true;
            }
            break;
        case Element::Data:
            if (Rewriting()) EndOfData();
            break;
        case Element::Certificate:
        case Element::ContainerId: case Element::VersionId: case Element::PolicyName: case Element::Owner:
        case Element::PolicyVersion: case Element::Description: case Element::Status:
        case Element::TypeName: case Element::TypeId: case Element::TypeVersion:
            EndOfValue(element);
            break;
        case Element::Attribute: case Element::AttributeName: case Element::AttributeValue:
        case Element::FileName: case Element::Encoding: case Element::Checksum: case Element::Signature:
        case Element::Category:
            // In a rewrite the document's own entries are ignored; the result gets the source's
            // entries where they are written out.
            if (!Rewriting()) StoreRead(element);
            break;
        case Element::Unknown: case Element::Header: case Element::Files:
            break;
    }
}

void PolicyXmlHandler::EndOfValue(Element element) {
    if (Rewriting()) StoreRewrite(element);
    else StoreRead(element);
    m_position.MarkSeen(element);
}

// Text fields go through the table, the rest through the switch. The setters for encoding,
// checksum and signature take no index, so which data file a value belongs to rests on the order
// of the calls. An attribute's name and value are held back until the attribute element ends and
// are stored as a pair.
void PolicyXmlHandler::StoreRead(Element element) {
    PolicyHeaderImpl& result = *m_result;
    if (const TextField* field = FindTextField(element)) {
        (result.*field->set)(m_text);
        Found(field->label, (result.*field->get)());
        return;
    }
    switch (element) {
        case Element::Certificate:
            result.SetCertificate(CharArray_t(m_text));
            Found("certificate", m_text);
            break;
        case Element::Attribute:
            result.SetAttribute(m_attributeName, m_attributeValue);
            break;
        case Element::AttributeName:
            m_attributeName = m_text;
            Found("attribute name", m_text);
            break;
        case Element::AttributeValue:
            m_attributeValue = m_text;
            Found("attribute value", m_text);
            break;
        case Element::FileName:
            result.SetDataFile(m_text);
            Found("filename", m_text);
            break;
        case Element::Encoding:
            result.SetDataFileEncoding(m_text);
            Found("encoding", m_text);
            break;
        case Element::Checksum:
            result.SetDataFileChecksum(m_text);
            Found("checksum", m_text);
            break;
        case Element::Signature:
            result.AddSignature(CharArray_t(m_text));
            Found("signature", m_text);
            break;
        case Element::Category:
            result.SetCategory(m_text);
            Found("policyCategory", m_text);
            break;
        default:
            break;
    }
}

// The source's value goes into the result and becomes the element's text.
void PolicyXmlHandler::StoreRewrite(Element element) {
    // Putting the value into m_text is what writes it: WriteEndTag outputs that text before the
    // end tag. The result is filled alongside, so it describes the document as written; a value
    // whose element does not occur in the document reaches neither.
    if (element == Element::Certificate) {
        const CharArray_t certificate = m_source->GetCertificateText();
        m_result->SetCertificate(certificate);
        m_text = TextOf(certificate);
        Found("certificate", m_text);
        return;
    }
    if (const TextField* field = FindTextField(element)) {
        const String_t value = (m_source->*field->get)();
        (m_result.Get()->*field->set)(value);
        m_text = value;
        Found(field->label, value);
    }
}

void PolicyXmlHandler::EndOfPolicy() {
    if (Rewriting()) {
        // "policy" is at depth 2; what is added goes below it.
        if (!m_position.Seen(Element::Categories)) WriteSourceList(Element::Categories, Depth() + 1, false);
        if (!m_position.Seen(Element::Attributes)) WriteSourceList(Element::Attributes, Depth() + 1, false);
    }
    m_position.MarkSeen(Element::Policy);
}

void PolicyXmlHandler::EndOfData() {
    // The source's files are written once; a second data element keeps its tags but gets no
    // entries.
    if (!m_wroteDataFiles) {
        m_wroteDataFiles = true;
        const int blanks = Depth() + 2;
        for (int i = 0; i < m_source->GetDataFileCount(); ++i) {
            const CharArray_t signature = m_source->GetSignatureText(i);
            const String_t name = m_source->GetDataFile(i);
            const String_t encoding = m_source->GetDataFileEncoding(i);
            const String_t checksum = m_source->GetDataFileChecksum(i);
            WriteValue(blanks, "file_name", name);
            WriteValue(blanks, "encoding", encoding);
            WriteValue(blanks, "checksum", checksum);
            WriteValue(blanks, "signature", TextOf(signature));
            m_result->SetDataFile(name);
            m_result->SetDataFileEncoding(encoding);
            m_result->SetDataFileChecksum(checksum);
            m_result->AddSignature(signature);
            // A data element that was empty in the document still counts as a leaf. Clearing the
            // flag puts its end tag on a line of its own instead of writing text behind the
            // entries.
            m_leaf = false;
        }
    }
    m_writeThrough = true;
}

void PolicyXmlHandler::Found(const char* label, const String_t& value) const {
    Trace(GetPolicyTrace(), 25, [&] { return String_t("xml handler found ") + label + ": '" + value + "'"; });
}

// --- Rewrite output ------------------------------------------------------------------

void PolicyXmlHandler::WriteEndTag() {
    // A leaf gets its text directly before the end tag. Other elements get a line break and as
    // many blanks as their start tag had: Depth() is the parent's here, hence the 1 added. The
    // root's end tag gets no line break.
    if (!m_writeThrough) return;
    if (m_leaf) m_writer.Data(m_text);
    else if (Depth() > 0) WriteIndent(Depth() + 1);
    m_writer.CloseTag();
}

void PolicyXmlHandler::WriteIndent(int blanks) {
    m_writer.Data(String_t("\n" + std::string(static_cast<std::size_t>(blanks), ' ')));
}

void PolicyXmlHandler::WriteValue(int blanks, const char* tag, const String_t& value) {
    WriteIndent(blanks);
    m_writer.OpenTag(tag);
    m_writer.Data(value);
    m_writer.CloseTag();
}

// Writes the source's categories or attributes at the end of their list
// element (inside) or as a whole new list element; the entries the first
// time only.
void PolicyXmlHandler::WriteSourceList(Element list, int depth, bool inside) {
    // Marked even when the source has no entries, so EndOfPolicy does not add a second list.
    m_position.MarkSeen(list);
    const bool categories = list == Element::Categories;
    if (!inside) {
        WriteIndent(depth + 1);
        m_writer.OpenTag(categories ? "categories" : "attributes");
        m_leaf = false;
    }
    // A reference, so setting it marks the handler's own flag for this kind of list. If the
    // document holds two such lists, the first takes the entries and the second stays without.
    bool& written = categories ? m_wroteCategories : m_wroteAttributes;
    if (!written) {
        written = true;
        if (categories) WriteSourceCategories(depth);
        else WriteSourceAttributes(depth);
    }
    if (!inside) {
        WriteIndent(depth + 1);
        m_writer.CloseTag();
    }
}

void PolicyXmlHandler::WriteSourceCategories(int depth) {
    for (int i = 0; i < m_source->GetCategoryCount(); ++i) {
        const String_t category = m_source->GetCategory(i);
        WriteValue(depth + 2, "category", category);
        m_result->SetCategory(category);
        m_leaf = false;
    }
}

void PolicyXmlHandler::WriteSourceAttributes(int depth) {
    for (int i = 0; i < m_source->GetAttributesCount(); ++i) {
        const String_t name = m_source->GetAttributeName(i);
        const String_t value = m_source->GetAttributeValue(i);
        WriteIndent(depth + 2);
        m_writer.OpenTag("attribute");
        WriteValue(depth + 3, "name", name);
        WriteValue(depth + 3, "value", value);
        WriteIndent(depth + 2);
        m_writer.CloseTag();
        m_result->SetAttribute(name, value);
        // The list, or "policy" around a new one, now has child elements, so its end tag must not
        // be written as that of a leaf.
        m_leaf = false;
    }
}

// --- End of the document ----------------------------------------------------------

void PolicyXmlHandler::EndDocument() {
    m_position.CheckRequired(m_requiredMask);
    if (Rewriting()) {
        // A rewrite must end with as many signatures as data files. This is tested before the
        // writer is closed, so a mismatch raises instead of finishing the document.
        if (m_result->GetDataFileCount() != m_result->GetSignatureCount()) RaiseInvalid(84);
        m_writer.Close();
    }
    if (m_result) {
        Trace(GetPolicyTrace(), 17, [&] {
            return "End parsing xml policy. The policy name is '" + m_result->GetName() + "' and its type is '" +
                   m_result->GetTypeName() + "'.";
        });
    }
}

}  // namespace QxConf
