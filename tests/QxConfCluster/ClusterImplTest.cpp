// The adapter base: state words, the resource-group state mapping, the
// answers of queries an adapter leaves alone, the constants, the texts.

#include "ClusterTestSupport.h"

#include <QxConfCluster/ClusterTexts.h>

#include <QxMub/Log_t.h>
#include <QxMub/RefPtr_t.h>

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using QxConfCluster::ClusterImpl;
using QxConfCluster::ClusterNode;
using NodeState = ClusterNode::NodeState;
using ClusterState = Cluster::ClusterState;

// An adapter with the tables of a product whose words are not those of its
// mapping, so that the table and the mapping can be told apart.
class WordAdapter : public ClusterImpl {
public:
    // The key selects the section "conf.cluster.RGState." plus productKey. With "HACMP" the tests
    // supply that section and the mapping is on; with "NONE" there is none and it stays off. The
    // type is HACMP in both cases.
    explicit WordAdapter(const char* productKey) {
        m_type = Cluster::ClusterType::HACMP;
        // The empty word is listed on purpose: it lets a test see that a null word is looked up as
        // the empty one, since an unlisted word would give Unknown instead.
        m_nodeStates = {{String_t("UP"), NodeState::Online}, {String_t("DOWN"), NodeState::Offline},
                        {String_t(""), NodeState::Offline}};
        // The group table holds only ONLINE and OFFLINE, so a word such as STABLE can get a group
        // state other than Unknown only through the mapping.
        m_groupStates = {{String_t("ONLINE"), State::Online}, {String_t("OFFLINE"), State::Offline}};
        m_clusterStates = {{String_t("STABLE"), ClusterState::Up}, {String_t("DOWN"), ClusterState::Down}};
        OpenRGStateMapping(String_t(productKey));
    }
    using ClusterImpl::ClusterStateOf;
    using ClusterImpl::GroupStateOf;
    using ClusterImpl::NodeStateOf;
    bool MappingOn() const { return m_rgStateMapOn; }
};

// These tests create their adapters directly and not through the factory, so they need no rule, no
// registration and no CLUSTER_TYPE.
class ClusterImplTest : public ClusterTest {};

// Letter case is ignored in the mapped value but not in the word that is looked up: "w_online =
// online" gives Online, while W_ONLINE finds no key. A missing word, an empty value and a value
// that is none of the state names all give Offline.
TEST_F(ClusterImplTest, MapRGStateReadsTheMappedValueIgnoringCase) {
    WriteDefaults(
        "[conf.cluster.RGState.HACMP]\n"
        "w_online = online\nw_ONLINE = ONLINE\nw_unknown = Unknown\nw_offline = OFFLINE\n"
        "w_empty =\nw_other = ONLINE_NOT\nw_blank = \" \"\n");
    QxMubRef::RefPtr_t<WordAdapter> adapter(new WordAdapter("HACMP"));
    // Offline is also the answer for a word that is not found, so without this check several rows
    // could pass although the section was never read.
    ASSERT_TRUE(adapter->MappingOn());
    const struct {
        const char* word;
        State expected;
    } cases[] = {
        {"w_online", State::Online},   {"w_ONLINE", State::Online}, {"w_unknown", State::Unknown},
        {"w_offline", State::Offline}, {"w_empty", State::Offline}, {"w_other", State::Offline},
        {"w_blank", State::Offline},   {"absent", State::Offline},  {"W_ONLINE", State::Offline},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adapter->MapRGState(String_t(c.word)), c.expected) << c.word;
    }
}

