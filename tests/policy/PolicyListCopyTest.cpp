// A list made from the cache's entries (SelectionContainer::CopySelected):
// its copies, their order and every lookup, before and after the list is
// changed, and first lookups on several threads at once.

#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "CachedHeaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using QxConf::PolicyContainerImpl;
using QxConf::PolicyHeaderImpl;
using QxConf::SelectionContainer;
using QxConf::SelectionImpl;
using QxMubRef::RefPtr_t;
using QxMubStr::String_t;

class PolicyListCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // Added out of order; "p9" has no type name at all.
        AddHeader(cache, {"p3", "Cpu", "logfile", "ops", {"web"}});
        AddHeader(cache, {"p1", "Disk", "LogFile", "ops", {"db", "web"}});
        AddHeader(cache, {"p2", "Disk", "snmp", "dba", {"db"}});
        RefPtr_t<PolicyHeaderImpl> untyped(new PolicyHeaderImpl());
        untyped->SetContainerId("p9");
        untyped->SetName("Bare");
        cache.Add(untyped.Get());
    }

    RefPtr_t<PolicyContainerImpl> List(int kind, const std::string& value = "") const {
        SelectionImpl selection;
        selection.SetKind(kind);
        selection.SetValue(String_t(value));
        RefPtr_t<PolicyContainerImpl> list(new PolicyContainerImpl());
        SelectionContainer::CopySelected(cache, selection, *list);
        return list;
    }

    PolicyContainerImpl cache;
};

constexpr int kById = 0;
constexpr int kByCategory = 3;
constexpr int kAll = 8;

TEST_F(PolicyListCopy, HoldsCopiesOfTheSelectedHeadersInIdOrder) {
    struct Case {
        int kind;
        std::string value;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {kAll, "", {"p1", "p2", "p3", "p9"}},
        {kByCategory, "web", {"p1", "p3"}},
        {kById, "p2", {"p2"}},
        {kById, "P2", {}},  // cached ids are lower-cased: exactly that id only
        {kById, "p7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.value);
        const RefPtr_t<PolicyContainerImpl> list = List(c.kind, c.value);
        EXPECT_EQ(CachedIds(*list), c.ids);
        for (const std::string& id : c.ids) {
            PolicyHeaderImpl* copy = list->GetPolicyHeader(String_t(id));
            EXPECT_NE(copy, cache.Find(String_t(id)));
            EXPECT_TRUE(copy->IsDataReadAllowed());
            EXPECT_EQ(copy->GetName(), cache.Find(String_t(id))->GetName());
        }
    }
}

TEST_F(PolicyListCopy, LooksUpByNameAndTypeLikeTheCache) {
    const RefPtr_t<PolicyContainerImpl> list = List(kAll);
    EXPECT_EQ(IdByName(*list, "Disk", "LOGFILE"), "p1");
    EXPECT_EQ(IdByName(*list, "Disk", "snmp"), "p2");
    EXPECT_EQ(IdByName(*list, "Cpu", "snmp"), "");
    EXPECT_NE(list->FindByName("Cpu", "logfile"), nullptr);
    EXPECT_EQ(list->FindByName("cpu", "logfile"), nullptr);
    EXPECT_TRUE(list->HoldsType("logfile"));
    EXPECT_FALSE(list->HoldsType("LogFile"));
    // An unset type name is counted apart from an empty one.
    EXPECT_TRUE(list->HoldsType(String_t()));
    EXPECT_FALSE(list->HoldsType(""));
    EXPECT_EQ(List(kByCategory, "db")->HoldsType("logfile"), true);
    EXPECT_EQ(List(kByCategory, "db")->HoldsType(String_t()), false);
}

TEST_F(PolicyListCopy, ChangesAfterwardsFollowTheCacheRulesAndStayOnTheListSide) {
    const RefPtr_t<PolicyContainerImpl> list = List(kAll);
    // A new id in the middle, a header taking over the name key of p2, then
    // removals by id and by name.
    AddHeader(*list, {"p15", "Mem", "snmp"});
    AddHeader(*list, {"p5", "Disk", "SNMP"});
    EXPECT_EQ(CachedIds(*list), (std::vector<std::string>{"p1", "p15", "p3", "p5", "p9"}));
    EXPECT_EQ(IdByName(*list, "Disk", "snmp"), "p5");
    list->Remove(String_t("p3"));
    list->Remove(String_t("Disk"), String_t("logfile"));
    list->Disable(String_t("p9"));
    EXPECT_EQ(CachedIds(*list), (std::vector<std::string>{"p15", "p5", "p9"}));
    EXPECT_EQ(IdByName(*list, "Cpu", "logfile"), "");
    EXPECT_FALSE(list->HoldsType("logfile"));
    EXPECT_TRUE(list->HoldsType("snmp"));
    EXPECT_TRUE(list->GetPolicyHeader(String_t("p9"))->IsDisabled());

    EXPECT_EQ(CachedIds(cache), (std::vector<std::string>{"p1", "p2", "p3", "p9"}));
    EXPECT_EQ(IdByName(cache, "Disk", "snmp"), "p2");
    EXPECT_TRUE(cache.Find("p9")->IsEnabled());
}

TEST_F(PolicyListCopy, HeaderOutlivesTheListThatHeldIt) {
    RefPtr_t<PolicyHeaderImpl> kept;
    {
        const RefPtr_t<PolicyContainerImpl> list = List(kAll);
        kept = RefPtr_t<PolicyHeaderImpl>(list->GetPolicyHeader(String_t("p3")));
    }
    EXPECT_EQ(kept->GetName(), "Cpu");
    EXPECT_EQ(kept->GetCategory(0), "web");
}

TEST_F(PolicyListCopy, FirstLookupsOnSeveralThreadsAllFindTheirPolicy) {
    for (int n = 10; n < 60; ++n) AddHeader(cache, {"q" + std::to_string(n), "N" + std::to_string(n), "snmp"});
    const RefPtr_t<PolicyContainerImpl> list = List(kAll);
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int n = 10; n < 60; ++n)
                if (list->FindByName(String_t("N" + std::to_string(n)), "snmp") != nullptr) ++found;
        });
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(found.load(), 4 * 50);
}

}  // namespace

