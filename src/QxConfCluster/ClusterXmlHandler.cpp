/*
 * Turns parser events into tree nodes by moving one pointer, m_current: a start tag adds a child
 * and steps down to it, an end tag steps back up through m_parent. Load must have set the tree
 * before the parse starts.
 */
#include "ClusterXmlHandler.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalStateError_t.h>

namespace QxConfCluster {

using QxMubStr::String_t;

void XmlHandler::StartDocument() {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("XmlHandler::StartDocument()"), __FILE__,
                                 __LINE__);
    if (!m_tree) QxConf::Raise<QxMubMsg::IllegalStateError_t>(QxConf::GetClusterTrace(), QxConf::ErrorMsg(355), 20);
    // The tree itself is the parent of the root element, and the root's end tag leads back to it.
    m_current = m_tree;
}

void XmlHandler::EndDocument() {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("XmlHandler::EndDocument()"), __FILE__,
                                 __LINE__);
}

void XmlHandler::StartElement(const String_t& /*uri*/, const String_t& localName, const String_t& /*qName*/,
                              const QxMubXml::SAX::Attributes_t& attributes) {
    XmlDataNode node;
    node.SetName(localName);
    node.SetValue(String_t(""));
    const std::size_t count = attributes.GetLength();
    if (count > 0) {
        // Names take the even slots and values the odd ones: attribute 1 is in slots 2 and 3.
        auto pairs = std::make_unique<String_t[]>(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            pairs[2 * i] = attributes.GetLocalName(i);
            pairs[2 * i + 1] = attributes.GetValue(i);
        }
        node.SetAttributes(std::move(pairs), static_cast<int>(count));
    }
    // The parent must be set before the add, because AddChildNode takes the node by value. The
    // step down then looks up the stored last child, not this local one.
    node.m_parent = m_current;
    m_current->AddChildNode(node);
    m_current = &(*m_current)[m_current->ChildrenCount() - 1];
}

void XmlHandler::EndElement(const String_t& /*uri*/, const String_t& localName, const String_t& /*qName*/) {
    if (localName != m_current->GetName())
        QxConf::Raise<QxConf::ClusterXmlDataTreeException>(QxConf::GetClusterTrace(), QxConf::ErrorMsg(356), 20);
    m_current = m_current->m_parent;
}

void XmlHandler::Characters(const char* chars, std::size_t start, std::size_t length) {
    // A SAX parser may deliver one text in several pieces, so each is appended. Indentation
    // between child elements trims away to nothing.
    String_t value = m_current->GetValue() + String_t(chars + start, length);
    m_current->SetValue(value.Trim());
}

}  // namespace QxConfCluster
