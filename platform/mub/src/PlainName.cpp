/*
 * Accepts names that can stand as one path component, without separators or ASCII control
 * characters.
 */
#include <QxMub/PlainName.h>

#include <algorithm>

namespace QxMubStr {

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, UTF-8 bytes would otherwise be negative and count as below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

}  // namespace QxMubStr
