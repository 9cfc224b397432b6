// Texts lists, instances and applications, and their duplicate-name lists.

#include "ClusterTestSupport.h"

#include <QxConfCluster/Application.h>
#include <QxConfCluster/ApplicationImpl.h>
#include <QxConfCluster/Applications.h>
#include <QxConfCluster/Instance.h>
#include <QxConfCluster/InstanceImpl.h>
#include <QxConfCluster/Instances.h>
#include <QxConfCluster/Strings.h>

#include "TraceCapture.h"
#include "FakeResolver.h"

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using QxConfCluster::Application;
using QxConfCluster::Applications;
using QxConfCluster::ClusterNode;
using QxConfCluster::ClusterResourceGroup;
using QxConfCluster::Instance;
using QxConfCluster::Instances;
using QxConfCluster::Strings;
using IState = Instance::InstanceState;

// The same separator that the loader sets. It is unlikely text for a name, which lets a list be
// one string and still be searched for whole names.
const String_t kSep("~@$#%~");

// A list in the loader's form: the separator, then each name and the separator.
String_t List(std::initializer_list<const char*> names) {
    // Starting with the separator puts one on both sides of every name: a and b give
    // ~@$#%~a~@$#%~b~@$#%~, and no names give the bare separator.
    String_t list = kSep;
    for (const char* n : names) list += String_t(n) + kSep;
    return list;
}

// Passes only if f throws ClusterNoNodeException with the index text. Another exception type is
// not caught here and fails the calling test.
template <typename F>
void ExpectIndexError(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no index error";
    } catch (const QxConf::ClusterNoNodeException& e) {
        EXPECT_EQ(FirstText(e), "><Index is out of range.");
    }
}

// Builds instances and applications directly through their GetImpl() records, without
// configuration files or a cluster, so that each test controls names, states and duplicate lists
// itself.
class ApplicationModelTest : public ClusterTest {
protected:
    // Only the name is set. Until a test adds an address for thishost, a new instance reports this
    // short name as its local host.
    ApplicationModelTest() { m_resolver.SetLocalName("thishost"); }

    // The local host is taken while the Instance is constructed, so a test must write its defaults
    // or fill the resolver before calling this.
    Instance MakeInstance(const char* name, IState state, const char* group = "grp", const char* node = "") {
        Instance instance;
        QxConfCluster::InstanceImpl* impl = instance.GetImpl();
        impl->SetName(String_t(name));
        impl->SetState(state);
        ClusterResourceGroup g;
        g.GetImpl()->SetName(String_t(group));
        g.GetImpl()->SetId(1);
        impl->SetResourceGroup(g);
        ClusterNode n;
        n.GetImpl()->SetName(String_t(node));
        impl->SetActiveNode(n);
        return instance;
    }

    // The duplicate list is taken as given and not worked out from the names, so the caller has to
    // pass one that fits them.
    Instances MakeInstances(std::initializer_list<const char*> names, const String_t& duplicates) {
        Instances instances;
        for (const char* n : names) instances.GetImpl()->Add(MakeInstance(n, IState::Online));
        instances.GetImpl()->SetDuplicateList(duplicates);
        // The list can only be searched or displayed with the separator it was built with, so the
        // two are set together.
        instances.GetImpl()->SetSeparator(kSep);
        return instances;
    }

    Application MakeApplication(const char* name, std::initializer_list<const char*> instances,
                                const String_t& duplicates) {
        Application app;
        app.GetImpl()->SetName(String_t(name));
        for (const char* n : instances) app.GetImpl()->AddInstance(MakeInstance(n, IState::Online));
        // GetInstances() returns a handle on the application's own list, so what is set through it
        // stays with the application.
        app.GetInstances().GetImpl()->SetDuplicateList(duplicates);
        app.GetInstances().GetImpl()->SetSeparator(kSep);
        return app;
    }

    QxTest::FakeResolver m_resolver;
};

TEST(ClusterStrings, AddAnswersTheIndexAndCopiesShareTheList) {
    Strings list;
    // Copied while still empty, to show that entries added later through one handle appear in the
    // other.
    Strings copy = list;
    EXPECT_EQ(list.Add(String_t("first")), 0);
    EXPECT_EQ(list.Add(String_t("second")), 1);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[1], String_t("second"));
    // Two entries make 0 and 1 the valid indexes, so 2 is the first one past the end.
    ExpectIndexError([&] { (void)list[2]; });
    ExpectIndexError([&] { (void)list[-1]; });

    Strings other;
    other = copy;
    const Strings& alias = other;
    other = alias;  // assigning a handle to itself keeps the list
    other.Add(String_t("third"));
    // The third entry was added through other, which reached this list by way of copy; all the
    // handles still refer to one list.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(QxConfCluster::String().GetText(), String_t("")) << "empty, not null";
}