// Both adapters have the same tables and differ only in the mapping. A word must match as a whole,
// with no trimming and no change of case, so "up" and "UP " are unknown node states.
TEST_F(ClusterImplTest, StateWordsAreLookedUpWholeAndExactly) {
    // These values contradict the tables so that the source of an answer shows: ONLINE is Online
    // by the table but Unknown by the mapping, and STABLE is no group word in the table but Online
    // by the mapping.
    WriteDefaults("[conf.cluster.RGState.HACMP]\nONLINE = UNKNOWN\nSTABLE = ONLINE\n");
    QxMubRef::RefPtr_t<WordAdapter> mapped(new WordAdapter("HACMP"));
    QxMubRef::RefPtr_t<WordAdapter> unmapped(new WordAdapter("NONE"));
    ASSERT_TRUE(mapped->MappingOn());
    ASSERT_FALSE(unmapped->MappingOn());

    const struct {
        const char* word;
        NodeState node;
        ClusterState cluster;
        // A word that is not listed gives Unknown here, but Offline when the mapping is on.
        State groupByTable;
        // With the mapping on the table is not consulted, not even for a word missing from the
        // section. UP, for example, gives Offline and not the Unknown of the table.
        State groupByMapping;
    } cases[] = {
        {"UP", NodeState::Online, ClusterState::Unknown, State::Unknown, State::Offline},
        {"DOWN", NodeState::Offline, ClusterState::Down, State::Unknown, State::Offline},
        {"up", NodeState::Unknown, ClusterState::Unknown, State::Unknown, State::Offline},
        {"UP ", NodeState::Unknown, ClusterState::Unknown, State::Unknown, State::Offline},
        {"", NodeState::Offline, ClusterState::Unknown, State::Unknown, State::Offline},
        {"STABLE", NodeState::Unknown, ClusterState::Up, State::Unknown, State::Online},
        {"ONLINE", NodeState::Unknown, ClusterState::Unknown, State::Online, State::Unknown},
        {"OFFLINE", NodeState::Unknown, ClusterState::Unknown, State::Offline, State::Offline},
    };
    for (const auto& c : cases) {
        const String_t word(c.word);
        EXPECT_EQ(unmapped->NodeStateOf(word), c.node) << c.word;
        EXPECT_EQ(unmapped->ClusterStateOf(word), c.cluster) << c.word;
        EXPECT_EQ(unmapped->GroupStateOf(word), c.groupByTable) << c.word;
        EXPECT_EQ(mapped->GroupStateOf(word), c.groupByMapping) << c.word;
    }
    EXPECT_EQ(unmapped->NodeStateOf(String_t()), NodeState::Offline);  // null reads as the empty word
}

// Records what goes to the application log.
class RecordingLog : public QxMubLog::Log_t {
public:
    // SetApplicationLog hands back the log it replaces, and the destructor puts that one back.
    // Objects of this class must therefore end in the reverse order of their creation.
    RecordingLog() : m_previous(QxMubLog::SetApplicationLog(this)) {}
    ~RecordingLog() override { QxMubLog::SetApplicationLog(m_previous); }
    // Messages are added in the order they are logged, so an index into m_messages tells which
    // call wrote them.
    void Write(const QxMubMsg::MessageList_t& messages, unsigned) override { m_messages.Add(messages); }
    QxMubMsg::MessageList_t m_messages;

private:
    // Not owned. Without putting it back, the application log would still point to this object
    // after its end.
    QxMubLog::Log_t* m_previous;
};

// Sets a type and overrides nothing, so each query reaches the base class, whose message must then
// show the type of the derived adapter.
class BareSc : public ClusterImpl {
public:
    BareSc() { m_type = Cluster::ClusterType::SC; }
};

// A query that an adapter does not override throws its own message number with the numeric type in
// the text, and the same message goes to the application log. The recording log is therefore
// installed before the first call.
TEST_F(ClusterImplTest, QueriesNotImplementedNameTheAdapterTypeAndAreLogged) {
    RecordingLog log;
    // The base class can be created by itself. Its type stays Unknown, whose value 7 appears in
    // the message texts below.
    QxMubRef::RefPtr_t<ClusterImpl> bare(new ClusterImpl);
    QxMubRef::RefPtr_t<ClusterImpl> sc(new BareSc);
    EXPECT_EQ(bare->GetType(), Cluster::ClusterType::Unknown);
    EXPECT_EQ(bare->GetName(), String_t(""));

    const struct {
        unsigned number;
        std::function<void(ClusterImpl&)> call;
        const char* text;
    } cases[] = {
        {214, [](ClusterImpl& c) { c.GetState(); }, "GetState() is not implemented for this cluster type (%1)."},
        {215, [](ClusterImpl& c) { c.GetNodes(); }, "GetNodes() is not implemented for this cluster type (%1)."},
        {216, [](ClusterImpl& c) { c.GetGroups(); }, "GetGroups() is not implemented for this cluster type (%1)."},
        {217, [](ClusterImpl& c) { c.GetGroupNodes(String_t("g")); },
         "GetGroupNodes() is not implemented for this cluster type (%1)."},
        {672, [](ClusterImpl& c) { c.GetVirtualIP(String_t("g")); },
         "GetVirtualIP() is not implemented for this cluster type (%1)."},
    };
    for (const auto& c : cases) {
        // The braced list needs pairs of one type. That works because sc is held as a pointer to
        // ClusterImpl and not to BareSc.
        for (auto [adapter, typeText] : {std::pair{bare.Get(), "7"}, std::pair{sc.Get(), "1"}}) {
            std::string expected = c.text;
            // Replaces the two characters of the placeholder: 214 for the SC adapter must end in
            // "(1)." and for the bare one in "(7).".
            expected.replace(expected.find("%1"), 2, typeText);
            try {
                c.call(*adapter);
                ADD_FAILURE() << c.number;
            } catch (const QxConf::ClusterException& e) {
                EXPECT_EQ(FirstNumber(e), c.number);
                EXPECT_EQ(FirstText(e), expected);
            }
        }
    }
    // Five queries on two adapters make ten messages, in call order: the first is 214 from the
    // bare adapter and the last 672 from the SC one. The check also protects the indexes used
    // next.
    ASSERT_EQ(log.m_messages.Size(), 10u);
    EXPECT_EQ(log.m_messages[0].GetNumber(), 214u);
    EXPECT_EQ(log.m_messages[9].GetNumber(), 672u);
}

