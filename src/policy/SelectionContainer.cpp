#include <QxConf/SelectionContainer.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/IllegalArgumentError_t.h>

namespace QxConf {

using QxMubStr::String_t;

// --- Text utilities ------------------------------------------------------------

void SelectionContainer::CheckAttributeParameter(const String_t& text) {
    String_t trimmed(text);
    trimmed.Trim();
    if (text.IsNull() || trimmed.IsEmpty())
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(70), 12);
    if (text.Find('=') != String_t::npos)
        Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(71) << text << "=", 12);
}

void SelectionContainer::SplitAttribute(const String_t& text, String_t& name, String_t& value) {
    const std::size_t eq = text.Find('=');
    if (eq == String_t::npos) {
        name = text;
        value = String_t::Null();
    } else {
        name = text.Mid(0, eq);
        value = text.Mid(eq + 1);
    }
    Trace(GetPolicyTrace(), 9, [&] {
        return "get attribute name: '" + name + "' and value: '" + value + "'.";
    });
}

std::vector<String_t> SelectionContainer::GetVectorFromString(const String_t& text) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Starting GetVectorFromString", __FILE__, __LINE__);
    std::vector<String_t> words;
    String_t rest(text);
    rest.Trim();
    while (!rest.IsEmpty()) {
        const std::size_t blank = rest.Find(' ');
        const String_t word = blank == String_t::npos ? rest : rest.Mid(0, blank);
        words.push_back(word);
        Trace(GetPolicyTrace(), 25, [&] { return "found string : '" + word + "'"; });
        if (blank == String_t::npos) break;
        rest = rest.Mid(blank);
        rest.Trim();
    }
    return words;
}

}  // namespace QxConf
