/*
 * Writes a configuration group as a flat run of SOAP child elements and rebuilds the group from
 * such a run. On reading, m_state tells which element is open: StartElement picks the state from
 * the child's name, and EndElement uses the collected text and falls back to kInside. As the
 * children are not nested, their order carries the meaning: an attribute belongs to the last
 * namespace before it, a value to the last name.
 */
#include <QxConfPar/ConfigGroupSoapArg.h>

#include <QxConf/SoapArgLimits.h>

#include <QxTlk/SOAPArgString.h>

#include <QxMub/XmlWriter_t.h>


namespace QxConfPar {

using QxMubStr::String_t;
using QxTlkSoap::SOAPArgString;

namespace {

const String_t kNamespaceName("ns");
const String_t kAttributeNameName("attrname");
const String_t kAttributeValueName("attrvalue");

void WriteChild(QxMubXml::XmlWriter_t& writer, const String_t& name, const String_t& text) {
    writer.OpenTag(name);
    writer.Data(text);
    writer.CloseTag();
}

}  // namespace

ConfigGroupSoapArg::ConfigGroupSoapArg(const String_t& name) : SOAPArg(name) {}

ConfigGroupSoapArg::~ConfigGroupSoapArg() = default;

// A namespace "a" with x=1 and y=2 is written as ns a, attrname x, attrvalue 1, attrname y,
// attrvalue 2.
void ConfigGroupSoapArg::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    for (int i = 0; i < m_group.GetConfigCount(); ++i) {
        const QxMubConfig::Configuration_t config = m_group.GetConfig(i);
        WriteChild(writer, kNamespaceName, config.GetNamespace());
        for (int a = 0; a < config.GetAttrCount(); ++a) {
            String_t name;
            String_t value;
            config.GetAttr(a, name, value);
            WriteChild(writer, kAttributeNameName, name);
            WriteChild(writer, kAttributeValueName, value);
        }
    }
}

QxTlkSoap::SOAPElement* ConfigGroupSoapArg::StartElement(const String_t& prefix, const String_t& name,
                                                         const String_t& nsUri) {
    if (m_state == kOutside) {
        if (name != GetName()) return nullptr;
        SOAPArg::StartElement(prefix, name, nsUri);
        m_ownPrefix = prefix;
        m_ownNsUri = nsUri;
        m_state = kInside;
        return this;
    }
    State child;
    if (name == kNamespaceName) {
        child = kNamespace;
    } else if (name == kAttributeNameName) {
        child = kAttributeName;
    } else if (name == kAttributeValueName) {
        child = kAttributeValue;
    } else {
        return nullptr;
    }
    // Restarts the base's collection, so that only the child's text counts.
    SOAPArg::EndElement(m_ownPrefix, GetName(), m_ownNsUri);
    SOAPArg::StartElement(m_ownPrefix, GetName(), m_ownNsUri);
    m_state = child;
    return this;
}

void ConfigGroupSoapArg::EndElement(const String_t& prefix, const String_t& name, const String_t& nsUri) {
    switch (m_state) {
    case kOutside:
    case kInside:
        SOAPArg::EndElement(prefix, name, nsUri);
        m_state = kOutside;
        return;
    case kNamespace:
        // The count is checked before the group grows. Namespaces and values share m_entries,
        // names are not counted, so a namespace with two attributes counts as 3.
        QxConf::CheckSoapArgEntries(GetName(), ++m_entries, QxConf::kMaxSoapArgEntries);
        m_current = m_group.GetConfig(String_t(SOAPArgString::UnicodeToString(GetCharacters())));
        break;
    case kAttributeName: m_pendingName = SOAPArgString::UnicodeToString(GetCharacters()); break;
    case kAttributeValue:
        QxConf::CheckSoapArgEntries(GetName(), ++m_entries, QxConf::kMaxSoapArgEntries);
        m_current.SetAttrValue(String_t(m_pendingName), String_t(SOAPArgString::UnicodeToString(GetCharacters())));
        // The name serves one value; clearing it keeps a later value without a name of its own
        // from overwriting this attribute.
        m_pendingName = QxMubArray::CharArray_t("");
        break;
    }
    m_state = kInside;
}

}  // namespace QxConfPar
