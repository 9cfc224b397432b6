/* A stand-in for "clusapi.dll": the cluster interface, answering from the
 * model file of fake_model.h. It counts the objects it hands out, so that
 * tests can see every handle closed again. */
#include "fake_model.h"

#include <QxWin/ClusApi.h>

#include <stdlib.h>
#include <string.h>

/* Implements the cluster calls over a FakeModel that OpenCluster loads into the cluster object it
   returns. The other handles are small heap objects holding a pointer to that cluster and an index
   into its model, so the cluster has to be closed after everything opened from it. Calls that hand
   out a handle report a refusal as null plus QxWinSetLastError, while the enumeration and
   information calls return the code itself. Failures written in the model are looked up with
   FakeModelFailure, texts leave through CopyOut, and property lists are measured and then written
   by the same code. */
void QxWinSetLastError(uint32_t code);

/* These are the Win32 error codes of the same meaning, so a caller's checks for more data or the
   end of a list work unchanged. */
enum {
    kMoreData = 234,
    kNoMoreItems = 259,
    kInvalidHandle = 6,
    kInvalidParameter = 87,
    kNodeNotFound = 5042,
    kGroupNotFound = 5013,
    kResourceNotFound = 5007
};

/* Holds the model by value, so the model lives exactly as long as the cluster handle. */
struct QxWinCluster {
    FakeModel model;
};
/* The type, fixed when the enumeration is opened, selects nodes or groups in ClusterEnum. */
struct QxWinClusterEnum {
    struct QxWinCluster* cluster;
    uint32_t type;
};
/* The index into model.nodes stays valid because the model is not changed after loading. */
struct QxWinNode {
    struct QxWinCluster* cluster;
    int index;
};
struct QxWinGroup {
    struct QxWinCluster* cluster;
    int index;
};
struct QxWinGroupEnum {
    struct QxWinCluster* cluster;
    int group;
};
struct QxWinResource {
    struct QxWinCluster* cluster;
    int index;
};
/* Lists the possible owners of the resource at this index, not resources. */
struct QxWinResourceEnum {
    struct QxWinCluster* cluster;
    int resource;
};

/* One count for all kinds of handle, raised in NewObject and lowered in FreeObject. */
static int g_objects = 0;
/* Closing does not lower it, and an open that fails is not counted. */
static int g_opens = 0;

/* Objects handed out and not yet closed. */
int FakeClusApi_OpenObjects(void) { return g_objects; }
/* Successful OpenCluster calls since the library was loaded. */
int FakeClusApi_ClusterOpens(void) { return g_opens; }

static void* NewObject(size_t size) {
    void* object = calloc(1, size);
    /* Counted only when the allocation succeeds, so that the count balances with FreeObject, which
       ignores null. */
    if (object) ++g_objects;
    return object;
}

static void FreeObject(void* object) {
    if (!object) return;
    --g_objects;
    free(object);
}

/* The sizing protocol: without room for text and its NUL, the length. */
static uint32_t CopyOut(const char* text, QxWinChar* buffer, uint32_t* chars) {
    /* Without an output buffer this only measures, in UTF-16 units and without the NUL. */
    int length = FakeToUtf16(text, NULL, 0);
    if (!chars) return kInvalidParameter;
    /* For "web" a room of 3 gives kMoreData and the length 3, so the caller must add one for the
       NUL and come back with 4. A null buffer takes this path whatever the room, so a sizing call
       answers kMoreData and not 0. */
    if (!buffer || *chars < (uint32_t)length + 1) {
        *chars = (uint32_t)length;
        return kMoreData;
    }
    FakeToUtf16(text, (char16_t*)buffer, (int)*chars);
    *chars = (uint32_t)length;
    return 0;
}

/* The first match in model order wins, ASCII letters ignoring case. A null name matches nothing
   and gives -1. */
static int FindNode(const FakeModel* m, const QxWinChar* name) {
    for (int i = 0; i < m->nodeCount; ++i) {
        if (FakeNameEquals((const char16_t*)name, m->nodes[i].name)) return i;
    }
    return -1;
}

static int FindGroup(const FakeModel* m, const QxWinChar* name) {
    for (int i = 0; i < m->groupCount; ++i) {
        if (FakeNameEquals((const char16_t*)name, m->groups[i].name)) return i;
    }
    return -1;
}

/* Searches the resources of all groups, so of two with the same name only the first can be opened. */
static int FindResource(const FakeModel* m, const QxWinChar* name) {
    for (int i = 0; i < m->resourceCount; ++i) {
        if (FakeNameEquals((const char16_t*)name, m->resources[i].name)) return i;
    }
    return -1;
}

