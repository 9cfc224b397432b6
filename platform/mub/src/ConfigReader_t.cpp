#include <QxMub/ConfigReader_t.h>

#include "ConfigFiles.h"

namespace QxMubCfgFile {

void ConfigReader_t::LoadText(const std::string& text, QxMubConfig::ConfigGroup_t& group,
                              const QxMubStr::String_t& source) {
    const QxMubConfig::Ini::Document doc = QxMubConfig::ParseSettings(text, source.Str());
    for (const auto& section : doc.sections) {
        QxMubConfig::Configuration_t config = group.GetConfig(QxMubStr::String_t(section.name));
        for (const auto& [key, value] : section.attrs)
            config.SetAttrValue(QxMubStr::String_t(key), QxMubStr::String_t(value));
    }
}

}  // namespace QxMubCfgFile
