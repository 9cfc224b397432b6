/*
 * Tells whether a codeset name means UTF-8, with or without the hyphen and in any letter case.
 */
#include <QxMub/Codeset_t.h>

namespace QxMubCodeset {

bool Codeset_t::IsUTF8() const {
    QxMubStr::String_t name = m_name.ToLower();
    return name == QxMubStr::String_t("utf-8") || name == QxMubStr::String_t("utf8");
}

}  // namespace QxMubCodeset