/* The index-th resource of the group, or -1. */
static int GroupResource(const FakeModel* m, int group, uint32_t index) {
    uint32_t seen = 0;
    for (int i = 0; i < m->resourceCount; ++i) {
        /* Compared with case, so a resource record must spell its group just as the group record
           does. */
        if (strcmp(m->resources[i].group, m->groups[group].name) != 0) continue;
        /* Only matching resources are counted. With resources of web, db and web, index 1 of web
           passes over entry 0, skips entry 1 and answers 2. */
        if (seen++ == index) return i;
    }
    return -1;
}

HCLUSTER OpenCluster(const QxWinChar* clusterName) {
    /* Only the local cluster, asked for by a null name, can be opened. */
    if (clusterName) {
        QxWinSetLastError(kInvalidParameter);
        return NULL;
    }
    struct QxWinCluster* cluster = NewObject(sizeof *cluster);
    FakeModelLoad(&cluster->model);
    /* The model lives inside the cluster object, so the object is made before it is known whether
       the cluster is down. It is freed again here to leave the count of open objects as it was. */
    if (cluster->model.down) {
        QxWinSetLastError(cluster->model.downCode);
        FreeObject(cluster);
        return NULL;
    }
    ++g_opens;
    return cluster;
}

int CloseCluster(HCLUSTER cluster) {
    if (!cluster) {
        QxWinSetLastError(kInvalidHandle);
        return 0;
    }
    /* The code must be fetched before FreeObject, which takes the model with it. The cluster is
       gone even when a failure is reported, so the caller must not close it a second time. */
    uint32_t code = FakeModelFailure(&cluster->model, "CloseCluster", "");
    FreeObject(cluster);
    if (code) {
        QxWinSetLastError(code);
        return 0;
    }
    return 1;
}

uint32_t GetClusterInformation(HCLUSTER cluster, QxWinChar* name, uint32_t* chars, void* versionInfo) {
    (void)versionInfo;
    if (!cluster) return kInvalidHandle;
    uint32_t code = FakeModelFailure(&cluster->model, "GetClusterInformation", "");
    /* A sizing call with a null name still gets its length; the failure shows only once a buffer
       is passed. The enumeration and node id calls do the same. */
    if (code && name) return code;
    return CopyOut(cluster->model.name, name, chars);
}

HCLUSENUM ClusterOpenEnum(HCLUSTER cluster, uint32_t type) {
    if (!cluster) {
        QxWinSetLastError(kInvalidHandle);
        return NULL;
    }
    /* The empty item matches only failure records that name no item. */
    uint32_t code = FakeModelFailure(&cluster->model, "ClusterOpenEnum", "");
    if (code) {
        QxWinSetLastError(code);
        return NULL;
    }
    struct QxWinClusterEnum* e = NewObject(sizeof *e);
    e->cluster = cluster;
    /* Any type is accepted here; one that ClusterEnum does not know gives an enumeration that ends
       at once. */
    e->type = type;
    return e;
}

uint32_t ClusterEnum(HCLUSENUM e, uint32_t index, uint32_t* type, QxWinChar* name, uint32_t* chars) {
    if (!e) return kInvalidHandle;
    const FakeModel* m = &e->cluster->model;
    const char* item = NULL;
    /* The type is tested for equality, so a combination of node and group bits lists nothing. */
    if (e->type == CLUSTER_ENUM_NODE && index < (uint32_t)m->nodeCount) item = m->nodes[index].name;
    if (e->type == CLUSTER_ENUM_GROUP && index < (uint32_t)m->groupCount) item = m->groups[index].name;
    if (!item) return kNoMoreItems;
    if (type) *type = e->type;
    /* Passing the item's name lets a single entry fail while the others are still listed. */
    uint32_t code = FakeModelFailure(m, "ClusterEnum", item);
    if (code && name) return code;
    return CopyOut(item, name, chars);
}

uint32_t ClusterCloseEnum(HCLUSENUM e) {
    if (!e) return kInvalidHandle;
    FreeObject(e);
    return 0;
}

