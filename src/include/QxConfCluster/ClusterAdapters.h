#pragma once
// The table from which the cluster factory creates adapters: one creator
// per product. Each adapter adds its own creator from its source file:
//
//   namespace { const ClusterAdapters::Registrar kAdd(Cluster::ClusterType::SC,
//                                                      [] { return static_cast<ClusterImpl*>(new ClusterSc); }); }
//
// A product without a creator is never chosen: the factory reports that no
// cluster is detected (211).
//
// The rule by which the factory chooses (see Cluster::Cluster):
//  - Windows: the VERITAS registry key decides between VCS and MSCS, and
//    "CLUSTER_TYPE" only confirms or vetoes that choice;
//  - Unix: "CLUSTER_TYPE" when it names a product, else the first product
//    whose daemon file (ClusterTexts.h) exists below the ClusterFiles root.
// The default is the rule of the system the library runs on; both can be
// chosen anywhere, so both are tested everywhere.

#include <QxConfCluster/Cluster.h>

#include <functional>

namespace QxConfCluster {

class ClusterImpl;

class ClusterAdapters {
public:
    ClusterAdapters() = delete;

    // A new adapter without reference; its constructor may throw.
    using Creator = std::function<ClusterImpl*()>;
    enum class Rule { Windows, Unix };

    // Installs (an empty creator: removes) the product's creator; answers
    // the one it replaces.
    static Creator SetCreator(Cluster::ClusterType type, Creator creator);
    static Creator GetCreator(Cluster::ClusterType type);

    static Rule GetRule();
    // Answers the rule it replaces.
    static Rule SetRule(Rule rule);

    struct Registrar {
        Registrar(Cluster::ClusterType type, Creator creator) { SetCreator(type, std::move(creator)); }
    };
};

}  // namespace QxConfCluster
