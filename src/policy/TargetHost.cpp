/*
 * Splits the port and the IPv6 brackets off a target node's text; text that fits none of the known
 * forms comes back unchanged.
 */
#include "TargetHost.h"

#include <cctype>
#include <string>

namespace QxConf::TargetHost {

using QxMubStr::String_t;

namespace {

// False when nothing follows the colon, so "n1:" keeps its colon and is returned whole.
bool AllDigits(const std::string& text, std::size_t from) {
    if (from >= text.size()) return false;
    for (std::size_t i = from; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

String_t NodeName(const String_t& host) {
    if (host.IsNull()) return host;
    const std::string text = host.Str();
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) return host;
        // "[::1]:383" and "[::1]" both give "::1"; anything else behind the bracket leaves the
        // text as it is.
        if (close + 1 == text.size() || (text[close + 1] == ':' && AllDigits(text, close + 2)))
            return String_t(text.substr(1, close - 1));
        return host;
    }
    // More than one colon: an IPv6 address without brackets, no port.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return host;
    // "n1:383" gives "n1", while "n1:abc" stays whole.
    return AllDigits(text, colon + 1) ? String_t(text.substr(0, colon)) : host;
}

bool IsLocalNode(const String_t& host) { return NodeName(host) == String_t("localhost"); }

}  // namespace QxConf::TargetHost
