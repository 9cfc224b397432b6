#pragma once
// A named catalog of numbered messages. Messages carry their own English
// default text; the catalog gives them their name ("conf-101").

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

namespace QxMubMsg {

class QX_EXPORT MessageCatalog_t {
public:
    explicit MessageCatalog_t(const QxMubStr::String_t& name) : m_name(name) {}
    const QxMubStr::String_t& GetName() const { return m_name; }

private:
    QxMubStr::String_t m_name;
};

}  // namespace QxMubMsg
