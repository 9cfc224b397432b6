#pragma once
// Builds an XmlDataTree from the events of the SAX parser.

#include <QxConfCluster/ClusterXmlDataTree.h>

#include <QxMub/DefaultHandler_t.h>

namespace QxConfCluster {

class XmlHandler : public QxMubXml::SAX::DefaultHandler_t {
public:
    XmlHandler() = default;

    // The tree the next parse fills.
    void Load(XmlDataTree* tree) { m_tree = tree; }

    // Without a tree: error 355 as QxMubMsg::IllegalStateError_t.
    void StartDocument() override;
    void EndDocument() override;
    void StartElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                      const QxMubStr::String_t& qName, const QxMubXml::SAX::Attributes_t& attributes) override;
    // A name other than the open element's: error 356.
    void EndElement(const QxMubStr::String_t& uri, const QxMubStr::String_t& localName,
                    const QxMubStr::String_t& qName) override;
    void Characters(const char* chars, std::size_t start, std::size_t length) override;

private:
    XmlDataTree* m_tree = nullptr;
    XmlDataNode* m_current = nullptr;  // the innermost open element
};

}  // namespace QxConfCluster
