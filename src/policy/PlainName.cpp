/*
 * Tells plain names from others; a data file name must also, once lower-cased, not end in
 * ConfBase's file suffix.
 */
#include <QxConf/PlainName.h>

#include <QxConf/ConfBase.h>

#include <QxMub/PlainName.h>

namespace QxConf {

using QxMubStr::String_t;

bool PlainName::IsPlain(const String_t& name) { return QxMubStr::IsPlainName(name.Str()); }

bool PlainName::IsDataFileName(const String_t& name) {
    return IsPlain(name) && !name.ToLower().EndsWith(String_t(ConfBase::Get_g_FileSuffix()));
}

}  // namespace QxConf