HNODE OpenClusterNode(HCLUSTER cluster, const QxWinChar* nodeName) {
    /* A null cluster skips the search and shares the branch below, which then picks the code that
       fits. */
    int index = cluster ? FindNode(&cluster->model, nodeName) : -1;
    if (index < 0) {
        QxWinSetLastError(cluster ? kNodeNotFound : kInvalidHandle);
        return NULL;
    }
    /* The model's spelling is passed, not the caller's: names are found ignoring case, but failure
       items are compared with case. Opening "ALPHA" thus still meets a failure written for
       "alpha". */
    uint32_t code = FakeModelFailure(&cluster->model, "OpenClusterNode", cluster->model.nodes[index].name);
    if (code) {
        QxWinSetLastError(code);
        return NULL;
    }
    struct QxWinNode* node = NewObject(sizeof *node);
    node->cluster = cluster;
    node->index = index;
    return node;
}

uint32_t GetClusterNodeId(HNODE node, QxWinChar* id, uint32_t* chars) {
    if (!node) return kInvalidHandle;
    const FakeNode* n = &node->cluster->model.nodes[node->index];
    uint32_t code = FakeModelFailure(&node->cluster->model, "GetClusterNodeId", n->name);
    if (code && id) return code;
    return CopyOut(n->id, id, chars);
}

/* The state goes out as the model file gives it. No failure record applies here; to get an unknown
   state, the model has to contain that value. */
int32_t GetClusterNodeState(HNODE node) {
    if (!node) return CLUSTER_STATE_UNKNOWN;
    return node->cluster->model.nodes[node->index].state;
}

/* Answers 1 for success, unlike the calls that close an enumeration, where 0 is success. */
int CloseClusterNode(HNODE node) {
    if (!node) return 0;
    FreeObject(node);
    return 1;
}

HGROUP OpenClusterGroup(HCLUSTER cluster, const QxWinChar* groupName) {
    int index = cluster ? FindGroup(&cluster->model, groupName) : -1;
    if (index < 0) {
        QxWinSetLastError(cluster ? kGroupNotFound : kInvalidHandle);
        return NULL;
    }
    uint32_t code = FakeModelFailure(&cluster->model, "OpenClusterGroup", cluster->model.groups[index].name);
    if (code) {
        QxWinSetLastError(code);
        return NULL;
    }
    struct QxWinGroup* group = NewObject(sizeof *group);
    group->cluster = cluster;
    group->index = index;
    return group;
}

int32_t GetClusterGroupState(HGROUP group, QxWinChar* owner, uint32_t* chars) {
    if (!group) {
        QxWinSetLastError(kInvalidHandle);
        return CLUSTER_STATE_UNKNOWN;
    }
    const FakeGroup* g = &group->cluster->model.groups[group->index];
    /* The return value is taken by the state, so a buffer that is too small is reported through
       the last error. For the owner "alpha" a room of 5 fails with kMoreData and a room of 6
       succeeds. Without a buffer only the state is answered, and no length. */
    if (owner && chars) {
        uint32_t result = CopyOut(g->owner, owner, chars);
        if (result != 0) {
            QxWinSetLastError(result);
            return CLUSTER_STATE_UNKNOWN;
        }
    }
    return g->state;
}

HGROUPENUM ClusterGroupOpenEnum(HGROUP group, uint32_t type) {
    if (!group || type != CLUSTER_GROUP_ENUM_CONTAINS) {
        QxWinSetLastError(group ? kInvalidParameter : kInvalidHandle);
        return NULL;
    }
    struct QxWinGroupEnum* e = NewObject(sizeof *e);
    /* The cluster and the index are copied, so the enumeration does not depend on the group handle
       staying open. */
    e->cluster = group->cluster;
    e->group = group->index;
    return e;
}

uint32_t ClusterGroupEnum(HGROUPENUM e, uint32_t index, uint32_t* type, QxWinChar* name, uint32_t* chars) {
    if (!e) return kInvalidHandle;
    const FakeModel* m = &e->cluster->model;
    /* The caller's index counts within the group; this turns it into an index into all resources,
       and -1 ends the list. */
    int resource = GroupResource(m, e->group, index);
    if (resource < 0) return kNoMoreItems;
    if (type) *type = CLUSTER_GROUP_ENUM_CONTAINS;
    uint32_t code = FakeModelFailure(m, "ClusterGroupEnum", m->resources[resource].name);
    if (code && name) return code;
    return CopyOut(m->resources[resource].name, name, chars);
}

uint32_t ClusterGroupCloseEnum(HGROUPENUM e) {
    if (!e) return kInvalidHandle;
    FreeObject(e);
    return 0;
}

int CloseClusterGroup(HGROUP group) {
    if (!group) return 0;
    FreeObject(group);
    return 1;
}

