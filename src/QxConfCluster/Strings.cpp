/*
 * Appends texts wrapped as String entries and reads them back by index.
 */
#include <QxConfCluster/Strings.h>

namespace QxConfCluster {

int Strings::Add(const QxMubStr::String_t& text) {
    GetImpl()->Add(String(text));
    return Count() - 1;
}

QxMubStr::String_t Strings::operator[](int index) const { return GetImpl()->Get(index).GetText(); }

}  // namespace QxConfCluster
