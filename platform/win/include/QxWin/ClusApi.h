/*
 * Declares the cluster interface without the Windows SDK headers, so the same function types
 * compile on Windows and elsewhere, in C++ and in C. A cluster handle comes first; nodes, groups
 * and resources are opened through it by name, and enumerations are opened on a cluster, group or
 * resource. What is opened has a matching close function. Only types and constants are given here,
 * so a caller has to obtain the functions' addresses at run time and cast them to the PFN types.
 */
#pragma once
/* The Microsoft cluster programming interface as the cluster adapter calls
 * it: the handle types, the codes it passes and tests, and the type of
 * every function it resolves by name from "clusapi.dll" and "resutils.dll".
 * Readable from C as well, so that libraries standing in for the cluster
 * libraries can check their functions against these types. */

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#ifdef _WIN32
// The calling convention is part of each pointer type. On 32-bit Windows the called function
// removes its arguments from the stack, so a call through a type without __stdcall would leave the
// stack unbalanced.
#define QXWIN_API __stdcall
#else
#define QXWIN_API
#endif

#ifdef __cplusplus
namespace QxWin {
#endif

#ifdef _WIN32
// wchar_t has 16 bits on Windows but usually 32 elsewhere, so the other branch takes char16_t to
// keep names in the same UTF-16 units.
typedef wchar_t QxWinChar;
#else
typedef char16_t QxWinChar; /* UTF-16 */
#endif

// The structs behind the handles are only named, never defined here. As separate incomplete types
// they let a C++ compiler refuse, for example, an HGROUP where an HNODE is expected.
typedef struct QxWinCluster* HCLUSTER;
typedef struct QxWinClusterEnum* HCLUSENUM;
typedef struct QxWinNode* HNODE;
typedef struct QxWinGroup* HGROUP;
typedef struct QxWinGroupEnum* HGROUPENUM;
typedef struct QxWinResource* HRESOURCE;
typedef struct QxWinResourceEnum* HRESENUM;

/* Enumeration types. */
enum {
    // These values belong to different open calls and overlap: 1 means nodes to ClusterOpenEnum
    // but contained resources to ClusterGroupOpenEnum. CLUSTER_RESOURCE_ENUM_NODES goes with
    // ClusterResourceOpenEnum.
    CLUSTER_ENUM_NODE = 1,
    CLUSTER_ENUM_GROUP = 8,
    CLUSTER_GROUP_ENUM_CONTAINS = 1,
    CLUSTER_RESOURCE_ENUM_NODES = 4
};

/* Control codes of ClusterResourceControl. */
#define QXWIN_CLUSCTL_RESOURCE_GET_COMMON_PROPERTIES 0x1000059u
#define QXWIN_CLUSCTL_RESOURCE_GET_PRIVATE_PROPERTIES 0x1000081u

/* Node and group states (the API's enumerations, as 32-bit values). */
enum {
    // Node and group states share numbers, so 0 is "up" for a node and "online" for a group. The
    // -1 is why the two state functions return a signed int32_t.
    CLUSTER_STATE_UNKNOWN = -1,
    CLUSTER_NODE_UP = 0,
    CLUSTER_GROUP_ONLINE = 0,
    CLUSTER_GROUP_OFFLINE = 1,
    CLUSTER_GROUP_FAILED = 2,
    CLUSTER_GROUP_PARTIAL_ONLINE = 3
};

typedef HCLUSTER(QXWIN_API* PFN_OpenCluster)(const QxWinChar* clusterName);
// The four closers returning int answer nonzero on success, while the enumeration closers return
// an error code, where 0 is success.
typedef int(QXWIN_API* PFN_CloseCluster)(HCLUSTER cluster);
typedef uint32_t(QXWIN_API* PFN_GetClusterInformation)(HCLUSTER cluster, QxWinChar* clusterName,
                                                        uint32_t* nameChars, void* versionInfo);
typedef HCLUSENUM(QXWIN_API* PFN_ClusterOpenEnum)(HCLUSTER cluster, uint32_t type);
// Called with index 0, 1, 2 and so on until it answers ERROR_NO_MORE_ITEMS. nameChars counts
// characters: the buffer's capacity on entry, the name's length on return.
typedef uint32_t(QXWIN_API* PFN_ClusterEnum)(HCLUSENUM clusterEnum, uint32_t index, uint32_t* type,
                                              QxWinChar* name, uint32_t* nameChars);
typedef uint32_t(QXWIN_API* PFN_ClusterCloseEnum)(HCLUSENUM clusterEnum);
typedef HNODE(QXWIN_API* PFN_OpenClusterNode)(HCLUSTER cluster, const QxWinChar* nodeName);
typedef uint32_t(QXWIN_API* PFN_GetClusterNodeId)(HNODE node, QxWinChar* nodeId, uint32_t* idChars);
typedef int32_t(QXWIN_API* PFN_GetClusterNodeState)(HNODE node);
typedef int(QXWIN_API* PFN_CloseClusterNode)(HNODE node);
typedef HGROUP(QXWIN_API* PFN_OpenClusterGroup)(HCLUSTER cluster, const QxWinChar* groupName);
// Returns the state itself and not an error code, so a failure shows as CLUSTER_STATE_UNKNOWN with
// the reason in the thread's last error.
typedef int32_t(QXWIN_API* PFN_GetClusterGroupState)(HGROUP group, QxWinChar* ownerNodeName, uint32_t* ownerChars);
typedef HGROUPENUM(QXWIN_API* PFN_ClusterGroupOpenEnum)(HGROUP group, uint32_t type);
typedef uint32_t(QXWIN_API* PFN_ClusterGroupEnum)(HGROUPENUM groupEnum, uint32_t index, uint32_t* type,
                                                   QxWinChar* resourceName, uint32_t* nameChars);
typedef uint32_t(QXWIN_API* PFN_ClusterGroupCloseEnum)(HGROUPENUM groupEnum);
typedef int(QXWIN_API* PFN_CloseClusterGroup)(HGROUP group);
typedef HRESOURCE(QXWIN_API* PFN_OpenClusterResource)(HCLUSTER cluster, const QxWinChar* resourceName);
// Sizes are in bytes here, unlike the character counts of the name functions.
typedef uint32_t(QXWIN_API* PFN_ClusterResourceControl)(HRESOURCE resource, HNODE hostNode, uint32_t controlCode,
                                                         void* inBuffer, uint32_t inBytes, void* outBuffer,
                                                         uint32_t outBytes, uint32_t* bytesReturned);
// Searches a property list such as ClusterResourceControl delivers. The text handed out through
// value is allocated for the caller, who releases it with LocalFree.
typedef uint32_t(QXWIN_API* PFN_ResUtilFindSzProperty)(const void* propertyList, uint32_t listBytes,
                                                        const QxWinChar* propertyName, QxWinChar** value);
typedef int(QXWIN_API* PFN_CloseClusterResource)(HRESOURCE resource);
typedef HRESENUM(QXWIN_API* PFN_ClusterResourceOpenEnum)(HRESOURCE resource, uint32_t type);
typedef uint32_t(QXWIN_API* PFN_ClusterResourceEnum)(HRESENUM resourceEnum, uint32_t index, uint32_t* type,
                                                      QxWinChar* name, uint32_t* nameChars);
typedef uint32_t(QXWIN_API* PFN_ClusterResourceCloseEnum)(HRESENUM resourceEnum);

#ifdef __cplusplus
}  // namespace QxWin
#endif
