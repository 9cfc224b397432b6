/*
 * Passes queries by instance name on to the implementation object; operator[] returns the found
 * instance by value, not by reference.
 */
#include <QxConfCluster/Instances.h>

namespace QxConfCluster {

using QxMubStr::String_t;

Instance Instances::operator[](String_t name) const { return GetImpl()->Lookup(name); }

bool Instances::IsInstanceAmbiguous(String_t name) const { return GetImpl()->IsInstanceAmbiguous(name); }

bool Instances::AreAmbiguousInstancesPresent(String_t& text) const {
    return GetImpl()->AreAmbiguousInstancesPresent(text);
}

}  // namespace QxConfCluster
