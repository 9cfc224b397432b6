#pragma once
// An absolute address "scheme://host[:port][/path][?query]". Hosts are
// names, IPv4 addresses or bracketed IPv6 addresses; user information
// ("user@") and fragments are refused, so that a host text from outside
// cannot smuggle in another host or path. A malformed address is an
// IllegalArgumentError_t.

#include <QxMub/String_t.h>

namespace QxMubNet {

class URI_t {
public:
    URI_t() = default;  // null
    explicit URI_t(const QxMubStr::String_t& text);

    bool IsNull() const { return m_text.IsNull(); }
    const QxMubStr::String_t& ToString() const { return m_text; }
    const QxMubStr::String_t& GetScheme() const { return m_scheme; }  // lower-cased
    const QxMubStr::String_t& GetHost() const { return m_host; }      // without brackets
    int GetPort() const { return m_port; }                            // -1 when not given
    // The given port, else 80 for "http" and 443 for "https", else -1.
    int GetEffectivePort() const;
    const QxMubStr::String_t& GetPath() const { return m_path; }      // "/" when empty
    const QxMubStr::String_t& GetQuery() const { return m_query; }    // null when none

    friend bool operator==(const URI_t& a, const URI_t& b) { return a.m_text == b.m_text; }

private:
    QxMubStr::String_t m_text;
    QxMubStr::String_t m_scheme;
    QxMubStr::String_t m_host;
    int m_port = -1;
    QxMubStr::String_t m_path;
    QxMubStr::String_t m_query;
};

}  // namespace QxMubNet
