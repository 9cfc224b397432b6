#include "PlainName.h"

#include <QxConf/Catalog.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/TextEscape.h>

namespace QxConf {

using QxMubStr::String_t;

bool IsPlainName(const String_t& name) {
    const std::string& s = name.Str();
    if (s.empty() || s == "." || s == "..") return false;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

void CheckPlainName(const String_t& name, const char* what) {
    if (IsPlainName(name)) return;
    QxMubMsg::Message_t message = QxMubMsg::CreateError_t(
        Catalog::GetCatalog(), 0, String_t("The %1 '%2' is not a plain name; it cannot name a directory."));
    message << what << QxMubStr::EscapeControl(name.IsNull() ? String_t("") : name);
    Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), message, 12);
}

}  // namespace QxConf
