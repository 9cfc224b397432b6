/* The cluster the stand-in cluster libraries answer from: a text file named
 * by the environment variable QX_FAKE_CLUSAPI_MODEL, read anew by every
 * OpenCluster. One record a line, fields separated by "|", "#" comments:
 *
 *   cluster|<name>
 *   node|<name>|<id text>|<state>
 *   group|<name>|<state>|<owner node>
 *   resource|<group>|<name>|<type>|<possible owners, comma separated>|<address>
 *   down|<code>                           OpenCluster fails with the code
 *   fail|<call>|<code>[|<item name>]      the call fails with the code
 *
 * Calls that can be made to fail: CloseCluster, GetClusterInformation,
 * ClusterOpenEnum, ClusterEnum, OpenClusterNode, GetClusterNodeId,
 * OpenClusterGroup, ClusterGroupEnum, OpenClusterResource,
 * CommonProperties, PrivateProperties, ClusterResourceEnum. An item name
 * limits the failure to that node, group or resource. No file, or no
 * variable, is a cluster that is down (1722). */
#ifndef QX_FAKE_MODEL_H
#define QX_FAKE_MODEL_H

#include <stdint.h>
#include <uchar.h>

#define FAKE_MAX_ITEMS 32
#define FAKE_MAX_TEXT 128

typedef struct {
    char name[FAKE_MAX_TEXT];
    char id[FAKE_MAX_TEXT];
    int32_t state;
} FakeNode;

typedef struct {
    char name[FAKE_MAX_TEXT];
    int32_t state;
    char owner[FAKE_MAX_TEXT];
} FakeGroup;

typedef struct {
    char group[FAKE_MAX_TEXT];
    char name[FAKE_MAX_TEXT];
    char type[FAKE_MAX_TEXT];
    char owners[FAKE_MAX_ITEMS][FAKE_MAX_TEXT];
    int ownerCount;
    char address[FAKE_MAX_TEXT];
} FakeResource;

typedef struct {
    char call[FAKE_MAX_TEXT];
    uint32_t code;
    char item[FAKE_MAX_TEXT];
} FakeFailure;

typedef struct {
    int down;
    uint32_t downCode;
    char name[FAKE_MAX_TEXT];
    FakeNode nodes[FAKE_MAX_ITEMS];
    int nodeCount;
    FakeGroup groups[FAKE_MAX_ITEMS];
    int groupCount;
    FakeResource resources[FAKE_MAX_ITEMS];
    int resourceCount;
    FakeFailure failures[FAKE_MAX_ITEMS];
    int failureCount;
} FakeModel;

/* Reads the model file; a missing file gives a model that is down. */
void FakeModelLoad(FakeModel* model);
/* The code the call fails with for the item ("" for any), or 0. */
uint32_t FakeModelFailure(const FakeModel* model, const char* call, const char* item);

/* UTF-8 text to UTF-16 into out (room for max units, NUL included);
 * answers the length without NUL, or -1 when it does not fit. */
int FakeToUtf16(const char* text, char16_t* out, int max);
/* Compares a UTF-16 name with a UTF-8 one, ASCII letters ignoring case. */
int FakeNameEquals(const char16_t* wide, const char* text);

#endif
