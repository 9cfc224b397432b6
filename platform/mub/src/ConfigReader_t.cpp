/*
 * Parses settings text, given as a string or drained from a stream, and sets its attributes in the
 * caller's group.
 */
#include <QxMub/ConfigReader_t.h>

#include "ConfigFiles.h"

#include <QxMub/InputStream_t.h>

namespace QxMubCfgFile {

void ConfigReader_t::LoadText(const std::string& text, QxMubConfig::ConfigGroup_t& group,
                              const QxMubStr::String_t& source) {
    // Parsing finishes before the group is touched, so text that fails to parse leaves it
    // unchanged.
    const QxMubConfig::Ini::Document doc = QxMubConfig::ParseSettings(text, source.Str());
    for (const auto& section : doc.sections) {
        QxMubConfig::Configuration_t config = group.GetConfig(QxMubStr::String_t(section.name));
        for (const auto& [key, value] : section.attrs)
            config.SetAttrValue(QxMubStr::String_t(key), QxMubStr::String_t(value));
    }
}

void ConfigReader_t::Load(QxMubIo::InputStream_t& in, QxMubConfig::ConfigGroup_t& group,
                          const QxMubStr::String_t& source) {
    std::string text;
    char buf[8192];
    // Collected whole first, because a line may straddle two reads.
    for (long n; (n = in.Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    LoadText(text, group, source);
}

}  // namespace QxMubCfgFile
