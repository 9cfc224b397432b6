#pragma once
// The adapter for Microsoft Cluster Server. It runs no command: it asks the
// cluster service through the Windows cluster interface, whose libraries
// "clusapi.dll" and "resutils.dll" it loads when it is built, resolving
// the 23 functions it needs by name. Every query opens a cluster handle of
// its own and closes it at its end. Failures are QxConf::ClusterException
// with the Windows error code as argument, traced at error level; nothing
// goes to the application log.
//
// A failed open or release of a cluster handle frees both libraries (after
// the outermost query in progress has closed what it holds); the next
// query loads them again.

#include <QxConfCluster/ClusterImpl.h>

#include <QxWin/ClusApi.h>
#include <QxWin/Kernel.h>

namespace QxConfCluster {

class ClusterMscsBuffer;

class ClusterMscs : public ClusterImpl {
public:
    // Raises 293/296 (a library missing), 304/305 (a function missing),
    // 300 (no cluster), 274/275 (no cluster name); no library stays loaded.
    ClusterMscs();

    // Up when a cluster handle can be opened, else Down; never Unknown.
    Cluster::ClusterState GetState() override;
    // Every node in enumeration order, lower-cased name, id and state.
    ClusterNodes GetNodes() override;
    // Every group in enumeration order, id its index; the active node is
    // looked up only for a group that is online.
    ClusterResourceGroups GetGroups() override;
    // The nodes that may host every resource of the group.
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) override;
    // The "Address" of the group's last resource of type "IP Address", or "".
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t groupName) override;

protected:
    ~ClusterMscs() override;

private:
    // The resolved functions, in the order they are held.
    struct Api {
        QxWin::PFN_OpenCluster OpenCluster;
        QxWin::PFN_GetClusterInformation GetClusterInformation;
        QxWin::PFN_CloseCluster CloseCluster;
        QxWin::PFN_ClusterOpenEnum ClusterOpenEnum;
        QxWin::PFN_ClusterEnum ClusterEnum;
        QxWin::PFN_ClusterCloseEnum ClusterCloseEnum;
        QxWin::PFN_OpenClusterNode OpenClusterNode;
        QxWin::PFN_GetClusterNodeId GetClusterNodeId;
        QxWin::PFN_GetClusterNodeState GetClusterNodeState;
        QxWin::PFN_CloseClusterNode CloseClusterNode;
        QxWin::PFN_OpenClusterGroup OpenClusterGroup;
        QxWin::PFN_GetClusterGroupState GetClusterGroupState;
        QxWin::PFN_ClusterGroupOpenEnum ClusterGroupOpenEnum;
        QxWin::PFN_ClusterGroupEnum ClusterGroupEnum;
        QxWin::PFN_ClusterGroupCloseEnum ClusterGroupCloseEnum;
        QxWin::PFN_CloseClusterGroup CloseClusterGroup;
        QxWin::PFN_OpenClusterResource OpenClusterResource;
        QxWin::PFN_ClusterResourceControl ClusterResourceControl;
        QxWin::PFN_ResUtilFindSzProperty ResUtilFindSzProperty;
        QxWin::PFN_CloseClusterResource CloseClusterResource;
        QxWin::PFN_ClusterResourceOpenEnum ClusterResourceOpenEnum;
        QxWin::PFN_ClusterResourceEnum ClusterResourceEnum;
        QxWin::PFN_ClusterResourceCloseEnum ClusterResourceCloseEnum;
    };

    class Query;
    class ClusterHandle;

    // Both libraries and all functions; a failure leaves none loaded.
    void LoadAll();
    void LoadClusAPI();
    void ResolveFunctions();
    void UNLoadClusAPI() noexcept;
    void Reset() noexcept;
    // Frees the libraries now, or when the outermost query ends.
    void UnloadAfterFailure() noexcept;

    QxWin::FARPROC GetClusterFunctionAddres(const char* name);
    QxWin::FARPROC GetResUtilsFunctionAddress(const char* name);

    QxWin::HCLUSTER GetClusterHandle(bool unloadDLL);
    void ReleaseClusterHandle(QxWin::HCLUSTER hCluster, bool unloadDLL);

    ClusterNode GetNodeByName(QxWin::HCLUSTER hCluster, const QxWin::WCHAR* name);
    QxMubStr::String_t LocalNodeName() const;
    ClusterNode ActiveNode(const QxMubStr::String_t& groupName, const QxMubStr::String_t& owner);
    // The group's or resource's property list by the control code into the
    // buffer, which the first call uses as it is (2 bytes when empty).
    void ResourceProperties(QxWin::HRESOURCE resource, std::uint32_t code, ClusterMscsBuffer& buffer,
                            unsigned errorNumber);
    // One text property out of a property list; errorNumber when absent.
    QxMubStr::String_t FindTextProperty(const ClusterMscsBuffer& list, const char16_t* name, unsigned errorNumber);

    QxWin::HMODULE m_clusApi = nullptr;
    QxWin::HMODULE m_resUtils = nullptr;
    Api m_api{};
    int m_queryDepth = 0;
    bool m_unloadPending = false;
};

}  // namespace QxConfCluster
