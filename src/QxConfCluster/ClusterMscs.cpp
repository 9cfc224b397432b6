/*
 * Answers questions about a Microsoft failover cluster through functions of clusapi.dll and
 * resutils.dll that are looked up at run time. A query such as GetNodes counts itself with Query,
 * opens its own cluster handle, walks an enumeration by index and releases what it opened. Queries
 * nest: GetGroups asks GetGroupNodes about an online group, and that asks GetNodes for its
 * starting list. They share the two library handles and the function table m_api. A failed open or
 * close of the cluster can have the libraries freed once the outermost query has ended; the next
 * GetClusterHandle then loads them again.
 */
#include "ClusterMscs.h"

#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterNodeImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>

#include "ClusterConfig.h"
#include "ClusterMscsBuffer.h"
#include "ClusterMscsHandle.h"
#include "ClusterMscsText.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace QxConfCluster {

using QxMubStr::String_t;
using QxWin::WCHAR;
using DWORD = std::uint32_t;
using RGState = ClusterResourceGroup::RGState;

namespace {

// The factory runs the constructor, which loads the libraries and opens the cluster, so creating
// an MSCS adapter throws where either of these fails.
const ClusterAdapters::Registrar kRegister(Cluster::ClusterType::MSCS,
                                           [] { return static_cast<ClusterImpl*>(new ClusterMscs); });

constexpr DWORD kNoError = 0;
// ERROR_MORE_DATA: the buffer was too small and the needed size has been reported.
// ResourceProperties retries on it.
constexpr DWORD kMoreData = 234;
constexpr DWORD kNoMoreItems = QxWin::ERROR_NO_MORE_ITEMS;

using NodeHandle = ClusterMscsHandle<QxWin::HNODE, int>;
using GroupHandle = ClusterMscsHandle<QxWin::HGROUP, int>;
using ResourceHandle = ClusterMscsHandle<QxWin::HRESOURCE, int>;
using ClusterEnumHandle = ClusterMscsHandle<QxWin::HCLUSENUM, DWORD>;
using GroupEnumHandle = ClusterMscsHandle<QxWin::HGROUPENUM, DWORD>;
using ResourceEnumHandle = ClusterMscsHandle<QxWin::HRESENUM, DWORD>;

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }
const QxMubTrc::TraceObj_t& BlockTrc() { return QxConf::GetClusterBlockTrace(); }

// The default argument is evaluated at the place of the call, so the file and line reported are
// those of the failing step and not of this helper.
[[noreturn]] void RaiseError(const QxMubMsg::Message_t& message,
                             QxConf::SourceWhere where = {__builtin_FILE(), __builtin_LINE()}) {
    QxConf::Raise<QxConf::ClusterException>(Trc(), message, 20, where);
}

// What a query caught from its own steps, traced before it passes on.
void TraceFailure(const QxConf::ClusterException& e) {
    QxConf::TraceMessage(Trc(), 20, QxMubMsg::Message_t(e.GetMessageList()));
}

