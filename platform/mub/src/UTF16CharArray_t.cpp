/*
 * Converts between UTF-8 text and the UTF-16 units held in m_units; a null pointer counts as empty
 * text.
 */
#include <QxMub/UTF16CharArray_t.h>

#include <QxMub/String_t.h>

#include "Utf.h"

namespace QxMubArray {

UTF16CharArray_t::UTF16CharArray_t(const char* utf8) : m_units(QxMubUtf::ToUtf16(utf8 ? utf8 : "")) {}

UTF16CharArray_t::UTF16CharArray_t(const QxMubStr::String_t& text) : m_units(text.ToUTF16()) {}

QxMubStr::String_t UTF16CharArray_t::ToString() const { return QxMubStr::String_t::FromUTF16(m_units); }

}  // namespace QxMubArray
