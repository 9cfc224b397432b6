#include <QxConf/PlainName.h>

#include <QxConf/ConfBase.h>

namespace QxConf {

using QxMubStr::String_t;

bool PlainName::IsPlain(const String_t& name) {
    const std::string& text = name.Str();
    if (text.empty() || text == "." || text == "..") return false;
    for (unsigned char c : text) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool PlainName::IsDataFileName(const String_t& name) {
    return IsPlain(name) && !name.ToLower().EndsWith(String_t(ConfBase::Get_g_FileSuffix()));
}

}  // namespace QxConf
