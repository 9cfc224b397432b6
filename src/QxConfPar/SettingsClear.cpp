/*
 * Removes a single attribute or a whole namespace from a package's configuration by way of a
 * ConfigUpdate_t. An object is good for one clearing: m_ready is set by the constructor that takes
 * a target and dropped after a successful Apply, and a call without it raises error 187.
 */
#include "QxConfPar/SettingsClear.h"

#include "QxConfPar/SettingsNames.h"

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/IllegalStateError_t.h>

namespace QxConfPar {

using QxMubStr::String_t;

// Leaves m_ready unset, so either clearing method raises on such an object.
SettingsClear::SettingsClear() = default;

SettingsClear::SettingsClear(const String_t& package, const QxMubArray::CharArray_t& nameSpace)
    : m_ready(true), m_package(package), m_namespace(nameSpace) {}

void SettingsClear::ClearAttr(const QxMubArray::CharArray_t& attribute) {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "ClearAttr", __FILE__, __LINE__);
    if (!m_ready) QxConf::Raise<QxMubMsg::IllegalStateError_t>(QxConf::GetConfigTrace(), QxConf::ErrorMsg(187));
    const String_t name(attribute);
    QxConf::Trace(QxConf::GetConfigTrace(), kTraceDetail, [&] { return "Clearing attribute name: '" + name + "'"; });
    QxMubConfig::ConfigUpdate_t update(m_package);
    update.ClearAttr(m_namespace, name);
    update.Apply();
    // Reached only when Apply did not throw, so a failed clearing can be repeated on the same
    // object.
    m_ready = false;
}

void SettingsClear::ClearNamespace() {
    QxConf::Trace(QxConf::GetConfigTrace(), kTraceDetail, [&] { return "Clearing namespace name: '" + m_namespace + "'"; });
    if (!m_ready) QxConf::Raise<QxMubMsg::IllegalStateError_t>(QxConf::GetConfigTrace(), QxConf::ErrorMsg(187));
    QxMubConfig::ConfigUpdate_t update(m_package);
    update.ClearNamespace(m_namespace);
    update.Apply();
    m_ready = false;
}

}  // namespace QxConfPar
