// The cluster handle, the adapter factory under both rules, and the
// on-demand virtual address of a group.

#include "ClusterTestSupport.h"
#include "SelfAssign.h"

#include <QxConfCluster/ClusterTexts.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace QxClusterTest {
namespace {

using T = Cluster::ClusterType;
using Rule = ClusterAdapters::Rule;

// Stands for an installed VCS in registry.ini. The Windows-rule rows without the key write an
// empty file in its place, so no row depends on what the row before it left behind.
const char* const kVcsKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VERITAS\\VCS\\Base]\nHomeDirectory = C:\\VCS\n";

// Each test sets the rule, registers scripted adapters and writes CLUSTER_TYPE before it makes a
// handle. That order matters because the constructor of Cluster does the detection and throws when
// it fails, so a setting written later would miss it.
class FactoryTest : public ClusterTest {
protected:
    // An empty clusterType writes empty defaults, so the key is absent rather than set to an empty
    // value. With Text(T::SC) the line reads "CLUSTER_TYPE = Sun Cluster (SC)".
    void Configure(const std::string& clusterType) {
        WriteDefaults(clusterType.empty() ? "" : "[conf.cluster]\nCLUSTER_TYPE = " + clusterType + "\n");
    }
    // Relies on the seven products having the values 0 to 6, which also index m_scripts. A type in
    // missing is only skipped: a creator or script from an earlier call stays as it was.
    void RegisterAllBut(std::set<T> missing = {}) {
        for (int i = 0; i < 7; ++i) {
            if (!missing.count(static_cast<T>(i))) m_scripts[i] = Register(static_cast<T>(i));
        }
    }
    // The product of the adapter the factory built, or nullopt for 211.
    std::optional<T> Detect() {
        try {
            Cluster cluster;
            // One handle must build exactly one adapter, that of the type it reports. The count
            // can be 1 in every table row only because each row registers anew; MSCS alone is
            // built in several rows.
            EXPECT_EQ(m_scripts[static_cast<int>(cluster.GetType())]->built, 1);
            return cluster.GetType();
        } catch (const QxConf::ClusterException& e) {
            // Only 211 is an accepted failure. A ClusterException with another number fails these
            // checks, although the function still returns nullopt to its caller.
            EXPECT_EQ(FirstNumber(e), 211u);
            EXPECT_EQ(FirstText(e), "Cluster environment is not detected.");
            EXPECT_EQ(e.GetMessageList()[0].GetSeverity(), QxMubMsg::Severity_e::Info);
            return std::nullopt;
        }
    }
    // Indexed by the value of the type. The pointers are null until RegisterAllBut fills them, and
    // Detect reads one only after a handle was made.
    std::shared_ptr<Script> m_scripts[7];
};

// The full display text is what CLUSTER_TYPE must hold to name a product.
std::string Text(T type) { return QxConfCluster::ClusterTypeText(type).Str(); }

// Two outcomes exist here: VCS with the registry key, MSCS without it. The setting changes nothing
// unless it is the exact text of the other of these two, and then the result is 211. For example,
// the key with the MSCS text is refused, while the key with the RHAS text still gives VCS.
TEST_F(FactoryTest, WindowsRuleTheRegistryDecidesAndTheSettingOnlyVetoes) {
    ClusterAdapters::SetRule(Rule::Windows);
    const struct {
        bool vcsKey;
        std::string clusterType;
        std::optional<T> expected;
    } cases[] = {
        {false, "", T::MSCS},
        {false, Text(T::MSCS), T::MSCS},
        {false, Text(T::VCS), std::nullopt},
        {false, Text(T::SC), T::MSCS},
        {false, "anything at all", T::MSCS},
        {false, "microsoft cluster server (mscs)", T::MSCS},
        {true, "", T::VCS},
        {true, Text(T::VCS), T::VCS},
        {true, Text(T::MSCS), std::nullopt},
        {true, Text(T::RHAS), T::VCS},
        {true, "Unknown", T::VCS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vcsKey ? "key, " : "no key, ") + "CLUSTER_TYPE '" + c.clusterType + "'");
        // All seven adapters are present in each row, so a nullopt comes from the rule and not
        // from a product without an adapter.
        RegisterAllBut();
        // Daemon files do not count under this rule.
        AddProductFile(QxConfCluster::DaemonFile(T::SC).Str());
        WriteSettingsFile("registry.ini", c.vcsKey ? kVcsKey : "");
        Configure(c.clusterType);
        EXPECT_EQ(Detect(), c.expected);
    }
}