TEST_F(ApplicationModelTest, ANewInstanceTakesTheLocalHostFromTheKeyOrThisMachine) {
    // This instance is created before the key is written and falls back to the machine's name. The
    // next one is created afterwards and takes nodeA.
    EXPECT_EQ(Instance().GetLocalHost(), String_t("thishost"));
    WriteDefaults("[conf.cluster]\nCLUSTER_LOCAL_NODENAME = nodeA\n");
    Instance instance;
    EXPECT_EQ(instance.GetLocalHost(), String_t("nodeA"));
    EXPECT_EQ(instance.GetName(), String_t(""));
    EXPECT_EQ(instance.GetState(), IState::Unknown);
    EXPECT_FALSE(instance.IsNodeLocalResponsible());
    EXPECT_EQ(instance.GetResourceGroup().GetName(), String_t(""));
}

// With a configured name the answer is true only when the state is Online and the active node has
// exactly the same text; a does not match A.
TEST_F(ApplicationModelTest, ActiveNodeLocalWithAConfiguredNodeNameComparesTexts) {
    WriteDefaults("[conf.cluster]\nCLUSTER_LOCAL_NODENAME = A\n");
    const struct {
        const char* node;
        IState state;
        bool local;
    } cases[] = {
        {"A", IState::Online, true},   {"A", IState::Offline, false}, {"A", IState::Unknown, false},
        {"B", IState::Online, false},  {"B", IState::Offline, false}, {"a", IState::Online, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeInstance("i", c.state, "g", c.node).IsActiveNodeLocal(), c.local) << c.node;
    }
    EXPECT_EQ(m_resolver.Lookups(), 0) << "no name is resolved";
}

TEST_F(ApplicationModelTest, ActiveNodeLocalWithoutANodeNameResolvesTheActiveNode) {
    m_resolver.Add("thishost", "thishost.example", "10.0.0.1");
    // n1 is another name for this machine. Comparing texts would miss it, but it resolves to the
    // same host and address as thishost.
    m_resolver.Add("n1", "thishost.example", "10.0.0.1");
    m_resolver.Add("n2", "elsewhere.example", "10.0.0.2");
    ASSERT_EQ(Instance().GetLocalHost(), String_t("thishost.example"));
    EXPECT_TRUE(MakeInstance("i", IState::Online, "g", "n1").IsActiveNodeLocal());
    // Being on this machine is not enough: the instance must also be online.
    EXPECT_FALSE(MakeInstance("i", IState::Offline, "g", "n1").IsActiveNodeLocal());
    EXPECT_FALSE(MakeInstance("i", IState::Online, "g", "n2").IsActiveNodeLocal());

    TraceCapture traces;
    // Switched on before the call, since the warning is written while the name is being resolved.
    QxMubTrc::TraceObj_t::Configure("conf.cluster=0x1ff");
    EXPECT_FALSE(MakeInstance("i", IState::Online, "g", "unresolvable").IsActiveNodeLocal());
    EXPECT_TRUE(traces.Contains("Ignoring RuntimeException in IsActiveNodeLocal(): '")) << "a warning, no exception";
}

// State and active node play no part in equality, so an instance that went offline still equals
// its earlier self.
TEST_F(ApplicationModelTest, InstancesAreEqualByNameAndResourceGroup) {
    EXPECT_TRUE(MakeInstance("i", IState::Online, "g") == MakeInstance("i", IState::Offline, "g"));
    EXPECT_FALSE(MakeInstance("i", IState::Online, "g") == MakeInstance("i", IState::Online, "h"));
    EXPECT_FALSE(MakeInstance("i", IState::Online, "g") == MakeInstance("j", IState::Online, "g"));

    Instance a = MakeInstance("i", IState::Online);
    Instance b = a;
    a.GetImpl()->SetName(String_t("renamed"));
    EXPECT_EQ(b.GetName(), String_t("renamed")) << "copies share the record";
}

TEST_F(ApplicationModelTest, InstanceLookupByName) {
    // The repeated a1 is refused because it is in the list passed here, while Web is not listed
    // and can be looked up.
    Instances instances = MakeInstances({"a1", "Web", "a1"}, List({"a1"}));
    try {
        (void)instances[String_t("a1")];
        ADD_FAILURE() << "an ambiguous name is refused";
    } catch (const QxConf::AmbiguousInstanceNamesException& e) {
        EXPECT_EQ(FirstNumber(e), 673u);
        EXPECT_EQ(FirstText(e), "Ambiguity with Instance name 'a1'.");
    }
    // Lookup ignores letter case and returns the instance with its stored spelling.
    EXPECT_EQ(instances[String_t("WEB")].GetName(), String_t("Web"));
    // A missing name must be told apart from a repeated one, so the ambiguity exception has its
    // own handler, which fails the test.
    try {
        (void)instances[String_t("none")];
        ADD_FAILURE();
    } catch (const QxConf::AmbiguousInstanceNamesException&) {
        ADD_FAILURE() << "not ambiguous, just missing";
    } catch (const QxConf::ClusterInstanceException& e) {
        EXPECT_EQ(FirstText(e), "><No such element [none] in the collection.");
    }
    ExpectIndexError([&] { (void)instances[3]; });
    EXPECT_EQ(instances[1].GetName(), String_t("Web"));
    Instance taken = instances[1];
    taken.GetImpl()->SetState(IState::Offline);
    EXPECT_EQ(instances[1].GetState(), IState::Offline) << "an instance taken out shares its record";
}

