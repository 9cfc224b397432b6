/*
 * Turns a configuration group into settings-file text, one section per configuration, and writes
 * it to a stream.
 */
#include <QxMub/ConfigWriter_t.h>

#include "ConfigIni.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/OutputStream_t.h>
#include <QxMub/TextEscape.h>

namespace QxMubCfgFile {

std::string ConfigWriter_t::ToText(const QxMubConfig::ConfigGroup_t& group) {
    std::string out;
    for (int i = 0; i < group.GetConfigCount(); ++i) {
        const QxMubConfig::Configuration_t config = group.GetConfig(i);
        QxMubConfig::Ini::Section section{config.GetNamespace().Str(), {}};
        // The check also accepts "package:namespace", so a group loaded from a file with such
        // sections can be written back.
        if (!QxMubConfig::Ini::IsSectionName(section.name)) {
            QxMubMsg::CreateError_t msg(
                QxMubStr::String_t("The configuration namespace name '%1' cannot be written to a settings file."));
            msg << QxMubStr::EscapeControl(section.name);
            throw QxMubMsg::IllegalArgumentError_t(msg);
        }
        for (int a = 0; a < config.GetAttrCount(); ++a) {
            QxMubStr::String_t name;
            QxMubStr::String_t value;
            config.GetAttr(a, name, value);
            section.attrs.emplace_back(name.Str(), value.Str());
        }
        // Puts a blank line between sections, but none before the first.
        if (!out.empty()) out += '\n';
        QxMubConfig::Ini::AppendSection(out, section);
    }
    return out;
}

void ConfigWriter_t::Write(QxMubIo::OutputStream_t& out, const QxMubConfig::ConfigGroup_t& group) {
    // The text is built whole before the stream is used, so a name refused in ToText leaves no
    // partial output.
    const std::string text = ToText(group);
    out.Write(text.data(), text.size());
}

}  // namespace QxMubCfgFile