// A setting that is exactly a product's text wins, even with no daemon file of that product.
// Otherwise the daemon files are tried in the order of the type values, not in the order the row
// lists them: ZCR (4), HACMP (3) and PRV (2) together give PRV.
TEST_F(FactoryTest, UnixRuleTheSettingWhenItNamesAProductElseTheFirstDaemonFound) {
    ClusterAdapters::SetRule(Rule::Unix);
    const struct {
        std::vector<T> daemons;
        std::string clusterType;
        std::optional<T> expected;
        // Products left without a creator. One that is named or found but has no adapter ends as
        // 211.
        std::set<T> withoutAdapter;
    } cases[] = {
        {{}, "", std::nullopt, {}},
        {{T::RHAS}, "", T::RHAS, {}},
        {{T::RHAS, T::SC}, "", T::SC, {}},
        {{T::ZCR, T::HACMP, T::PRV}, "", T::PRV, {}},
        {{T::VCS, T::RHAS}, "", T::VCS, {}},
        {{}, Text(T::HACMP), T::HACMP, {}},
        {{T::RHAS}, Text(T::SC), T::SC, {}},
        {{}, Text(T::MSCS), T::MSCS, {}},
        {{T::RHAS}, "Unknown", T::RHAS, {}},
        {{T::RHAS}, "Red Hat", T::RHAS, {}},
        {{T::RHAS}, "red hat advanced server (rhas)", T::RHAS, {}},
        {{T::HACMP}, "", std::nullopt, {T::HACMP}},
        {{}, Text(T::ZCR), std::nullopt, {T::ZCR}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("CLUSTER_TYPE '" + c.clusterType + "', " + std::to_string(c.daemons.size()) + " daemons");
        // Daemon files stay on disk between rows. If the SC file of the third row were left, the
        // fourth would answer SC instead of PRV.
        std::filesystem::remove_all(m_products.Path());
        std::filesystem::create_directories(m_products.Path());
        for (T daemon : c.daemons) AddProductFile(QxConfCluster::DaemonFile(daemon).Str());
        // The registry does not count under this rule.
        WriteSettingsFile("registry.ini", kVcsKey);
        RegisterAllBut(c.withoutAdapter);
        // Skipping the registration is not enough, because the creators of earlier rows are still
        // in place; a null creator takes them out.
        for (T missing : c.withoutAdapter) ClusterAdapters::SetCreator(missing, nullptr);
        Configure(c.clusterType);
        EXPECT_EQ(Detect(), c.expected);
    }
}

// Both rules must end in 211 although a daemon file is there. m_scripts is still all null in this
// test, so Detect depends on the constructor throwing before the script is looked up.
TEST_F(FactoryTest, WithoutAdaptersNoClusterIsDetected) {
    AddProductFile(QxConfCluster::DaemonFile(T::RHAS).Str());
    for (Rule rule : {Rule::Windows, Rule::Unix}) {
        ClusterAdapters::SetRule(rule);
        EXPECT_EQ(Detect(), std::nullopt);
    }
}

// The adapter's own exception must leave the Cluster constructor with its text intact and not be
// turned into 211, which would hide why a detected cluster cannot be used.
TEST_F(FactoryTest, AFailingAdapterConstructorPassesUnchanged) {
    ClusterAdapters::SetRule(Rule::Unix);
    auto script = Register(T::SC);
    script->constructorFails = true;
    Configure(Text(T::SC));
    try {
        Cluster cluster;
        ADD_FAILURE();
    } catch (const QxConf::ClusterException& e) {
        EXPECT_EQ(FirstText(e), "adapter cannot start");
    }
}

// The counts of built and destroyed adapters show who owns what: each default-made handle owns a
// new adapter, while copying and assigning only share one.
TEST_F(FactoryTest, EveryHandleBuildsAnAdapterAndCopiesShareIt) {
    ClusterAdapters::SetRule(Rule::Unix);
    auto script = Register(T::SC);
    Configure(Text(T::SC));
    {
        std::optional<Cluster> first;
        first.emplace();
        Cluster second;
        EXPECT_EQ(script->built, 2);
        Cluster copy = *first;
        // The optional lets the first handle end early. Its adapter survives because copy still
        // holds it.
        first.reset();
        EXPECT_EQ(script->destroyed, 0);
        EXPECT_EQ(copy.GetName(), String_t("testcluster"));
        copy = second;  // the first adapter goes with its last handle
        EXPECT_EQ(script->destroyed, 1);
        QxTest::AssignToItself(copy);  // keeps the adapter
        EXPECT_EQ(script->destroyed, 1);
        EXPECT_EQ(copy.GetType(), T::SC);
        // Queries reach the adapter; those it leaves alone answer "not implemented".
        EXPECT_EQ(copy.GetGroups().Count(), 0);
        EXPECT_THROW(copy.GetState(), QxConf::ClusterException);
    }
    // The second adapter was held by second and copy. Both end with the block, so the count
    // reaches 2, equal to the number built.
    EXPECT_EQ(script->destroyed, 2);
}

class VirtualAddressTest : public ClusterTest {
protected:
    // Naming SC in the setting lets detection succeed without a daemon file; a test only has to
    // register the SC adapter.
    VirtualAddressTest() {
        ClusterAdapters::SetRule(Rule::Unix);
        WriteDefaults("[conf.cluster]\nCLUSTER_TYPE = " + Text(T::SC) + "\n");
    }
    // The group is made by hand, not by a cluster query, so no adapter is built until its address
    // is asked for. Its name is what the adapter receives.
    QxConfCluster::ClusterResourceGroup NewGroup() {
        QxConfCluster::ClusterResourceGroup group;
        group.GetImpl()->SetName(String_t("web"));
        return group;
    }
};

// The first call makes a cluster handle, asks the adapter and keeps the answer. Null and empty are
// answers too, so a null value cannot serve as the mark for "not asked yet".
TEST_F(VirtualAddressTest, AnAnswerIsAskedOnceEvenWhenNullOrEmpty) {
    const struct {
        const char* name;
        String_t answer;
    } cases[] = {{"text", String_t("10.1.2.3")}, {"empty", String_t("")}, {"null", String_t()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = Register(T::SC);
        std::vector<String_t> asked;
        // The function holds references to asked and c, which last for one turn of the loop. The
        // next turn registers a new script before it asks again.
        script->virtualIP = [&](const String_t& group) {
            asked.push_back(group);
            return c.answer;
        };
        QxConfCluster::ClusterResourceGroup group = NewGroup();
        // Copied before the first question, to show that copies share the answer: three calls on
        // two handles make one query.
        QxConfCluster::ClusterResourceGroup copy = group;
        EXPECT_EQ(group.GetVirtualIP(), c.answer);
        EXPECT_EQ(group.GetVirtualIP(), c.answer);
        EXPECT_EQ(copy.GetVirtualIP(), c.answer);
        EXPECT_EQ(script->virtualIPQueries, 1);
        EXPECT_EQ(script->built, 1);
        EXPECT_EQ(script->destroyed, 1);  // the handle is released after the answer
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], String_t("web"));
    }
}