TEST_F(ApplicationModelTest, DuplicateListsHoldWholeNamesOnly) {
    // ab is part of xab, so a plain text search would report it wrongly. Searching for the name
    // with a separator on each side finds xab and not ab. The search is also exact about case,
    // unlike the lookup by name.
    Instances instances = MakeInstances({"ab", "xab", "xab"}, List({"xab"}));
    const struct {
        const char* name;
        bool ambiguous;
    } cases[] = {{"xab", true}, {"ab", false}, {"b", false}, {"", false}, {"XAB", false}};
    for (const auto& c : cases) EXPECT_EQ(instances.IsInstanceAmbiguous(String_t(c.name)), c.ambiguous) << c.name;
    EXPECT_EQ(instances[String_t("ab")].GetName(), String_t("ab"));
}

TEST_F(ApplicationModelTest, AmbiguousInstancesForDisplay) {
    // For display the outer separators become blanks and the inner ones a comma and a blank, so
    // the list of a and b turns into " a, b ". A list that was never filled and one with just the
    // separator both count as having no duplicates.
    const struct {
        const char* name;
        String_t list;
        String_t separator;
        bool present;
        std::string text;
    } cases[] = {
        {"never filled", String_t(), String_t(), false, "kept"},
        {"just the separator", kSep, kSep, false, "kept"},
        {"one name", List({"x"}), kSep, true, " x "},
        {"two names", List({"a", "b"}), kSep, true, " a, b "},
        {"three names", List({"a", "b", "c"}), kSep, true, " a, b, c "},
    };
    for (const auto& c : cases) {
        Instances instances;
        instances.GetImpl()->SetDuplicateList(c.list);
        instances.GetImpl()->SetSeparator(c.separator);
        // The starting text shows that a false answer leaves the caller's string as it was.
        String_t text("kept");
        EXPECT_EQ(instances.AreAmbiguousInstancesPresent(text), c.present) << c.name;
        EXPECT_EQ(text.Str(), c.text) << c.name;
    }
}

TEST_F(ApplicationModelTest, AnApplicationsListsAreSharedWithIt) {
    Application app;
    // Templates, policy headers and policy names are one list: the entry added here gets index 0,
    // and the one added through GetPolicyHeaders() is found at index 1 of GetPolicyNames().
    EXPECT_EQ(app.GetImpl()->AddTemplate(String_t("pol1")), 0);
    app.GetPolicyHeaders().Add(String_t("pol2"));
    EXPECT_EQ(app.GetPolicyNames().Count(), 2);
    EXPECT_EQ(app.GetPolicyNames()[1], String_t("pol2"));

    // Each kind of entry has its own list, so the indexes start again at 0 for start actions, stop
    // actions and agents.
    EXPECT_EQ(app.GetImpl()->AddStartAction(String_t("/opt/app/start")), 0);
    EXPECT_EQ(app.GetImpl()->AddStartAction(String_t("/opt/app/start2")), 1);
    EXPECT_EQ(app.GetImpl()->AddStopAction(String_t("/opt/app/stop")), 0);
    EXPECT_EQ(app.GetImpl()->AddCustomAgent(String_t("agent")), 0);
    EXPECT_EQ(app.GetStartActions().Count(), 2);
    EXPECT_EQ(app.GetStopActions()[0], String_t("/opt/app/stop"));
    EXPECT_EQ(app.GetCustomAgents()[0], String_t("agent"));
    EXPECT_EQ(app.GetImpl()->AddInstance(MakeInstance("i1", IState::Online)), 0);
    EXPECT_EQ(app.GetImpl()->AddInstance(MakeInstance("i2", IState::Online)), 1);
    EXPECT_EQ(app.GetInstances().Count(), 2);

    Application named;
    named.GetImpl()->SetName(String_t("web"));
    Application same;
    same.GetImpl()->SetName(String_t("web"));
    // Two separate records are equal because they carry the same name; their lists are not needed
    // for that.
    EXPECT_TRUE(named == same);
    EXPECT_FALSE(named == app);
}

