/*
 * Parses an absolute address into scheme, host, port, path and query. The constructor does all the
 * work, left to right, and the first check that fails raises IllegalArgumentError_t, so no
 * half-parsed object exists. GetEffectivePort then works from the stored port and scheme alone.
 */
#include <QxMub/URI_t.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "Raise.h"

#include <cctype>
#include <string>

namespace QxMubNet {

using QxMubStr::String_t;

namespace {

[[noreturn]] void RaiseMalformed(const String_t& text, const char* why) {
    QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>("The address '%1' is not valid: %2.",
                                                           {text, String_t(why)});
}

// Takes unsigned char, as the tests below do, because std::isalnum is undefined for negative char
// values.
bool IsSchemeChar(unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }

bool IsHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

bool IsIpv6Char(unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }

// Path and query: printable ASCII without blanks, quotes, angle brackets
// or the fragment mark; other bytes must come percent-encoded.
bool IsPathChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
           c != '`' && c != '{' && c != '|' && c != '}' && c != '#';
}

}  // namespace

URI_t::URI_t(const String_t& input) {
    const std::string& s = input.Str();
    std::size_t colon = s.find("://");
    if (colon == std::string::npos || colon == 0) RaiseMalformed(input, "no scheme");
    for (std::size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(static_cast<unsigned char>(s[i])) || !std::isalpha(static_cast<unsigned char>(s[0])))
            RaiseMalformed(input, "bad scheme");
    std::size_t hostStart = colon + 3;
    std::size_t authorityEnd = s.find_first_of("/?", hostStart);
    if (authorityEnd == std::string::npos) authorityEnd = s.size();
    std::string authority = s.substr(hostStart, authorityEnd - hostStart);

    std::string host;
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos) RaiseMalformed(input, "unclosed IPv6 address");
        // The host is kept without its brackets: "[::1]:80" gives "::1" and port 80.
        host = authority.substr(1, close - 1);
        for (char c : host)
            if (!IsIpv6Char(static_cast<unsigned char>(c))) RaiseMalformed(input, "bad IPv6 address");
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') RaiseMalformed(input, "text after the IPv6 address");
            port = rest.substr(1);
            if (port.empty()) RaiseMalformed(input, "empty port");
        }
    } else {
        std::size_t portColon = authority.find(':');
        // Without a colon portColon is npos, and substr then takes the whole authority.
        host = authority.substr(0, portColon);
        if (portColon != std::string::npos) {
            port = authority.substr(portColon + 1);
            if (port.empty()) RaiseMalformed(input, "empty port");
        }
        for (char c : host)
            if (!IsHostChar(static_cast<unsigned char>(c))) RaiseMalformed(input, "bad host name");
    }
    if (host.empty()) RaiseMalformed(input, "no host");
    // An empty port here means none was given, as "h:" was refused above; m_port then keeps its
    // initial value.
    if (!port.empty()) {
        // Five digits at most keep value below 100000, so the sum cannot overflow. Leading zeros
        // count: "00080" is 80, "000080" is refused.
        if (port.size() > 5) RaiseMalformed(input, "bad port");
        int value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) RaiseMalformed(input, "bad port");
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) RaiseMalformed(input, "bad port");
        m_port = value;
    }

    std::string rest = s.substr(authorityEnd);
    for (char c : rest)
        if (!IsPathChar(static_cast<unsigned char>(c))) RaiseMalformed(input, "bad character in the path");
    std::size_t question = rest.find('?');
    std::string path = rest.substr(0, question);
    m_path = String_t(path.empty() ? std::string("/") : path);
    if (question != std::string::npos) m_query = String_t(rest.substr(question + 1));

    m_scheme = String_t(s.substr(0, colon)).ToLower();
    m_host = String_t(host);
    m_text = input;
}

// An explicit port wins; a scheme other than http and https without one gives -1, which callers
// must handle.
int URI_t::GetEffectivePort() const {
    if (m_port > 0) return m_port;
    if (m_scheme == String_t("http")) return 80;
    if (m_scheme == String_t("https")) return 443;
    return -1;
}

}  // namespace QxMubNet
