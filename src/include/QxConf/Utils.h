#pragma once
// Console text formatting behind a severity prefix, and the version of this
// library's package installed on a node.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

namespace QxConf {

class QX_EXPORT Utils {
public:
    // The kind of an output line; it chooses the prefix of FormatStdOutput.
    enum MsgType : int { Info = 0, Note = 1, Warning = 2, Error = 3 };

    // The prefix followed by the text, word-wrapped to the width with a
    // hanging indent. Lines break after a blank, "}", "]", ">", "|", "/",
    // a backslash or a line feed; a word longer than the line is cut. Every
    // character of the text reaches the result. A width not greater than the
    // indent wraps nothing (line feeds in the text still start indented
    // lines).
    static QxMubStr::String_t FormatOutput(const QxMubStr::String_t& prefix, const QxMubStr::String_t& text,
                                           int indent, int width);

    // The text behind "INFO:", "NOTE:", "WARNING:" or "ERROR:" by kind (any
    // other kind: indent - 2 blanks and "*"), wrapped by FormatOutput.
    static QxMubStr::String_t FormatStdOutput(const QxMubStr::String_t& text, int indent, int width,
                                              MsgType kind);

    // The version of the "ZtQxConf" package in the node's package inventory,
    // or the empty text when the inventory names none. Failures of the
    // inventory pass to the caller.
    static QxMubStr::String_t GetConfVersion(const QxMubStr::String_t& nodeName);
};

}  // namespace QxConf