HRESOURCE OpenClusterResource(HCLUSTER cluster, const QxWinChar* resourceName) {
    int index = cluster ? FindResource(&cluster->model, resourceName) : -1;
    if (index < 0) {
        /* Search and failure check work as for nodes and groups, over the whole cluster and not
           one group. */
        QxWinSetLastError(cluster ? kResourceNotFound : kInvalidHandle);
        return NULL;
    }
    uint32_t code = FakeModelFailure(&cluster->model, "OpenClusterResource", cluster->model.resources[index].name);
    if (code) {
        QxWinSetLastError(code);
        return NULL;
    }
    struct QxWinResource* resource = NewObject(sizeof *resource);
    resource->cluster = cluster;
    resource->index = index;
    return resource;
}

/* A property list: the count, then per property its name and its text
 * value (each a syntax word, a byte length with the NUL, the UTF-16 text
 * padded to 4 bytes), then an end mark. Answers the bytes it takes. */
static size_t PutWord(unsigned char* out, size_t at, uint32_t word) {
    /* The offset moves on even when out is null, so one pass can measure and a second one write
       the same layout. */
    if (out) memcpy(out + at, &word, sizeof word);
    return at + sizeof word;
}

static size_t PutText(unsigned char* out, size_t at, uint32_t syntax, const char* text) {
    /* The room suffices: model texts have at most 127 bytes, and UTF-8 never takes fewer bytes
       than UTF-16 takes units. */
    char16_t wide[FAKE_MAX_TEXT];
    int length = FakeToUtf16(text, wide, FAKE_MAX_TEXT);
    uint32_t bytes = (uint32_t)(length + 1) * 2;
    at = PutWord(out, at, syntax);
    at = PutWord(out, at, bytes);
    if (out) memcpy(out + at, wide, bytes);
    /* "Name" with its NUL is 10 bytes, padded to 12, so with the two words before it the entry
       takes 20. The length word holds the unpadded 10, and the padding is skipped, not written. */
    return at + ((bytes + 3) & ~3u);
}

static size_t PropertyList(unsigned char* out, const char* const* names, const char* const* values, int count) {
    int present = 0;
    /* Empty values are left out, and the count comes first in the list, so they must be counted
       before anything is put. */
    for (int i = 0; i < count; ++i) present += values[i][0] != 0;
    size_t at = PutWord(out, 0, (uint32_t)present);
    for (int i = 0; i < count; ++i) {
        if (!values[i][0]) continue;
        at = PutText(out, at, 0x00040003u, names[i]);
        at = PutText(out, at, 0x00010003u, values[i]);
        /* The end mark closes each property, not the list; the search in fake_resutils.c expects
           one after every value. */
        at = PutWord(out, at, 0);
    }
    return at;
}

static size_t Properties(const FakeResource* r, uint32_t code, unsigned char* out) {
    if (code == QXWIN_CLUSCTL_RESOURCE_GET_COMMON_PROPERTIES) {
        const char* names[] = {"Name", "Type"};
        const char* values[] = {r->name, r->type};
        return PropertyList(out, names, values, 2);
    }
    /* For any type but this exact text both values are empty, and the list shrinks to its count
       word 0. That is a valid list of 4 bytes, not an error. */
    const int ip = strcmp(r->type, "IP Address") == 0;
    const char* names[] = {"Address", "SubnetMask"};
    const char* values[] = {ip ? r->address : "", ip ? "255.255.255.0" : ""};
    return PropertyList(out, names, values, 2);
}

uint32_t ClusterResourceControl(HRESOURCE resource, HNODE hostNode, uint32_t controlCode, void* inBuffer,
                                uint32_t inBytes, void* outBuffer, uint32_t outBytes, uint32_t* bytesReturned) {
    (void)hostNode;
    (void)inBuffer;
    (void)inBytes;
    if (!resource) return kInvalidHandle;
    if (controlCode != QXWIN_CLUSCTL_RESOURCE_GET_COMMON_PROPERTIES &&
        controlCode != QXWIN_CLUSCTL_RESOURCE_GET_PRIVATE_PROPERTIES) {
        return kInvalidParameter;
    }
    const FakeModel* m = &resource->cluster->model;
    const FakeResource* r = &m->resources[resource->index];
    /* The two control codes have separate names in the model, so either can be made to fail alone. */
    const char* call =
        controlCode == QXWIN_CLUSCTL_RESOURCE_GET_COMMON_PROPERTIES ? "CommonProperties" : "PrivateProperties";
    uint32_t code = FakeModelFailure(m, call, r->name);
    /* Unlike in the text calls, the failure also hits a call that only asks for the size. */
    if (code) return code;
    size_t needed = Properties(r, controlCode, NULL);
    /* Stored before the size check, so that a caller turned away with kMoreData knows how much to
       allocate. */
    if (bytesReturned) *bytesReturned = (uint32_t)needed;
    if (!outBuffer || outBytes < needed) return kMoreData;
    /* Same arguments as in the measuring pass, so exactly the needed bytes are covered. */
    Properties(r, controlCode, outBuffer);
    return 0;
}

