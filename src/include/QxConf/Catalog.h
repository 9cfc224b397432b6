#pragma once
// The library's one message catalog, "conf". Every numbered message of the
// library belongs to it; QxConf/Report.h builds messages of it by number.

#include <QxMub/Export.h>
#include <QxMub/MessageCatalog_t.h>

namespace QxConf {

class QX_EXPORT Catalog {
public:
    // Created on the first call, kept until the process ends.
    static const QxMubMsg::MessageCatalog_t& GetCatalog();
};

}  // namespace QxConf
