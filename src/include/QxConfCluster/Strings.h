#pragma once
// A growing list of texts (commands, agents, policy names of an
// application). Copies share the list: a text added through one is seen
// through all.

#include <QxConfCluster/ClusterCollection.h>
#include <QxConfCluster/StringsImpl.h>

#include <QxMub/Export.h>

namespace QxConfCluster {

class QX_EXPORT Strings : public ClusterCollection<StringsImpl, String> {
public:
    // Appends a copy of the text; answers its index (the new count - 1).
    int Add(const QxMubStr::String_t& text);
    // A copy of the text at the index; outside 0 .. Count()-1
    // QxConf::ClusterNoNodeException.
    QxMubStr::String_t operator[](int index) const;
};

}  // namespace QxConfCluster
