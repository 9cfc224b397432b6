/*
 * Copies the wide units one by one, so a null pointer or a limit of zero gives an empty text.
 */
#include "ClusterMscsText.h"

namespace QxConfCluster::MscsText {

QxMubStr::String_t FromWide(const QxWin::WCHAR* text, std::size_t maxChars) {
    std::u16string chars;
    for (std::size_t i = 0; text && i < maxChars && text[i] != 0; ++i) {
        chars.push_back(static_cast<char16_t>(text[i]));
    }
    return QxMubStr::String_t::FromUTF16(chars);
}

}  // namespace QxConfCluster::MscsText
