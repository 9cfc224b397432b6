/*
 * Loads an XML file into a tree of nodes: Load opens the file, and the SAX parser drives an
 * XmlHandler that hangs each element below the node open at that moment. Copies of a node share
 * one child list by reference, while each copy has its own attribute array.
 */
#include <QxConfCluster/ClusterXmlDataTree.h>

#include "ClusterXmlHandler.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/InputSource_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/SAXParser_t.h>

#include <algorithm>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

// The files are shallow; the limit keeps a hostile one from nesting the
// tree so deep that taking it apart exhausts the stack.
constexpr std::size_t kMaxDepth = 256;

// The array holds name and value in turn, so a count of 3 means 6 strings. No array or no positive
// count gives a null pointer.
std::unique_ptr<String_t[]> CopyOf(const String_t* attributes, int count) {
    if (!attributes || count <= 0) return nullptr;
    auto copy = std::make_unique<String_t[]>(2 * static_cast<std::size_t>(count));
    std::copy_n(attributes, 2 * static_cast<std::size_t>(count), copy.get());
    return copy;
}

}  // namespace

// The child list exists from the start, so ChildrenCount, the index operators and AddChildNode can
// use it without a null test.
XmlDataNode::XmlDataNode() : m_name(""), m_value(""), m_children(new XmlDataNodes) {}

// The child list is shared: a child added through one copy shows in the other. The parent pointer
// is taken over unchanged, and the children's own parent pointers are not redirected to the copy.
XmlDataNode::XmlDataNode(const XmlDataNode& other)
    : m_parent(other.m_parent),
      m_name(other.m_name),
      m_value(other.m_value),
      m_children(other.m_children),
      m_attributeCount(other.m_attributeCount),
      m_attributes(CopyOf(other.m_attributes.get(), other.m_attributeCount)) {}

XmlDataNode& XmlDataNode::operator=(const XmlDataNode& other) {
    if (this == &other) return *this;
    m_children = other.m_children;  // takes the new reference first
    m_name = other.m_name;
    m_value = other.m_value;
    m_attributes = CopyOf(other.m_attributes.get(), other.m_attributeCount);
    m_attributeCount = other.m_attributeCount;
    m_parent = other.m_parent;
    return *this;
}

XmlDataNode::~XmlDataNode() = default;

void XmlDataNode::SetAttributes(std::unique_ptr<String_t[]> attributes, int count) {
    m_attributes = std::move(attributes);
    // Without an array the count becomes 0 whatever the caller passed, so a positive count goes
    // only with an array that exists.
    m_attributeCount = m_attributes ? std::max(count, 0) : 0;
}

int XmlDataNode::ChildrenCount() const { return m_children->Count(); }

XmlDataNode& XmlDataNode::operator[](int index) const { return m_children->Get(index); }

XmlDataNode& XmlDataNode::operator[](const String_t& name) const { return m_children->Get(name); }

void XmlDataNode::AddChildNode(XmlDataNode node) { m_children->Add(node); }

// Existing children are not cleared first, so loading twice into one tree appends a second root
// element. Nodes added before a failure stay in the tree as well.
void XmlDataTree::Load(const QxMubIo::File_t& file) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("XmlDataTree::Load(File_t const & file)"),
                                 __FILE__, __LINE__);
    const QxMubTrc::TraceObj_t& trc = QxConf::GetClusterTrace();
    const String_t path = file.GetAbsolutePath();
    QxConf::Trace(trc, 25, [&] { return "Parse xml file [" + path + "]"; });
    try {
        XmlHandler handler;
        // Has to come before Parse, because StartDocument raises error 355 when the handler has no
        // tree.
        handler.Load(this);
        QxMubIo::FileInputStream_t in(path);
        QxMubIo::BufferedInputStream_t buffered(in);
        QxMubXml::SAX::InputSource_t source(buffered);
        if (!source.IsNull()) {
            QxMubXml::SAXParser_t parser(QxMubXml::SAXParser_t::Options_t().MaxDepth(kMaxDepth));
            parser.SetContentHandler(&handler);
            parser.Parse(source);
        }
        buffered.Close();
    } catch (const QxMubXml::SAX::SAXParseException_t& e) {
        // This handler stands ahead of the general one below, so that a parse error is reported
        // with its line and column and not just the path.
        QxMubMsg::Message_t msg = QxConf::ErrorMsg(352);
        msg << path << e.GetLineNumber() << e.GetColumnNumber() << e.GetPublicId() << e.GetSystemId();
        QxConf::RaiseWrapped<QxConf::ClusterXmlDataTreeException>(trc, msg, e, 20);
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        // Raised again under its own type, so that a caller can tell an absent file from one that
        // cannot be parsed.
        QxConf::RaiseWrapped<QxMubIo::FileNotFoundException_t>(trc, QxConf::InfoMsg(671) << path, e, 17);
    } catch (const QxMubMsg::RuntimeException_t& e) {
        QxConf::RaiseWrapped<QxConf::ClusterXmlDataTreeException>(trc, QxConf::ErrorMsg(354) << path, e, 20);
    }
}

}  // namespace QxConfCluster