namespace {

// The container's ids in iteration order.
std::vector<std::string> IdsInOrder(const PolicyContainerImpl& container) {
    std::vector<std::string> ids;
    for (auto it = container.begin(); it != container.end(); ++it) ids.push_back(it.ContainerId().Str());
    return ids;
}

// A walk by index steps on from the index asked for last: it must find what
// iteration finds, in any order of indexes, before and after the container
// changes under it.
TEST_F(PolicyListCopy, IndexesFindTheEntriesOfIterationWhateverWasAskedBefore) {
    const RefPtr_t<PolicyContainerImpl> list = List(kAll);
    const auto expectEveryIndex = [&](const std::vector<int>& order) {
        const std::vector<std::string> ids = IdsInOrder(*list);
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(list->GetCount()));
        for (int index : order) {
            if (index >= list->GetCount()) continue;
            EXPECT_EQ(list->GetPolicyHeader(index)->GetContainerId().Str(), ids[static_cast<std::size_t>(index)])
                << "index " << index;
        }
    };
    // Each change comes after index 1 was asked for, and the first walk after
    // it asks for index 1 again.
    const std::vector<int> orders[] = {{1, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}, {2, 2, 0, 3, 1}};
    for (const auto& order : orders) expectEveryIndex(order);

    list->GetPolicyHeader(1);
    RefPtr_t<PolicyHeaderImpl> middle(new PolicyHeaderImpl());
    middle->SetContainerId("p15");
    middle->SetName("Net");
    middle->SetTypeName("snmp");
    list->Add(middle.Get());  // between p1 and p2
    for (const auto& order : orders) expectEveryIndex(order);

    list->GetPolicyHeader(1);
    list->Remove(String_t("p1"));
    for (const auto& order : orders) expectEveryIndex(order);
    EXPECT_THROW(list->GetPolicyHeader(list->GetCount()), QxMubMsg::IllegalArgumentError_t);
}

}  // namespace

namespace {

// A list is first looked up by name, type and id as it was made, then
// changed: the lookups afterwards answer for the changed list, and the
// types it holds are counted once.
TEST_F(PolicyListCopy, LookupsBeforeAndAfterTheFirstChangeOfAList) {
    const RefPtr_t<PolicyContainerImpl> list = List(kAll);
    EXPECT_EQ(list->GetPolicyHeader(String_t("Disk"), String_t("snmp"))->GetContainerId(), "p2");
    EXPECT_TRUE(list->HoldsType(String_t("logfile")));
    EXPECT_EQ(list->GetPolicyHeader(String_t("P3"))->GetName(), "Cpu");
    EXPECT_EQ(list->Find(String_t("p4")), nullptr);

    list->Remove(String_t("p1"));
    EXPECT_EQ(IdsInOrder(*list), (std::vector<std::string>{"p2", "p3", "p9"}));
    EXPECT_EQ(list->GetPolicyHeader(0)->GetContainerId(), "p2");
    EXPECT_EQ(list->FindByName(String_t("Disk"), String_t("logfile")), nullptr);
    EXPECT_EQ(list->GetPolicyHeader(String_t("Cpu"), String_t("LOGFILE"))->GetContainerId(), "p3");
    EXPECT_TRUE(list->HoldsType(String_t("logfile")));
    list->Remove(String_t("Cpu"), String_t("logfile"));
    // Counted once: the last logfile policy gone, the type is gone.
    EXPECT_FALSE(list->HoldsType(String_t("logfile")));
    EXPECT_TRUE(list->HoldsType(String_t("snmp")));
    AddHeader(*list, {"p0", "Net", "snmp"});
    EXPECT_EQ(IdsInOrder(*list), (std::vector<std::string>{"p0", "p2", "p9"}));
    EXPECT_EQ(list->GetPolicyHeader(String_t("Net"), String_t("snmp"))->GetContainerId(), "p0");
    EXPECT_EQ(IdsInOrder(cache), (std::vector<std::string>{"p1", "p2", "p3", "p9"}));
}

// Several threads' first lookups of each kind on one fresh list at once.
TEST_F(PolicyListCopy, FirstLookupsOfEveryKindOnSeveralThreadsAtOnce) {
    for (int n = 10; n < 60; ++n) AddHeader(cache, {"q" + std::to_string(n), "N" + std::to_string(n), "snmp"});
    for (int round = 0; round < 20; ++round) {
        const RefPtr_t<PolicyContainerImpl> list = List(kAll);
        std::atomic<int> found{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                for (int n = 10; n < 60; ++n) {
                    const std::string id = "q" + std::to_string(n);
                    const PolicyHeaderImpl* byName = list->FindByName(String_t("N" + std::to_string(n)), "snmp");
                    const PolicyHeaderImpl* byId = list->Find(String_t(id));
                    const PolicyHeaderImpl* byIndex = list->GetPolicyHeader(n - 10 + 4);
                    if (byName == byId && byId == byIndex && byId->GetContainerId() == id) ++found;
                    if (t == 0 && n == 30) list->HoldsType(String_t("snmp"));
                }
            });
        for (std::thread& reader : readers) reader.join();
        EXPECT_EQ(found.load(), 4 * 50);
    }
}

}  // namespace
