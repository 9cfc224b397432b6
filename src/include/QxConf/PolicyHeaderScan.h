#pragma once
// What a policy array needs of a header document, without building the
// header: the data file names in the document's order, and the policy's
// name and container id for the trace of the array. Elements are
// recognized by the PolicyXmlPosition that PolicyXmlHandler reads with,
// and the scan refuses what a read refuses, with the same error at the
// same point of the document: a wrong namespace on "header" (86), an
// attribute name that no header may hold (70, 71), a missing required
// element (73 to 83, in that order).
//
// Use: PolicyXmlParser::Parse with a new scan, then the getters. One scan
// serves one document.

#include <QxConf/PolicyXmlPosition.h>

#include <QxMub/DefaultHandler_t.h>
#include <QxMub/String_t.h>

#include <string>
#include <vector>

namespace QxConf {

class PolicyHeaderScan final : public QxMubXml::SAX::DefaultHandler_t {
public:
    const std::vector<QxMubStr::String_t>& GetDataFiles() const { return m_dataFiles; }
    const QxMubStr::String_t& GetName() const { return m_name; }
    const QxMubStr::String_t& GetContainerId() const { return m_containerId; }

    void EndDocument() override;
    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const QxMubXml::SAX::Attributes_t& attributes) override;
    void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                    const QxMubStr::String_t& qName) override;
    void Characters(const char* chars, std::size_t start, std::size_t length) override;

private:
    void EndOf(PolicyXmlPosition::Element element);

    PolicyXmlPosition m_position;
    // Character data since the last tag.
    std::string m_text;
    QxMubStr::String_t m_attributeName;
    std::vector<QxMubStr::String_t> m_dataFiles;
    QxMubStr::String_t m_name;
    QxMubStr::String_t m_containerId;
};

}  // namespace QxConf
