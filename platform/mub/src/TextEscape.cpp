/*
 * Replaces control characters by visible escapes, so that the result stays on one line. The
 * backslash is doubled, which keeps an escaped newline apart from a backslash followed by the
 * letter n.
 */
#include <QxMub/TextEscape.h>

namespace QxMubStr {

std::string EscapeControl(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    // High half first: the byte 0x1b becomes \x1b.
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace QxMubStr
