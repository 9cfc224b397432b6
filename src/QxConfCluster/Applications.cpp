#include <QxConfCluster/Applications.h>

namespace QxConfCluster {

using QxMubStr::String_t;

bool Applications::IsInstanceAmbiguous(const String_t& name) const { return GetImpl()->IsInstanceAmbiguous(name); }

bool Applications::AreAmbiguousInstancesPresent(String_t& text) const {
    return GetImpl()->AreAmbiguousInstancesPresent(text);
}

}  // namespace QxConfCluster
