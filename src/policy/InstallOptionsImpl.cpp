/*
 * Appends attribute pairs to the lists of attributes to add and to remove, after tracing the call
 * and checking the text.
 */
#include <QxConf/InstallOptionsImpl.h>

#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>

namespace QxConf {

using QxMubStr::String_t;

void InstallOptionsImpl::SetAddAttribute(const String_t& name, const String_t& value) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Set 'add attribute'", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] { return "attribute name: '" + name + "'"; });
    // The check comes before the append, so a name it rejects by throwing leaves the list as it
    // was.
    SelectionContainer::CheckAttributeParameter(name);
    m_addAttributes.emplace_back(name, value);
}

void InstallOptionsImpl::SetRemoveAttribute(const String_t& name, const String_t& value) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Set 'remove attribute'", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] { return "attribute name: '" + name + "' value: '" + value + "'"; });
    SelectionContainer::CheckAttributeParameter(name);
    // The value is checked as well, unlike when adding, and again before the list is touched.
    SelectionContainer::CheckAttributeParameter(value);
    m_removeAttributes.emplace_back(name, value);
}

}  // namespace QxConf
