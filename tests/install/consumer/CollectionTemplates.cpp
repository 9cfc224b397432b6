// Every member of the collection templates the public headers offer,
// instantiated here: each must link against the library's interface.

#include <QxConfCluster/Applications.h>
#include <QxConfCluster/ClusterNodes.h>
#include <QxConfCluster/ClusterResourceGroups.h>
#include <QxConfCluster/ClusterXmlDataTree.h>
#include <QxConfCluster/Instances.h>
#include <QxConfCluster/Strings.h>

namespace QxConfCluster {

template class ClusterCollection<ClusterNodesImpl, ClusterNode>;
template class ClusterCollection<ClusterResourceGroupsImpl, ClusterResourceGroup>;
template class ClusterCollection<ApplicationsImpl, Application>;
template class ClusterCollection<InstancesImpl, Instance>;

template class ClusterCollectionImpl<ClusterNode, QxConf::ClusterNoNodeException>;
template class ClusterCollectionImpl<ClusterResourceGroup, QxConf::ClusterNoGroupException>;
template class ClusterCollectionImpl<Application, QxConf::ClusterApplicationException>;
template class ClusterCollectionImpl<Instance, QxConf::ClusterInstanceException>;
template class ClusterCollectionImpl<XmlDataNode, QxConf::ClusterXmlDataTreeException>;

// Texts have no name to look up: the index accessors only.
template ClusterCollection<StringsImpl, String>::ClusterCollection();
template int ClusterCollection<StringsImpl, String>::Count() const;
template String ClusterCollection<StringsImpl, String>::operator[](int) const;
template int ClusterCollectionImpl<String, QxConf::ClusterNoStringException>::Count() const;
template String& ClusterCollectionImpl<String, QxConf::ClusterNoStringException>::Get(int);
template const String& ClusterCollectionImpl<String, QxConf::ClusterNoStringException>::Get(int) const;

}  // namespace QxConfCluster
