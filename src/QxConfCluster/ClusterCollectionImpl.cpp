/*
 * Supplies the two errors of the cluster collections: a bad index is raised at once, while a
 * missing key only yields a message that the caller has to throw.
 */
#include <QxConfCluster/ClusterCollectionImpl.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster::CollectionErrors {

using QxMubStr::String_t;

void RaiseIndexOutOfRange() {
    QxConf::Raise<QxConf::ClusterNoNodeException>(QxConf::GetClusterTrace(),
                                                  QxMubMsg::CreateError_t(String_t("><Index is out of range.")), 20);
}

QxMubMsg::Message_t NoSuchElement(const String_t& key) {
    QxMubMsg::CreateError_t msg(String_t("><No such element [%1] in the collection."));
    // The key fills the placeholder %1.
    msg << key;
    return QxConf::Traced(QxConf::GetClusterTrace(), msg, 20);
}

}  // namespace QxConfCluster::CollectionErrors
