#pragma once
// Writes a configuration group in the text form ConfigReader_t reads: a
// section per configuration, in group order, its attributes in their
// order; whatever the values hold reads back the same.

#include <QxMub/ConfigGroup_t.h>

#include <string>

namespace QxMubIo { class OutputStream_t; }

namespace QxMubCfgFile {

class ConfigWriter_t {
public:
    // Raises QxMubMsg::IllegalArgumentError_t for a configuration whose
    // namespace is not a section name the reader would take.
    static std::string ToText(const QxMubConfig::ConfigGroup_t& group);
    // Writes the text to the stream (neither flushed nor closed); failures
    // of the stream raise QxMubIo::IOException_t.
    static void Write(QxMubIo::OutputStream_t& out, const QxMubConfig::ConfigGroup_t& group);
};

}  // namespace QxMubCfgFile
