/*
 * Builds the "conf" catalog on first use, thread-safe by language rule.
 */
#include <QxConf/Catalog.h>

namespace QxConf {

const QxMubMsg::MessageCatalog_t& Catalog::GetCatalog() {
    static const QxMubMsg::MessageCatalog_t catalog(QxMubStr::String_t("conf"));
    return catalog;
}

}  // namespace QxConf
