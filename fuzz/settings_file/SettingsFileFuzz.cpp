// Arbitrary bytes as a settings file (a settings policy's data file comes
// from a remote installer). A file that reads is written again and read
// once more: both reads must give the same namespaces, keys and values,
// which checks the writer's quoting too. Any exception other than a syntax
// error, or a difference, is a finding.

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/ConfigReader_t.h>
#include <QxMub/ConfigWriter_t.h>
#include <QxMub/SyntaxException_t.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;
using Sections = std::vector<std::pair<std::string, Attrs>>;

Sections Contents(const QxMubConfig::ConfigGroup_t& group) {
    Sections sections;
    for (int i = 0; i < group.GetConfigCount(); ++i) {
        const QxMubConfig::Configuration_t config = group.GetConfig(i);
        Attrs attrs;
        for (int a = 0; a < config.GetAttrCount(); ++a) {
            QxMubStr::String_t name;
            QxMubStr::String_t value;
            config.GetAttr(a, name, value);
            attrs.emplace_back(name.Str(), value.Str());
        }
        sections.emplace_back(config.GetNamespace().Str(), std::move(attrs));
    }
    return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    QxMubConfig::ConfigGroup_t first;
    try {
        QxMubCfgFile::ConfigReader_t::LoadText(text, first, "fuzz");
    } catch (const QxMubCfgFile::SyntaxException_t&) {
        return 0;
    }
    QxMubConfig::ConfigGroup_t second;
    try {
        QxMubCfgFile::ConfigReader_t::LoadText(QxMubCfgFile::ConfigWriter_t::ToText(first), second, "rewritten");
    } catch (...) {
        std::abort();  // what was read must be writable and read back
    }
    if (Contents(first) != Contents(second)) std::abort();
    return 0;
}
