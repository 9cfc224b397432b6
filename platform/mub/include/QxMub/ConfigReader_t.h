#pragma once
// Reads the text form of settings (the form of the files in the
// configuration directory and of the data files of settings policies)
// into a configuration group.
//
//   # a comment line (also ";")
//   [conf.core]
//   ASYNC_CONTROL_NOTIFY = true
//   GREETING = "  quoted: leading blanks, \"quotes\", \n line breaks kept  "
//
// A bare value is the rest of the line after "=", blanks around it
// trimmed, taken literally (backslashes included). Double quotes keep a
// value exactly; inside them \\ \" \n \r \t and \xHH are escapes. Keys may
// be quoted the same way. Section names are plain names, or a package and
// a namespace joined by ":".

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

#include <string>

namespace QxMubIo { class InputStream_t; }

namespace QxMubCfgFile {

class ConfigReader_t {
public:
    // Adds each section to the group's configuration of that name; a value
    // read later replaces one the group already holds, so loading several
    // texts one after the other lets the last one win. Raises
    // SyntaxException_t (naming the source and the first bad line) before
    // the group is touched.
    static void LoadText(const std::string& text, QxMubConfig::ConfigGroup_t& group,
                         const QxMubStr::String_t& source = QxMubStr::String_t("settings data"));
    // The same for the whole rest of a stream (read to its end, not closed);
    // failures of the stream raise QxMubIo::IOException_t.
    static void Load(QxMubIo::InputStream_t& in, QxMubConfig::ConfigGroup_t& group,
                     const QxMubStr::String_t& source = QxMubStr::String_t("settings data"));
};

}  // namespace QxMubCfgFile