TEST(ClusterBase, ConstantsAndTheDetectedFlag) {
    EXPECT_EQ(QxConfCluster::ClusterBase::Get_msgIndent(), 10);
    EXPECT_EQ(QxConfCluster::ClusterBase::Get_maxLine(), 80);
    EXPECT_EQ(QxConfCluster::ClusterBase::Get_qxclusterinfo_cli(), String_t("qxclusterinfo"));
    EXPECT_EQ(QxConfCluster::ClusterBase::Get_qxappinstance_cli(), String_t("qxappinstance"));
    EXPECT_EQ(QxConfCluster::ClusterBase::Get_component_id(), String_t("conf.cluster"));
    // The flag is static and shared by all tests of the process, so its value is saved here and
    // put back at the end.
    const bool before = QxConfCluster::ClusterBase::GetClusterEnvDetected();
    QxConfCluster::ClusterBase::SetClusterEnvDetected(true);
    EXPECT_TRUE(QxConfCluster::ClusterBase::GetClusterEnvDetected());
    QxConfCluster::ClusterBase::SetClusterEnvDetected(before);
}

// The texts serve as setting values as well as for display, so they must parse back to their type.
// MSCS has a text but no daemon file; under the Unix rule it can be reached only through the
// setting.
TEST(ClusterTexts, DisplayTextsAndDaemonFilesInValueOrder) {
    using T = Cluster::ClusterType;
    const struct {
        T type;
        const char* text;
        const char* daemon;
    } types[] = {
        {T::VCS, "VERITAS Cluster Server (VCS)", "/opt/VRTSvcs/bin/had"},
        {T::SC, "Sun Cluster (SC)", "/usr/cluster/lib/sc/clexecd"},
        {T::PRV, "Parvane (PVS)", "/usr/lbin/prvd"},
        {T::HACMP, "AIX Cluster (HACMP)", "/usr/es/sbin/cluster/clstrmgr"},
        {T::ZCR, "Zeb64 Cluster (ZCR)", "/usr/sbin/zebd"},
        {T::RHAS, "Red Hat Advanced Server (RHAS)", "/sbin/clusvcmgrd"},
        {T::MSCS, "Microsoft Cluster Server (MSCS)", ""},
        {T::Unknown, "Unknown", ""},
        {static_cast<T>(8), "Unknown", ""},
        {static_cast<T>(-1), "Unknown", ""},
    };
    for (const auto& c : types) {
        EXPECT_EQ(QxConfCluster::ClusterTypeText(c.type), String_t(c.text));
        EXPECT_EQ(QxConfCluster::DaemonFile(c.type), String_t(c.daemon)) << c.text;
        T parsed = T::Unknown;
        // Only the values 0 to 6 name a product. The text "Unknown" is refused like any other
        // foreign text, which is why a CLUSTER_TYPE of "Unknown" leaves the choice to detection.
        const bool names = static_cast<int>(c.type) >= 0 && static_cast<int>(c.type) < 7;
        EXPECT_EQ(QxConfCluster::ClusterTypeFromText(String_t(c.text), parsed), names) << c.text;
        if (names) {
            EXPECT_EQ(parsed, c.type);
        }
    }
    T parsed = T::Unknown;
    // The comparison is exact, letter case included.
    EXPECT_FALSE(QxConfCluster::ClusterTypeFromText(String_t("sun cluster (sc)"), parsed));

    // The array index is the state value: 1 is Online and 2 is Offline. The 3 lies past the last
    // named value and must fall back to the text of 0.
    const char* states[] = {"Unknown", "Online", "Offline", "Unknown"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QxConfCluster::NodeStateText(static_cast<NodeState>(i)), String_t(states[i]));
        EXPECT_EQ(QxConfCluster::RGStateText(static_cast<State>(i)), String_t(states[i]));
        EXPECT_EQ(QxConfCluster::InstanceStateText(i), String_t(states[i]));
    }
    const char* clusterStates[] = {"Unknown", "Up", "Down", "Unknown"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QxConfCluster::ClusterStateText(static_cast<ClusterState>(i)), String_t(clusterStates[i]));
    }
}

}  // namespace
}  // namespace QxClusterTest
