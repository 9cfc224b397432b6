/*
 * Finds the cluster product of this machine and creates the ClusterImpl that answers the queries
 * of a Cluster. The constructor runs CreateClusterImpl, which reads CLUSTER_TYPE, lets the Windows
 * or the Unix rule choose a product and calls the creator registered for it in ClusterAdapters.
 * The query methods just forward to the result. Each default construction detects again, and it
 * throws when no product or creator is found.
 */
#include <QxConfCluster/Cluster.h>

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterImpl.h>
#include <QxConfCluster/ClusterTexts.h>

#include "ClusterConfig.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxWin/AutoWin32RegKeyHandle_t.h>
#include <QxWin/Registry.h>

#include <optional>

namespace QxConfCluster {

using QxMubStr::String_t;
using Type = Cluster::ClusterType;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

// The product of a Windows node: VCS when its registry key opens, else MSCS.
Type DetectOnWindows() {
    QxMubPtr::AutoWin32RegKeyHandle_t key;
    const char* vcsKey = "SOFTWARE\\VERITAS\\VCS\\Base";
    if (QxWin::RegOpenKeyExA(QxWin::HKEY_LOCAL_MACHINE, vcsKey, 0, QxWin::KEY_QUERY_VALUE, key.Receive()) ==
        QxWin::ERROR_SUCCESS) {
        QxConf::Trace(Trc(), 25, [&] { return String_t("VCS is installed on Windows: ") + String_t(vcsKey); });
        return Type::VCS;
    }
    QxConf::Trace(Trc(), 25, [] { return "VCS is NOT installed on Windows."; });
    return Type::MSCS;
}

// A configured product that contradicts the registry is never forced.
std::optional<Type> ChooseOnWindows(const String_t& configured) {
    // The registry is probed even when a type is configured, because the configured value is only
    // compared with the result.
    const Type detected = DetectOnWindows();
    if (configured == ClusterTypeText(Type::MSCS) || configured == ClusterTypeText(Type::VCS)) {
        // VCS configured on a node without the registry key gives no product, and
        // CreateClusterImpl then raises. Any other text, an empty one included, leaves the
        // detected type in force.
        if (configured != ClusterTypeText(detected)) return std::nullopt;
    }
    return detected;
}

std::optional<Type> ChooseOnUnix(const String_t& configured) {
    Type type = Type::Unknown;
    if (ClusterTypeFromText(configured, type)) {
        QxConf::Trace(Trc(), 25, [&] { return "Cluster type configured: '" + configured + "'."; });
        return type;
    }
    // The types are tried in enum order from 0 up to Unknown, so with the daemons of two products
    // on disk the lower value wins. A type with an empty daemon path is skipped.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(Type::Unknown); ++i) {
        const String_t& daemon = DaemonFile(static_cast<Type>(i));
        if (!daemon.IsEmpty() && ClusterFiles::Exists(daemon)) {
            QxConf::Trace(Trc(), 25, [&] { return "Found the cluster daemon '" + daemon + "'."; });
            return static_cast<Type>(i);
        }
    }
    QxConf::Trace(Trc(), 25, [] { return "No cluster daemon found."; });
    return std::nullopt;
}

}  // namespace

ClusterImpl* Cluster::CreateClusterImpl() {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("Cluster::CreateClusterImpl()"),
                                 __FILE__, __LINE__);
    const String_t configured = ClusterConfig::Value("CLUSTER_TYPE");
    const std::optional<Type> product = ClusterAdapters::GetRule() == ClusterAdapters::Rule::Windows
                                            ? ChooseOnWindows(configured)
                                            : ChooseOnUnix(configured);
    ClusterImpl* impl = nullptr;
    if (product) {
        // A product can be chosen without an adapter being registered for it; impl then stays null
        // and the error is the same as for no cluster at all.
        if (ClusterAdapters::Creator create = ClusterAdapters::GetCreator(*product)) impl = create();
    }
    if (!impl) {
        QxConf::Raise<QxConf::ClusterException>(Trc(), QxConf::InfoMsg(211), 17);
    }
    QxConf::Trace(Trc(), 17, [] { return "Cluster environment detected."; });
    return impl;
}

Cluster::Cluster() : m_impl(CreateClusterImpl()) {}

Cluster::Cluster(const Cluster& other) = default;

Cluster& Cluster::operator=(const Cluster& other) = default;

Cluster::~Cluster() = default;

Cluster::ClusterType Cluster::GetType() const { return m_impl->GetType(); }

String_t Cluster::GetName() const { return m_impl->GetName(); }

Cluster::ClusterState Cluster::GetState() const { return m_impl->GetState(); }

ClusterNodes Cluster::GetNodes() const { return m_impl->GetNodes(); }

ClusterResourceGroups Cluster::GetGroups() const { return m_impl->GetGroups(); }

ClusterNodes Cluster::GetGroupNodes(String_t groupName) const { return m_impl->GetGroupNodes(groupName); }

String_t Cluster::GetVirtualIP(String_t groupName) const { return m_impl->GetVirtualIP(groupName); }

}  // namespace QxConfCluster