int CloseClusterResource(HRESOURCE resource) {
    if (!resource) return 0;
    FreeObject(resource);
    return 1;
}

/* Only the owner nodes can be listed. A failure cannot be set for opening, only for
   ClusterResourceEnum. */
HRESENUM ClusterResourceOpenEnum(HRESOURCE resource, uint32_t type) {
    if (!resource || type != CLUSTER_RESOURCE_ENUM_NODES) {
        QxWinSetLastError(resource ? kInvalidParameter : kInvalidHandle);
        return NULL;
    }
    struct QxWinResourceEnum* e = NewObject(sizeof *e);
    e->cluster = resource->cluster;
    e->resource = resource->index;
    return e;
}

uint32_t ClusterResourceEnum(HRESENUM e, uint32_t index, uint32_t* type, QxWinChar* name, uint32_t* chars) {
    if (!e) return kInvalidHandle;
    const FakeModel* m = &e->cluster->model;
    const FakeResource* r = &m->resources[e->resource];
    if (index >= (uint32_t)r->ownerCount) return kNoMoreItems;
    if (type) *type = CLUSTER_RESOURCE_ENUM_NODES;
    /* The item is the resource and not the owner node, so a failure hits all its owners alike. */
    uint32_t code = FakeModelFailure(m, "ClusterResourceEnum", r->name);
    if (code && name) return code;
    return CopyOut(r->owners[index], name, chars);
}

uint32_t ClusterResourceCloseEnum(HRESENUM e) {
    if (!e) return kInvalidHandle;
    FreeObject(e);
    return 0;
}

/* Each function has the type the adapter calls it through. */
static const PFN_OpenCluster kCheck1 = OpenCluster;
/* A signature that drifts from its type in the header shows up here at compile time, not as a bad
   call through a loaded pointer. */
static const PFN_CloseCluster kCheck2 = CloseCluster;
static const PFN_GetClusterInformation kCheck3 = GetClusterInformation;
static const PFN_ClusterOpenEnum kCheck4 = ClusterOpenEnum;
static const PFN_ClusterEnum kCheck5 = ClusterEnum;
static const PFN_ClusterCloseEnum kCheck6 = ClusterCloseEnum;
static const PFN_OpenClusterNode kCheck7 = OpenClusterNode;
static const PFN_GetClusterNodeId kCheck8 = GetClusterNodeId;
static const PFN_GetClusterNodeState kCheck9 = GetClusterNodeState;
static const PFN_CloseClusterNode kCheck10 = CloseClusterNode;
static const PFN_OpenClusterGroup kCheck11 = OpenClusterGroup;
static const PFN_GetClusterGroupState kCheck12 = GetClusterGroupState;
static const PFN_ClusterGroupOpenEnum kCheck13 = ClusterGroupOpenEnum;
static const PFN_ClusterGroupEnum kCheck14 = ClusterGroupEnum;
static const PFN_ClusterGroupCloseEnum kCheck15 = ClusterGroupCloseEnum;
static const PFN_CloseClusterGroup kCheck16 = CloseClusterGroup;
static const PFN_OpenClusterResource kCheck17 = OpenClusterResource;
static const PFN_ClusterResourceControl kCheck18 = ClusterResourceControl;
static const PFN_CloseClusterResource kCheck20 = CloseClusterResource;
static const PFN_ClusterResourceOpenEnum kCheck21 = ClusterResourceOpenEnum;
static const PFN_ClusterResourceEnum kCheck22 = ClusterResourceEnum;
static const PFN_ClusterResourceCloseEnum kCheck23 = ClusterResourceCloseEnum;

/* Keeps the checks from being reported as unused. */
const void* FakeClusApi_Checks[] = {
    &kCheck1,  &kCheck2,  &kCheck3,  &kCheck4,  &kCheck5,  &kCheck6,  &kCheck7,  &kCheck8,
    &kCheck9,  &kCheck10, &kCheck11, &kCheck12, &kCheck13, &kCheck14, &kCheck15, &kCheck16,
    &kCheck17, &kCheck18, &kCheck20, &kCheck21, &kCheck22, &kCheck23,
};
