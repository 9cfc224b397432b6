#pragma once
// A generic element tree of an XML file whose content the cluster
// component interprets itself (application configuration files, the Red
// Hat cluster configuration). It keeps element local names, trimmed
// element text and attributes; no namespaces, comments, processing
// instructions or document type.
//
// XmlDataNode is a value: copying one copies its name, value and
// attributes and shares its children, so a child added through a copy is
// seen through the original. An XmlDataTree is the document node: after a
// load, tree[0] is the file's root element.

#include <QxConfCluster/ClusterCollectionImpl.h>

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConfCluster {

class XmlDataNode;
class XmlHandler;

// The child elements of a node, in document order.
using XmlDataNodes = ClusterCollectionImpl<XmlDataNode, QxConf::ClusterXmlDataTreeException>;

class QX_EXPORT XmlDataNode {
public:
    XmlDataNode();  // name and value "", no children, no attributes
    XmlDataNode(const XmlDataNode& other);
    XmlDataNode& operator=(const XmlDataNode& other);
    ~XmlDataNode();

    QxMubStr::String_t GetName() const { return m_name; }
    QxMubStr::String_t GetValue() const { return m_value; }

    // Takes the array of 2 x count texts: name of pair i at 2i, its value
    // at 2i + 1.
    void SetAttributes(std::unique_ptr<QxMubStr::String_t[]> attributes, int count);
    // The node's own array (null without attributes), valid while the node
    // and its attributes are.
    const QxMubStr::String_t* GetAttributes() const { return m_attributes.get(); }
    int GetNumAttributes() const { return m_attributeCount; }

    int ChildrenCount() const;
    // The child at the index, in the shared collection (the reference is
    // valid until the collection grows); outside 0 .. ChildrenCount()-1
    // QxConf::ClusterNoNodeException.
    XmlDataNode& operator[](int index) const;
    // The first child of that name in any letter case; none:
    // QxConf::ClusterXmlDataTreeException.
    XmlDataNode& operator[](const QxMubStr::String_t& name) const;
    // Appends a copy of the node to the children.
    void AddChildNode(XmlDataNode node);

private:
    friend class XmlHandler;
    void SetName(const QxMubStr::String_t& name) { m_name = name; }
    void SetValue(const QxMubStr::String_t& value) { m_value = value; }

    XmlDataNode* m_parent = nullptr;  // only while a tree is being built
    QxMubStr::String_t m_name;
    QxMubStr::String_t m_value;
    QxMubRef::RefPtr_t<XmlDataNodes> m_children;
    int m_attributeCount = 0;
    std::unique_ptr<QxMubStr::String_t[]> m_attributes;
};

class QX_EXPORT XmlDataTree : public XmlDataNode {
public:
    // Reads the file and appends its root element to the children (a tree
    // is meant to be loaded once). A file that is not well-formed (or has a
    // document type, or elements nested deeper than 256) raises
    // QxConf::ClusterXmlDataTreeException 352; a missing file
    // QxMubIo::FileNotFoundException_t with message 671; any other runtime
    // failure ClusterXmlDataTreeException 354. What was appended before a
    // failure stays.
    void Load(const QxMubIo::File_t& file);
};

}  // namespace QxConfCluster