const WCHAR* Wide(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

using MscsText::FromWide;
using MscsText::ToWide;

String_t FromWide(const ClusterMscsBuffer& buffer) { return FromWide(buffer.Chars(), buffer.CharCount()); }

// The cap comes before the cast: 4294967297 bytes would otherwise wrap to 1. Capped, they are
// given as 4294967295, which understates the buffer but does not lead a call past its end.
DWORD SizeOf(const ClusterMscsBuffer& buffer) {
    return static_cast<DWORD>(std::min<std::size_t>(buffer.Size(), std::numeric_limits<DWORD>::max()));
}

DWORD CharsOf(const ClusterMscsBuffer& buffer) {
    return static_cast<DWORD>(std::min<std::size_t>(buffer.CharCount(), std::numeric_limits<DWORD>::max()));
}

// The sizing protocol of names and ids: a call without buffer for the
// length, a buffer of length + 1 characters, the real call, whose non-zero
// result is errorNumber. In an enumeration the sizing call's answer
// ERROR_NO_MORE_ITEMS ends it (false); any other answer of it is ignored.
template <typename Call>
bool FetchText(Call&& call, ClusterMscsBuffer& buffer, unsigned stepNumber, unsigned errorNumber,
               bool enumeration) {
    // A sizing answer of 5 leads to a request for 6 characters, which leaves room for the
    // terminator. If the name grows between the two calls, the second fails and its code is
    // raised; there is no retry.
    DWORD chars = 0;
    if (call(nullptr, &chars) == kNoMoreItems && enumeration) return false;
    buffer.AllocateChars(static_cast<std::size_t>(chars) + 1, stepNumber);
    DWORD size = CharsOf(buffer);
    const DWORD result = call(buffer.Chars(), &size);
    // ERROR_NO_MORE_ITEMS is an error like the others at this point, since only the sizing call
    // may end an enumeration.
    if (result != kNoError) RaiseError(QxConf::ErrorMsg(errorNumber) << result);
    return true;
}

// The index-th name of an enumeration (ClusterEnum, ClusterGroupEnum or
// ClusterResourceEnum) into buffer; false past the last. An enumeration
// whose handle did not open fails here, with the open's code.
template <typename Handle, typename Enumerate>
bool EnumeratedName(const Handle& handle, Enumerate enumerate, DWORD index, ClusterMscsBuffer& buffer,
                    unsigned stepNumber, unsigned errorNumber) {
    if (!handle) RaiseError(QxConf::ErrorMsg(errorNumber) << handle.OpenError());
    auto call = [&](WCHAR* text, DWORD* chars) {
        // The API insists on reporting the kind of item. The value is dropped because each
        // enumeration here is opened for a single kind.
        DWORD type = 0;
        return enumerate(handle.Get(), index, &type, text, chars);
    };
    return FetchText(call, buffer, stepNumber, errorNumber, true);
}

// Runs a query's steps; a ClusterException of theirs is traced at error
// level as it leaves (what they held is released by then).
template <typename Steps>
auto TracingFailures(Steps&& steps) -> decltype(steps()) {
    try {
        return steps();
    } catch (const QxConf::ClusterException& e) {
        // Nested steps each pass through here, so one failure can be traced several times: an
        // error in GetNodeByName under GetNodes is traced by both. Exceptions of other types pass
        // untraced.
        TraceFailure(e);
        throw;
    }
}

// Only CLUSTER_NODE_UP counts as Online, so a paused or joining node is Offline as well.
ClusterNode::NodeState NodeStateFromApi(std::int32_t apiState) {
    if (apiState == QxWin::CLUSTER_STATE_UNKNOWN) return ClusterNode::NodeState::Unknown;
    return apiState == QxWin::CLUSTER_NODE_UP ? ClusterNode::NodeState::Online : ClusterNode::NodeState::Offline;
}

// The word the resource-group state mapping is asked for.
String_t GroupStateWord(std::int32_t apiState) {
    switch (apiState) {
        case QxWin::CLUSTER_GROUP_ONLINE: return String_t("ClusterGroupOnline");
        case QxWin::CLUSTER_GROUP_OFFLINE: return String_t("ClusterGroupOffline");
        case QxWin::CLUSTER_GROUP_FAILED: return String_t("ClusterGroupFailed");
        case QxWin::CLUSTER_GROUP_PARTIAL_ONLINE: return String_t("ClusterGroupPartialOnline");
        // Pending groups end here, together with CLUSTER_STATE_UNKNOWN and any other value not
        // listed above.
        default: return String_t("ClusterGroupStateUnknown");
    }
}

// ResUtilFindSzProperty allocates its result with LocalAlloc, so the text has to go back through
// LocalFree and not through free or delete.
struct LocalFreer {
    void operator()(WCHAR* text) const { QxWin::LocalFree(text); }
};

// Pairs with the calloc in the constructor.
struct CFreer {
    void operator()(WCHAR* text) const { std::free(text); }
};

}  // namespace

