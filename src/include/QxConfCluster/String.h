#pragma once
// One text of a Strings list; a new one holds "" (empty, not null).

#include <QxMub/String_t.h>

namespace QxConfCluster {

class String {
public:
    String() : m_text("") {}
    explicit String(const QxMubStr::String_t& text) : m_text(text) {}

    const QxMubStr::String_t& GetText() const { return m_text; }

private:
    QxMubStr::String_t m_text;
};

}  // namespace QxConfCluster