// Only an answer is kept, never a failure. The query count runs from 0 after the failed detection
// to 1 for the thrown error and 2 for the answer, stays at 2 for the repeated call, and reaches 4
// with the two unanswered queries.
TEST_F(VirtualAddressTest, AFailureIsAskedAgain) {
    // No adapter yet: the detection fails.
    QxConfCluster::ClusterResourceGroup group = NewGroup();
    EXPECT_THROW(group.GetVirtualIP(), QxConf::ClusterException);

    auto script = Register(T::SC);
    bool fail = true;
    script->virtualIP = [&](const String_t&) {
        if (fail) throw QxConf::ClusterException(QxMubMsg::CreateError_t(String_t("query failed")));
        return String_t("192.0.2.7");
    };
    EXPECT_THROW(group.GetVirtualIP(), QxConf::ClusterException);
    EXPECT_EQ(script->virtualIPQueries, 1);
    fail = false;
    EXPECT_EQ(group.GetVirtualIP(), String_t("192.0.2.7"));
    EXPECT_EQ(group.GetVirtualIP(), String_t("192.0.2.7"));
    EXPECT_EQ(script->virtualIPQueries, 2);

    // An adapter that leaves the query alone fails with 672, and is asked again.
    QxConfCluster::ClusterResourceGroup other = NewGroup();
    // The first group already holds its answer and would not ask again, hence the new one. The
    // query is counted even though no function is set.
    script->virtualIP = nullptr;
    for (int i = 0; i < 2; ++i) {
        try {
            other.GetVirtualIP();
            ADD_FAILURE();
        } catch (const QxConf::ClusterException& e) {
            EXPECT_EQ(FirstNumber(e), 672u);
        }
    }
    EXPECT_EQ(script->virtualIPQueries, 4);
}

}  // namespace
}  // namespace QxClusterTest