// Counts the queries in progress, so that libraries a failure asks to free
// are freed only once nothing of them is held any more.
class ClusterMscs::Query {
public:
    explicit Query(ClusterMscs& adapter) : m_adapter(adapter) { ++m_adapter.m_queryDepth; }
    ~Query() {
        // GetGroups, GetGroupNodes and GetNodes together bring the depth to 3. If the innermost
        // cannot open the cluster, the unload is only noted. The depth falls to 2 and 1 while the
        // exception unwinds, the outer handles are closed with their functions still loaded, and
        // at 0 the libraries go.
        if (--m_adapter.m_queryDepth == 0 && m_adapter.m_unloadPending) {
            m_adapter.m_unloadPending = false;
            m_adapter.UNLoadClusAPI();
            m_adapter.Reset();
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

private:
    ClusterMscs& m_adapter;
};

// The cluster handle of one query: opened with unloadDLL true, released
// by Release at the query's end, closed quietly when a failure ends it.
class ClusterMscs::ClusterHandle {
public:
    explicit ClusterHandle(ClusterMscs& adapter) : m_adapter(adapter), m_handle(adapter.GetClusterHandle(true)) {}
    ~ClusterHandle() {
        // The table is still filled when a handle is left to close: inside a query the unload
        // waits for the last Query, and the constructor's catch block runs after this destructor.
        if (m_handle && m_adapter.m_api.CloseCluster) m_adapter.m_api.CloseCluster(m_handle);
    }
    ClusterHandle(const ClusterHandle&) = delete;
    ClusterHandle& operator=(const ClusterHandle&) = delete;

    QxWin::HCLUSTER Get() const { return m_handle; }
    void Release() {
        // The member is cleared before the close is tried. If ReleaseClusterHandle throws, the
        // destructor finds null and does not close the same handle a second time.
        QxWin::HCLUSTER handle = m_handle;
        m_handle = nullptr;
        m_adapter.ReleaseClusterHandle(handle, true);
    }

private:
    ClusterMscs& m_adapter;
    QxWin::HCLUSTER m_handle;
};

ClusterMscs::ClusterMscs() {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::ClusterMscs()"), __FILE__, __LINE__);
    Reset();
    try {
        LoadAll();
        ClusterHandle cluster(*this);
        // The first call only learns the length; its result says nothing.
        DWORD chars = 0;
        m_api.GetClusterInformation(cluster.Get(), nullptr, &chars, nullptr);
        // The reported length leaves out the terminator, which the real call needs room for: 9
        // gives 10 characters.
        const std::size_t count = static_cast<std::size_t>(chars) + 1;
        std::unique_ptr<WCHAR, CFreer> name(static_cast<WCHAR*>(std::calloc(count, sizeof(WCHAR))));
        if (!name) RaiseError(QxConf::ErrorMsg(274) << count * sizeof(WCHAR));
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(count, std::numeric_limits<DWORD>::max()));
        const DWORD result = m_api.GetClusterInformation(cluster.Get(), name.get(), &size, nullptr);
        if (result != kNoError) RaiseError(QxConf::ErrorMsg(275) << result);
        m_name = FromWide(name.get(), count);
        name.reset();
        // Not left to the destructor, because Release turns a failed close into an exception while
        // the destructor ignores it.
        cluster.Release();
        m_type = Cluster::ClusterType::MSCS;
        OpenRGStateMapping(String_t("MSCS"));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the libraries have to be freed
        // here. The cluster handle has been closed by now, while CloseCluster could still be
        // called. If a failed open or close already unloaded everything, both calls find nothing
        // left to do.
        UNLoadClusAPI();
        Reset();
        throw;
    }
}

ClusterMscs::~ClusterMscs() {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::~ClusterMscs()"), __FILE__, __LINE__);
    UNLoadClusAPI();
    Reset();
}

// All or nothing: if one library or function is missing, both libraries are freed and the table is
// cleared before the exception goes on. GetClusterHandle can therefore take a non-null m_clusApi
// to mean that the whole table is filled.
void ClusterMscs::LoadAll() {
    try {
        LoadClusAPI();
        ResolveFunctions();
    } catch (...) {
        UNLoadClusAPI();
        Reset();
        throw;
    }
}

void ClusterMscs::LoadClusAPI() {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::LoadClusAPI()"), __FILE__, __LINE__);
    // Loading over an existing handle would lose the only record of that reference, and it could
    // not be freed any more. The same holds for m_resUtils below.
    if (m_clusApi) RaiseError(QxConf::ErrorMsg(292));
    m_clusApi = QxWin::LoadLibraryA("clusapi.dll");
    if (!m_clusApi) RaiseError(QxConf::ErrorMsg(293) << QxWin::GetLastError());
    QxConf::Trace(Trc(), 25, [] { return "clusapi.dll loaded"; });
    if (m_resUtils) RaiseError(QxConf::ErrorMsg(295));
    m_resUtils = QxWin::LoadLibraryA("resutils.dll");
    if (!m_resUtils) RaiseError(QxConf::ErrorMsg(296) << QxWin::GetLastError());
    QxConf::Trace(Trc(), 25, [] { return "resutils.dll loaded"; });
}

namespace {

// Every entry is a function type of ClusApi.h; FARPROC converts to each.
template <typename F>
void Take(F& entry, QxWin::FARPROC address) {
    entry = reinterpret_cast<F>(address);
}

}  // namespace

// A missing function raises and leaves no null entry behind, so the queries call through the table
// without checking. ResUtilFindSzProperty is the one entry that comes from resutils.dll.
void ClusterMscs::ResolveFunctions() {
    Take(m_api.OpenCluster, GetClusterFunctionAddres("OpenCluster"));
    Take(m_api.CloseCluster, GetClusterFunctionAddres("CloseCluster"));
    Take(m_api.GetClusterInformation, GetClusterFunctionAddres("GetClusterInformation"));
    Take(m_api.ClusterOpenEnum, GetClusterFunctionAddres("ClusterOpenEnum"));
    Take(m_api.ClusterEnum, GetClusterFunctionAddres("ClusterEnum"));
    Take(m_api.ClusterCloseEnum, GetClusterFunctionAddres("ClusterCloseEnum"));
    Take(m_api.OpenClusterNode, GetClusterFunctionAddres("OpenClusterNode"));
    Take(m_api.GetClusterNodeId, GetClusterFunctionAddres("GetClusterNodeId"));
    Take(m_api.GetClusterNodeState, GetClusterFunctionAddres("GetClusterNodeState"));
    Take(m_api.CloseClusterNode, GetClusterFunctionAddres("CloseClusterNode"));
    Take(m_api.OpenClusterGroup, GetClusterFunctionAddres("OpenClusterGroup"));
    Take(m_api.GetClusterGroupState, GetClusterFunctionAddres("GetClusterGroupState"));
    Take(m_api.ClusterGroupOpenEnum, GetClusterFunctionAddres("ClusterGroupOpenEnum"));
    Take(m_api.ClusterGroupEnum, GetClusterFunctionAddres("ClusterGroupEnum"));
    Take(m_api.ClusterGroupCloseEnum, GetClusterFunctionAddres("ClusterGroupCloseEnum"));
    Take(m_api.CloseClusterGroup, GetClusterFunctionAddres("CloseClusterGroup"));
    Take(m_api.OpenClusterResource, GetClusterFunctionAddres("OpenClusterResource"));
    Take(m_api.ClusterResourceControl, GetClusterFunctionAddres("ClusterResourceControl"));
    Take(m_api.ResUtilFindSzProperty, GetResUtilsFunctionAddress("ResUtilFindSzProperty"));
    Take(m_api.CloseClusterResource, GetClusterFunctionAddres("CloseClusterResource"));
    Take(m_api.ClusterResourceOpenEnum, GetClusterFunctionAddres("ClusterResourceOpenEnum"));
    Take(m_api.ClusterResourceEnum, GetClusterFunctionAddres("ClusterResourceEnum"));
    Take(m_api.ClusterResourceCloseEnum, GetClusterFunctionAddres("ClusterResourceCloseEnum"));
}

QxWin::FARPROC ClusterMscs::GetClusterFunctionAddres(const char* name) {
    QxWin::FARPROC address = QxWin::GetProcAddress(m_clusApi, name);
    if (!address) RaiseError(QxConf::ErrorMsg(304) << name << QxWin::GetLastError());
    return address;
}

QxWin::FARPROC ClusterMscs::GetResUtilsFunctionAddress(const char* name) {
    QxWin::FARPROC address = QxWin::GetProcAddress(m_resUtils, name);
    if (!address) RaiseError(QxConf::ErrorMsg(305) << name << QxWin::GetLastError());
    return address;
}

// Can be called twice, since each handle is nulled once its library is freed. The entries of m_api
// still point into the freed libraries afterwards, so callers follow it with Reset.
void ClusterMscs::UNLoadClusAPI() noexcept {
    if (m_clusApi) {
        QxWin::FreeLibrary(m_clusApi);
        m_clusApi = nullptr;
        QxConf::Trace(Trc(), 25, [] { return "clusapi.dll unloaded."; });
    }
    if (m_resUtils) {
        QxWin::FreeLibrary(m_resUtils);
        m_resUtils = nullptr;
        QxConf::Trace(Trc(), 25, [] { return "resutils.dll unloaded."; });
    }
}

// Only forgets and frees nothing, so with libraries still loaded it would leak them. The
// constructor runs it first to start from null handles and an empty table.
void ClusterMscs::Reset() noexcept {
    m_clusApi = nullptr;
    m_resUtils = nullptr;
    m_api = Api{};
}

void ClusterMscs::UnloadAfterFailure() noexcept {
    // Outer queries may still hold handles whose close functions live in these libraries, so the
    // last Query does the unloading. With no query counted, as in the constructor, it happens at
    // once.
    if (m_queryDepth > 0) {
        m_unloadPending = true;
        return;
    }
    UNLoadClusAPI();
    Reset();
}

QxWin::HCLUSTER ClusterMscs::GetClusterHandle(bool unloadDLL) {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetClusterHandle()"), __FILE__, __LINE__);
    // A failure before freed the libraries; they are needed again now.
    if (!m_clusApi) LoadAll();
    // A null name opens the cluster this machine belongs to.
    QxWin::HCLUSTER handle = m_api.OpenCluster(nullptr);
    if (!handle) {
        // Read before the unload, because freeing a library can overwrite the thread's last error.
        // ReleaseClusterHandle keeps the same order.
        const DWORD error = QxWin::GetLastError();
        if (unloadDLL) UnloadAfterFailure();
        RaiseError(QxConf::ErrorMsg(300) << error);
    }
    return handle;
}

void ClusterMscs::ReleaseClusterHandle(QxWin::HCLUSTER hCluster, bool unloadDLL) {
    if (!m_api.CloseCluster(hCluster)) {
        const DWORD error = QxWin::GetLastError();
        if (unloadDLL) UnloadAfterFailure();
        RaiseError(QxConf::ErrorMsg(302) << error);
    }
}

Cluster::ClusterState ClusterMscs::GetState() {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetState()"), __FILE__, __LINE__);
    Query query(*this);
    QxWin::HCLUSTER handle = nullptr;
    try {
        // With false the libraries stay loaded after a failed open, so asking again about a
        // cluster that is down does not load them anew. A library that cannot be loaded also ends
        // as Down, since LoadAll raises the same exception type.
        handle = GetClusterHandle(false);
    } catch (const QxConf::ClusterException&) {
        // Traced where it was raised: a cluster that cannot be opened is down.
        return Cluster::ClusterState::Down;
    }
    // Outside the try block: a cluster that opens but does not close raises an error and is not
    // reported as Down.
    ReleaseClusterHandle(handle, true);
    return Cluster::ClusterState::Up;
}

// Borrows the caller's cluster handle and leaves it open. The API gets the name as it was passed,
// while the record keeps it in lower case.
ClusterNode ClusterMscs::GetNodeByName(QxWin::HCLUSTER hCluster, const WCHAR* name) {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetNodeByName()"), __FILE__, __LINE__);
    ClusterNode node;
    ClusterNodeImpl* record = node.GetImpl();
    record->SetName(FromWide(name).ToLower());
    TracingFailures([&] {
        NodeHandle handle(m_api.OpenClusterNode(hCluster, name), m_api.CloseClusterNode);
        if (!handle) RaiseError(QxConf::ErrorMsg(306) << handle.OpenError());
        ClusterMscsBuffer id;
        FetchText([&](WCHAR* text, DWORD* chars) { return m_api.GetClusterNodeId(handle.Get(), text, chars); }, id,
                  277, 307, false);
        // The id text's decimal value, as _wtoi reads it.
        record->SetId(static_cast<std::uint16_t>(FromWide(id).ToInt()));
        id.Free();
        // A state that cannot be read comes back as CLUSTER_STATE_UNKNOWN and is stored as
        // Unknown. Unlike a failed open or id, it does not raise.
        record->SetState(NodeStateFromApi(m_api.GetClusterNodeState(handle.Get())));
    });
    return node;
}

ClusterNodes ClusterMscs::GetNodes() {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetNodes()"), __FILE__, __LINE__);
    Query query(*this);
    return TracingFailures([&] {
        ClusterNodes nodes;
        ClusterHandle cluster(*this);
        // Declared after cluster, so that on an exception it is destroyed before the cluster
        // handle it was opened from.
        ClusterEnumHandle nodeEnum(m_api.ClusterOpenEnum(cluster.Get(), QxWin::CLUSTER_ENUM_NODE),
                                   m_api.ClusterCloseEnum);
        // The loop has no bound of its own; it ends when EnumeratedName returns false for the
        // index after the last node.
        for (DWORD index = 0;; ++index) {
            ClusterMscsBuffer name;
            if (!EnumeratedName(nodeEnum, m_api.ClusterEnum, index, name, 278, 279)) break;
            nodes.GetImpl()->Add(GetNodeByName(cluster.Get(), name.Chars()));
        }
        nodeEnum.Close();
        // A close that fails here makes the whole query throw, even though the list is complete.
        cluster.Release();
        return nodes;
    });
}

String_t ClusterMscs::LocalNodeName() const {
    // A configured name takes precedence, and the system is asked only when it is empty.
    String_t name = ClusterConfig::Value("CLUSTER_LOCAL_NODENAME");
    if (!name.IsEmpty()) return name;
    // A NetBIOS computer name has at most 15 characters, so 16 bytes hold it with its terminator.
    char buffer[16] = {};
    DWORD size = sizeof buffer;
    if (!QxWin::GetComputerNameA(buffer, &size)) RaiseError(QxConf::ErrorMsg(280) << QxWin::GetLastError());
    return String_t(buffer);
}

ClusterNode ClusterMscs::ActiveNode(const String_t& groupName, const String_t& owner) {
    // A complete nested query with its own cluster handle. GetGroups pays for it once per online
    // group.
    ClusterNodes candidates = GetGroupNodes(groupName);
    try {
        // The record found carries the node's id and state, which the owner's name alone would not
        // give. Only a missing node is forgiven; other failures go on to GetGroups and end it.
        return candidates[owner];
    } catch (const QxConf::ClusterNoNodeException&) {
        // The owner cannot host every resource: no active node to name.
        return ClusterNode();
    }
}

ClusterResourceGroups ClusterMscs::GetGroups() {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetGroups()"), __FILE__, __LINE__);
    Query query(*this);
    return TracingFailures([&] {
        const String_t localNode = LocalNodeName();
        ClusterResourceGroups groups;
        ClusterHandle cluster(*this);
        ClusterEnumHandle groupEnum(m_api.ClusterOpenEnum(cluster.Get(), QxWin::CLUSTER_ENUM_GROUP),
                                    m_api.ClusterCloseEnum);
        for (DWORD index = 0;; ++index) {
            ClusterMscsBuffer name;
            if (!EnumeratedName(groupEnum, m_api.ClusterEnum, index, name, 281, 282)) break;
            ClusterResourceGroup group;
            ClusterResourceGroupImpl* record = group.GetImpl();
            const String_t groupName = FromWide(name);
            record->SetName(groupName);
            // The id is the group's position in this enumeration, counted from 0, and not an
            // identifier kept by the cluster, so it may differ after groups are added or removed.
            record->SetId(static_cast<std::uint16_t>(index));

            GroupHandle handle(m_api.OpenClusterGroup(cluster.Get(), name.Chars()), m_api.CloseClusterGroup);
            if (!handle) RaiseError(QxConf::ErrorMsg(282) << handle.OpenError());
            ClusterMscsBuffer owner;
            // The first call only serves to learn the owner's length: 5 characters lead to a
            // buffer of 6. State and owner are both taken from the second call, so that they
            // describe the same moment.
            owner.AllocateChars(1, 281);
            DWORD chars = 1;
            m_api.GetClusterGroupState(handle.Get(), owner.Chars(), &chars);
            owner.AllocateChars(static_cast<std::size_t>(chars) + 1, 281);
            chars = CharsOf(owner);
            const std::int32_t apiState = m_api.GetClusterGroupState(handle.Get(), owner.Chars(), &chars);
            const String_t ownerName = FromWide(owner);

            // Without a state mapping, failed, partially online and pending groups all stay
            // Offline. A state call that fails yields CLUSTER_STATE_UNKNOWN and is not raised.
            RGState state = RGState::Offline;
            if (m_rgStateMapOn) {
                state = MapRGState(GroupStateWord(apiState));
            } else if (apiState == QxWin::CLUSTER_GROUP_ONLINE) {
                state = RGState::Online;
            } else if (apiState == QxWin::CLUSTER_STATE_UNKNOWN) {
                state = RGState::Unknown;
            }
            // The mapped state decides, so a mapping that turns a partially online group into
            // Online gives it an active node too.
            if (state == RGState::Online) record->SetActiveNode(ActiveNode(groupName, ownerName));
            record->SetState(state);
            // A group running on another node is Online in its state and Offline in its local
            // state.
            record->SetLocalState(ownerName == localNode ? state : RGState::Offline);

            owner.Free();
            handle.Close();
            name.Free();
            groups.GetImpl()->Add(group);
        }
        groupEnum.Close();
        cluster.Release();
        return groups;
    });
}

ClusterNodes ClusterMscs::GetGroupNodes(String_t groupName) {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetGroupNodes()"), __FILE__, __LINE__);
    Query query(*this);
    return TracingFailures([&] {
        // Starting point of an intersection. With nodes a, b and c, a resource that allows a and b
        // leaves a and b; a second one that allows b and c leaves only b. A group without
        // resources keeps every node.
        std::vector<ClusterNode> hosts = GetNodes().GetImpl()->GetElements();
        ClusterHandle cluster(*this);
        const std::u16string wideName = ToWide(groupName);
        GroupHandle group(m_api.OpenClusterGroup(cluster.Get(), Wide(wideName.c_str())), m_api.CloseClusterGroup);
        if (!group) RaiseError(QxConf::ErrorMsg(289) << groupName << group.OpenError());
        GroupEnumHandle resources(m_api.ClusterGroupOpenEnum(group.Get(), QxWin::CLUSTER_GROUP_ENUM_CONTAINS),
                                  m_api.ClusterGroupCloseEnum);
        for (DWORD index = 0;; ++index) {
            ClusterMscsBuffer name;
            if (!EnumeratedName(resources, m_api.ClusterGroupEnum, index, name, 283, 284)) break;
            ResourceHandle resource(m_api.OpenClusterResource(cluster.Get(), name.Chars()), m_api.CloseClusterResource);
            // A resource that did not open becomes an empty enumeration handle carrying its open
            // error. EnumeratedName raises that error at index 0, so both kinds of failure meet in
            // one check.
            ResourceEnumHandle owners =
                resource ? ResourceEnumHandle(m_api.ClusterResourceOpenEnum(resource.Get(),
                                                                            QxWin::CLUSTER_RESOURCE_ENUM_NODES),
                                              m_api.ClusterResourceCloseEnum)
                         : ResourceEnumHandle(nullptr, m_api.ClusterResourceCloseEnum, resource.OpenError());
            std::vector<ClusterNode> possible;
            for (DWORD ownerIndex = 0;; ++ownerIndex) {
                ClusterMscsBuffer owner;
                if (!EnumeratedName(owners, m_api.ClusterResourceEnum, ownerIndex, owner, 290, 291)) break;
                possible.push_back(GetNodeByName(cluster.Get(), owner.Chars()));
            }
            owners.Close();
            resource.Close();
            // Only nodes that can host this resource too stay, in their order.
            std::vector<ClusterNode> kept;
            for (const ClusterNode& host : hosts) {
                const String_t key = host.GetName().ToLower();
                auto match = std::find_if(possible.begin(), possible.end(),
                                          [&](const ClusterNode& n) { return n.GetName().ToLower() == key; });
                // Keeps the record just read by GetNodeByName in place of the older one, so the
                // node's state is the more recent.
                if (match != possible.end()) kept.push_back(*match);
            }
            hosts.swap(kept);
        }
        resources.Close();
        group.Close();
        cluster.Release();
        ClusterNodes result;
        for (const ClusterNode& host : hosts) result.GetImpl()->Add(host);
        return result;
    });
}

void ClusterMscs::ResourceProperties(QxWin::HRESOURCE resource, std::uint32_t code, ClusterMscsBuffer& buffer,
                                     unsigned errorNumber) {
    // A buffer that already has memory is used as it is. GetVirtualIP reads the private properties
    // into the buffer of the common ones, which saves the retry when they fit.
    if (!buffer.Data()) buffer.Allocate(2, 283);
    DWORD returned = 0;
    DWORD result =
        m_api.ClusterResourceControl(resource, nullptr, code, nullptr, 0, buffer.Data(), SizeOf(buffer), &returned);
    if (result == kMoreData) {
        // The failed call has put the needed byte count into returned, so a list of 300 bytes is
        // fetched with a request for 300. A list that has grown again by the second call raises.
        buffer.Allocate(returned, 283);
        result = m_api.ClusterResourceControl(resource, nullptr, code, nullptr, 0, buffer.Data(), SizeOf(buffer),
                                              &returned);
    }
    if (result != kNoError) RaiseError(QxConf::ErrorMsg(errorNumber) << result);
}

String_t ClusterMscs::FindTextProperty(const ClusterMscsBuffer& list, const char16_t* name, unsigned errorNumber) {
    WCHAR* found = nullptr;
    // The buffer's size, not the count of bytes the control call returned.
    const DWORD result = m_api.ResUtilFindSzProperty(list.Data(), SizeOf(list), Wide(name), &found);
    // Takes ownership before the result is checked, so a returned text is freed even if the next
    // line throws.
    std::unique_ptr<WCHAR, LocalFreer> text(found);
    if (result != kNoError) RaiseError(QxConf::ErrorMsg(errorNumber) << result);
    // A successful call without a text gives an empty string, which the caller cannot tell from an
    // empty property.
    return text ? FromWide(text.get()) : String_t("");
}

String_t ClusterMscs::GetVirtualIP(String_t groupName) {
    QxMubTrc::BlockTrace_t block(BlockTrc(), 9, String_t("ClusterMscs::GetVirtualIP()"), __FILE__, __LINE__);
    Query query(*this);
    return TracingFailures([&] {
        // Stays empty when the group holds no resource of type IP Address. Callers have to read
        // that as no address, since failures raise.
        String_t address("");
        ClusterHandle cluster(*this);
        const std::u16string wideName = ToWide(groupName);
        GroupHandle group(m_api.OpenClusterGroup(cluster.Get(), Wide(wideName.c_str())), m_api.CloseClusterGroup);
        if (!group) RaiseError(QxConf::ErrorMsg(282) << group.OpenError());
        GroupEnumHandle resources(m_api.ClusterGroupOpenEnum(group.Get(), QxWin::CLUSTER_GROUP_ENUM_CONTAINS),
                                  m_api.ClusterGroupCloseEnum);
        for (DWORD index = 0;; ++index) {
            ClusterMscsBuffer name;
            if (!EnumeratedName(resources, m_api.ClusterGroupEnum, index, name, 283, 284)) break;
            ResourceHandle resource(m_api.OpenClusterResource(cluster.Get(), name.Chars()), m_api.CloseClusterResource);
            if (!resource) RaiseError(QxConf::ErrorMsg(285) << resource.OpenError());
            ClusterMscsBuffer properties;
            ResourceProperties(resource.Get(), QXWIN_CLUSCTL_RESOURCE_GET_COMMON_PROPERTIES, properties, 285);
            // The type is a common property and the address a private one, so the type has to be
            // compared before the next ResourceProperties call overwrites the buffer.
            if (FindTextProperty(properties, u"Type", 286) == String_t("IP Address")) {
                QxConf::Trace(Trc(), 25, [] { return "Resource type IP Address found."; });
                ResourceProperties(resource.Get(), QXWIN_CLUSCTL_RESOURCE_GET_PRIVATE_PROPERTIES, properties, 287);
                // No early end: of several addresses the last one counts.
                address = FindTextProperty(properties, u"Address", 288);
            }
            properties.Free();
            resource.Close();
        }
        // Closed from the inside out, each handle before the one it was opened from.
        resources.Close();
        QxConf::Trace(Trc(), 25, [&] { return "IP Address found: " + address; });
        group.Close();
        cluster.Release();
        return address;
    });
}

}  // namespace QxConfCluster
