/*
 * Opens a package's configuration group through ConfigBase_t, guarded by a flag that lets one
 * successful read through. Read checks the flag first, turns a null package into "", and clears
 * the flag last.
 */
#include "QxConfPar/SettingsReader.h"

#include "QxConfPar/SettingsNames.h"

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/ConfigBase_t.h>
#include <QxMub/IllegalStateError_t.h>

namespace QxConfPar {

using QxMubStr::String_t;

SettingsReader::SettingsReader() : m_package("") {}

SettingsReader::SettingsReader(const String_t& package) : m_package(package) {}

QxMubConfig::ConfigGroup_t SettingsReader::Read() {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "Read settings", __FILE__, __LINE__);
    if (!m_ready) QxConf::Raise<QxMubMsg::IllegalStateError_t>(QxConf::GetConfigTrace(), QxConf::ErrorMsg(181));
    if (m_package.IsNull()) m_package = "";
    QxConf::Trace(QxConf::GetConfigTrace(), kTraceDetail, [] { return String_t("Open config database."); });
    QxMubConfig::ConfigGroup_t group = QxMubConfig::ConfigBase_t::Open(m_package);
    QxConf::Trace(QxConf::GetConfigTrace(), kTraceDetail, [] { return String_t("Open config database done."); });
    // Cleared only after Open has returned: an exception from it skips this line, so the caller
    // may try again.
    m_ready = false;
    return group;
}

}  // namespace QxConfPar