TEST_F(ApplicationModelTest, OnlineInstancesAreCounted) {
    const struct {
        std::vector<IState> states;
        int online;
    } cases[] = {
        {{}, 0},
        {{IState::Offline, IState::Offline}, 0},
        {{IState::Online, IState::Unknown, IState::Online}, 2},
    };
    for (const auto& c : cases) {
        Application app;
        // All instances may share the name i, because the count goes by state and not by name.
        // Unknown is not counted as online, so Online, Unknown, Online gives 2.
        for (IState s : c.states) app.GetImpl()->AddInstance(MakeInstance("i", s));
        EXPECT_EQ(app.GetOnlineInstancesCount(), c.online);
    }
}

TEST_F(ApplicationModelTest, AnApplicationNamesItsAmbiguousInstances) {
    Application clean = MakeApplication("app0", {"a", "b"}, List({}));
    String_t text("untouched");
    EXPECT_FALSE(clean.AreAmbiguousInstancesPresent(text));
    // A single application leaves the text untouched when it has no repeats, so callers must go by
    // the returned value and not by the text.
    EXPECT_EQ(text, String_t("untouched"));
    EXPECT_FALSE(clean.IsInstanceAmbiguous(String_t("a")));

    Application app = MakeApplication("app1", {"x", "y", "x", "y"}, List({"x", "y"}));
    EXPECT_TRUE(app.AreAmbiguousInstancesPresent(text));
    // The application's name and two colons are put before the text of its instance list, here "
    // x, y ".
    EXPECT_EQ(text.Str(), "app1:: x, y ");
    EXPECT_TRUE(app.IsInstanceAmbiguous(String_t("y")));
}

TEST_F(ApplicationModelTest, ApplicationsListAmbiguousInstancesNewestFirst) {
    Applications apps;
    String_t text("old text");
    EXPECT_EQ(apps.Count(), 0);
    // A collection that was never loaded has no list or separator yet, and must still answer false
    // rather than find a match.
    EXPECT_FALSE(apps.IsInstanceAmbiguous(String_t("x")));
    EXPECT_FALSE(apps.IsInstanceAmbiguous(String_t("")));
    EXPECT_FALSE(apps.AreAmbiguousInstancesPresent(text));
    EXPECT_EQ(text, String_t("")) << "the text is emptied";

    // Each application's text is put in front of what was collected so far, so B, added last,
    // comes first. Clean has no repeats and leaves no trace, not even a semicolon.
    apps.GetImpl()->Add(MakeApplication("A", {"x", "x"}, List({"x"})));
    apps.GetImpl()->Add(MakeApplication("Clean", {"p"}, List({})));
    apps.GetImpl()->Add(MakeApplication("B", {"y", "y"}, List({"y"})));
    // Filled again to show that the old content is replaced and not extended.
    text = String_t("old text");
    EXPECT_TRUE(apps.AreAmbiguousInstancesPresent(text));
    EXPECT_EQ(text.Str(), "B:: y ; A:: x ; ");
}

TEST_F(ApplicationModelTest, AnInstanceNameIsAmbiguousAcrossApplicationsOnly) {
    Applications apps;
    apps.GetImpl()->Add(MakeApplication("A", {"twice", "twice", "shared"}, List({"twice"})));
    apps.GetImpl()->Add(MakeApplication("B", {"shared"}, List({})));
    // The collection's own list is set by hand here, as the applications are added directly and
    // not loaded from files.
    apps.GetImpl()->SetDuplicateList(List({"shared"}));
    apps.GetImpl()->SetSeparator(kSep);
    EXPECT_TRUE(apps.IsInstanceAmbiguous(String_t("shared")));
    // twice is in A's list, but the collection looks only in its own list and does not ask its
    // applications.
    EXPECT_FALSE(apps.IsInstanceAmbiguous(String_t("twice")));
}

TEST_F(ApplicationModelTest, ApplicationLookupByName) {
    Applications apps;
    apps.GetImpl()->Add(MakeApplication("WebShop", {}, List({})));
    // Applications are found without regard to letter case, as instances are, and keep the
    // spelling they were added with.
    EXPECT_EQ(apps[String_t("webshop")].GetName(), String_t("WebShop"));
    EXPECT_EQ(apps[0].GetName(), String_t("WebShop"));
    ExpectIndexError([&] { (void)apps[1]; });
    try {
        (void)apps[String_t("Billing")];
        ADD_FAILURE();
    } catch (const QxConf::ClusterApplicationException& e) {
        EXPECT_EQ(FirstText(e), "><No such element [Billing] in the collection.");
    }
    Applications later = apps;
    // Assigning binds apps to a new collection and does not clear the shared one, so later still
    // sees WebShop.
    apps = Applications();
    EXPECT_EQ(later.Count(), 1) << "the old collection lives on in its other handle";
    EXPECT_EQ(apps.Count(), 0);
}

}  // namespace
}  // namespace QxClusterTest
