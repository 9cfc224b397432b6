/*
 * Turns the cluster enumerations into display texts, cluster types also into the paths of their
 * daemon programs, and texts back into cluster types. The numeric value of an enumerator serves as
 * the index into a table, so the order of a table must follow its enumeration; a reordering on one
 * side shifts the texts without a compile error. The lookups return references into tables that
 * live as long as the library stays loaded.
 */
#include <QxConfCluster/ClusterTexts.h>

#include <array>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

// Built when the library is loaded, destroyed when it is unloaded.
const std::array<String_t, 8> kClusterTypes = {
    String_t("VERITAS Cluster Server (VCS)"),   String_t("Sun Cluster (SC)"),
    String_t("Parvane (PVS)"),                  String_t("AIX Cluster (HACMP)"),
    String_t("Zeb64 Cluster (ZCR)"),            String_t("Red Hat Advanced Server (RHAS)"),
    String_t("Microsoft Cluster Server (MSCS)"), String_t("Unknown"),
};
const std::array<String_t, 3> kClusterStates = {String_t("Unknown"), String_t("Up"), String_t("Down")};
const std::array<String_t, 3> kNodeStates = {String_t("Unknown"), String_t("Online"), String_t("Offline")};
const std::array<String_t, 3> kRGStates = {String_t("Unknown"), String_t("Online"), String_t("Offline")};
const std::array<String_t, 3> kInstanceStates = {String_t("Unknown"), String_t("Online"), String_t("Offline")};
const std::array<String_t, 8> kDaemonFiles = {
    String_t("/opt/VRTSvcs/bin/had"),          String_t("/usr/cluster/lib/sc/clexecd"),
    String_t("/usr/lbin/prvd"),                String_t("/usr/es/sbin/cluster/clstrmgr"),
    String_t("/usr/sbin/zebd"),                String_t("/sbin/clusvcmgrd"),
    String_t(""),                              String_t(""),
};

// Gives table[value], or table[fallback] when the value lies outside the table: with the 8 cluster
// types, both 9 and -1 give entry 7. The fallback itself is not range-checked, so a caller must
// pass an index below N.
template <std::size_t N>
const String_t& At(const std::array<String_t, N>& table, std::int32_t value, std::size_t fallback) {
    return value >= 0 && static_cast<std::size_t>(value) < N ? table[static_cast<std::size_t>(value)]
                                                             : table[fallback];
}

}  // namespace

const String_t& ClusterTypeText(Cluster::ClusterType type) {
    return At(kClusterTypes, static_cast<std::int32_t>(type), 7);
}

const String_t& ClusterStateText(Cluster::ClusterState state) {
    return At(kClusterStates, static_cast<std::int32_t>(state), 0);
}

const String_t& NodeStateText(ClusterNode::NodeState state) {
    return At(kNodeStates, static_cast<std::int32_t>(state), 0);
}

const String_t& RGStateText(ClusterResourceGroup::RGState state) {
    return At(kRGStates, static_cast<std::int32_t>(state), 0);
}

const String_t& InstanceStateText(std::int32_t state) { return At(kInstanceStates, state, 0); }

// Searches the table that ClusterTypeText reads, so a text from there finds its type again. The
// last entry, Unknown, is left out of the loop: for it, as for an unlisted text, the result is
// false and type keeps its old value.
bool ClusterTypeFromText(const String_t& text, Cluster::ClusterType& type) {
    for (std::size_t i = 0; i + 1 < kClusterTypes.size(); ++i) {
        if (kClusterTypes[i] == text) {
            type = static_cast<Cluster::ClusterType>(i);
            return true;
        }
    }
    return false;
}

const String_t& DaemonFile(Cluster::ClusterType type) { return At(kDaemonFiles, static_cast<std::int32_t>(type), 7); }

}  // namespace QxConfCluster
