// A list borrows the cached headers' values and makes a header of its own
// only for an entry it is asked for. Whatever happens to the cache after the
// list was made (header changes, removals, replacing adds, the cache going
// away), the list shows the cache as it was; changes through the list stay
// on its side; and what was kept for the lists goes with the last of them.

#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyHeaderLender.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>

#include "CachedHeaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

constexpr int kAll = 8;

RefPtr_t<PolicyContainerImpl> ListOf(const PolicyContainerImpl& cache, int kind = kAll, const std::string& value = "") {
    SelectionImpl selection;
    selection.SetKind(kind);
    selection.SetValue(String_t(value));
    RefPtr_t<PolicyContainerImpl> list(new PolicyContainerImpl());
    SelectionContainer::CopySelected(cache, selection, *list);
    return list;
}

// What a reader sees of a header, as one text.
std::string Seen(const PolicyHeaderImpl& h) {
    std::string text = h.GetContainerId().Str() + " " + h.GetName().Str() + " " + h.GetOwner().Str() + " " +
                       h.GetStatus().Str();
    for (int i = 0; i < h.GetCategoryCount(); ++i) text += " c:" + h.GetCategory(i).Str();
    for (int i = 0; i < h.GetAttributesCount(); ++i)
        text += " a:" + h.GetAttributeName(i).Str() + "=" + h.GetAttributeValue(i).Str();
    return text;
}

std::vector<std::string> SeenAll(const PolicyContainerImpl& list) {
    std::vector<std::string> seen;
    for (auto it = list.begin(); it != list.end(); ++it) seen.push_back(Seen(**it));
    return seen;
}

class PolicyListLending : public ::testing::Test {
protected:
    PolicyListLending() : cache(FreshCache()) {}

    static RefPtr_t<PolicyContainerImpl> FreshCache() {
        RefPtr_t<PolicyContainerImpl> fresh(new PolicyContainerImpl());
        AddHeader(*fresh, {"p1", "Disk", "logfile", "ops", {"db"}, {{"k", "v"}}});
        AddHeader(*fresh, {"p2", "Cpu", "snmp", "dba", {"web"}});
        AddHeader(*fresh, {"p3", "Mem", "snmp", "ops"});
        return fresh;
    }

    PolicyHeaderImpl& Cached(const std::string& id) const { return *cache->Find(String_t(id)); }
    QxConf::PolicyHeaderLender& Lender() const { return *Cached("p1").LenderOf(); }

    RefPtr_t<PolicyContainerImpl> cache;
    const std::vector<std::string> before{"p1 Disk ops enabled c:db a:k=v", "p2 Cpu dba enabled c:web",
                                          "p3 Mem ops enabled"};
};

// Every way the node changes its cache: header setters, attribute objects,
// status, clearing, removals and adds.
struct CacheChange {
    const char* what;
    std::function<void(PolicyContainerImpl&)> change;
};

const std::vector<CacheChange>& CacheChanges() {
    static const std::vector<CacheChange> changes{
        {"header setters", [](PolicyContainerImpl& c) {
             PolicyHeaderImpl& h = *c.Find("p1");
             h.SetOwner("root");
             h.SetName("Renamed");
             h.RemoveAllCategories();
             h.SetCategory("new");
             h.SetAttribute("k2", "v2");
             h.RemoveAttribute("k", "v");
         }},
        {"attribute object", [](PolicyContainerImpl& c) { c.Find("p1")->GetAttribute(0)->SetValue("changed"); }},
        {"disable by id", [](PolicyContainerImpl& c) { c.Disable(String_t("p1 p2 p3")); }},
        {"disable by name", [](PolicyContainerImpl& c) { c.Disable(String_t("Cpu"), String_t("snmp")); }},
        {"clear", [](PolicyContainerImpl& c) { c.Find("p2")->Clear(); }},
        {"remove", [](PolicyContainerImpl& c) { c.Remove(String_t("p1 p3")); }},
        {"replacing add", [](PolicyContainerImpl& c) { AddHeader(c, {"p2", "Other", "snmp", "x"}); }},
        {"add by name key", [](PolicyContainerImpl& c) { AddHeader(c, {"p0", "Mem", "SNMP", "y"}); }},
        {"header shared, then changed", [](PolicyContainerImpl& c) {
             const RefPtr_t<PolicyHeaderImpl> copy = c.Find("p3")->Copy();
             c.Find("p3")->SetOwner("root");
         }},
    };
    return changes;
}

// None of the changes reaches a list made before, whether or not the list
// had read the header.
TEST_F(PolicyListLending, ListShowsTheCacheAsItWasWhenMade) {
    for (const CacheChange& c : CacheChanges()) {
        for (const bool readFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (readFirst ? ", list read first" : ""));
            cache = FreshCache();
            const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
            if (readFirst) {
                EXPECT_EQ(SeenAll(*list), before);
            }
            c.change(*cache);
            EXPECT_EQ(SeenAll(*list), before);
            EXPECT_EQ(Seen(*list->GetPolicyHeader(String_t("p2"))), before[1]);
            EXPECT_EQ(list->GetPolicyHeader(String_t("Mem"), String_t("snmp"))->GetContainerId(), "p3");
            EXPECT_EQ(list->GetPolicyHeader(0)->GetName(), "Disk");
        }
    }
}

// A list walks the cache in the order it has when the list is made, after
// any adds and removals since the last list.
TEST_F(PolicyListLending, EachListWalksTheCacheAsItIsNow) {
    EXPECT_EQ(CachedIds(*ListOf(*cache)), (std::vector<std::string>{"p1", "p2", "p3"}));
    AddHeader(*cache, {"p0", "New", "snmp"});
    cache->Remove(String_t("p2"));
    AddHeader(*cache, {"p25", "Mid", "snmp"});
    EXPECT_EQ(CachedIds(*ListOf(*cache)), (std::vector<std::string>{"p0", "p1", "p25", "p3"}));
    for (int n = 100; n < 140; ++n) AddHeader(*cache, {"p" + std::to_string(n), "N" + std::to_string(n), "snmp"});
    EXPECT_EQ(CachedIds(*ListOf(*cache)), CachedIds(*cache));
    EXPECT_EQ(CachedIds(*ListOf(*cache, 3, "db")), (std::vector<std::string>{"p1"}));
}

TEST_F(PolicyListLending, ListOutlivesTheCache) {
    const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
    RefPtr_t<PolicyHeaderImpl> kept(&Cached("p2"));
    cache.Reset();
    kept->SetOwner("later");
    EXPECT_EQ(SeenAll(*list), before);
}

TEST_F(PolicyListLending, ChangesThroughTheListStayOnItsSide) {
    const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
    list->Disable(String_t("p1"));
    list->GetPolicyHeader(String_t("p2"))->SetOwner("mine");
    list->GetPolicyHeader(String_t("p2"))->GetAttributesCount();
    list->GetPolicyHeader(2)->SetCategory("mine");
    list->Remove(String_t("Cpu"), String_t("snmp"));
    EXPECT_EQ(SeenAll(*list),
              (std::vector<std::string>{"p1 Disk ops disabled c:db a:k=v", "p3 Mem ops enabled c:mine"}));
    EXPECT_EQ(SeenAll(*cache), before);
    // And the cache changing afterwards does not reach the list's own copies.
    Cached("p3").SetOwner("root");
    EXPECT_EQ(Seen(*list->GetPolicyHeader(String_t("p3"))), "p3 Mem ops enabled c:mine");
}

TEST_F(PolicyListLending, HeaderFromAListStaysAsItWasAfterTheCacheChanges) {
    RefPtr_t<PolicyHeaderImpl> fromList;
    {
        const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
        fromList.Reset(list->GetPolicyHeader(String_t("p1")));
    }
    Cached("p1").SetOwner("root");
    cache->Remove(String_t("p1"));
    AddHeader(*cache, {"p1", "Replaced", "logfile"});
    EXPECT_EQ(Seen(*fromList), before[0]);
    EXPECT_TRUE(fromList->IsDataReadAllowed());
}

// A header that has handed out attribute objects lends nothing (the objects
// may hold values its body lacks): the list copies it at once.
TEST_F(PolicyListLending, HeaderWithAttributeObjectsIsCopiedAtOnce) {
    Cached("p1").GetAttribute(0)->SetValue("object");
    const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
    Cached("p1").GetAttribute(0)->SetValue("later");
    EXPECT_EQ(Seen(*list->GetPolicyHeader(String_t("p1"))), "p1 Disk ops enabled c:db a:k=object");
}

// Values kept for lists go as soon as no list can read them.
TEST_F(PolicyListLending, WhatIsParkedGoesWithTheLastList) {
    QxConf::PolicyHeaderLender& lender = Lender();
    RefPtr_t<QxConf::PolicyHeaderLender> keptLender(&lender);
    {
        // No list: a change writes in place, nothing is parked.
        Cached("p1").SetOwner("a");
        cache->Remove(String_t("p3"));
        EXPECT_EQ(lender.Parked(), 0u);
    }
    {
        const RefPtr_t<PolicyContainerImpl> first = ListOf(*cache);
        Cached("p1").SetOwner("b");
        Cached("p1").SetOwner("c");  // its new values were never lent
        EXPECT_EQ(lender.Parked(), 1u);
        const RefPtr_t<PolicyContainerImpl> second = ListOf(*cache);
        cache->Remove(String_t("p2"));  // parked for both lists, in the second's generation
        EXPECT_EQ(lender.Parked(), 1u);
        EXPECT_EQ(Seen(*first->GetPolicyHeader(String_t("p1"))), "p1 Disk a enabled c:db a:k=v");
        EXPECT_EQ(Seen(*second->GetPolicyHeader(String_t("p1"))), "p1 Disk c enabled c:db a:k=v");
        EXPECT_EQ(Seen(*first->GetPolicyHeader(String_t("p2"))), before[1]);
    }
    EXPECT_EQ(lender.Parked(), 0u);
    Cached("p1").SetOwner("d");
    EXPECT_EQ(lender.Parked(), 0u);
    cache.Reset();
    EXPECT_EQ(lender.Parked(), 0u);
}

// Several threads make the copies of a fresh list at once while the cache
// changes; each thread gets the same header for an entry and every value as
// it was cached when the list was made.
TEST_F(PolicyListLending, FreshListReadOnSeveralThreadsAtOnce) {
    for (int n = 10; n < 200; ++n)
        AddHeader(*cache, {"q" + std::to_string(n), "N" + std::to_string(n), "snmp", "o" + std::to_string(n)});
    for (int round = 0; round < 20; ++round) {
        const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
        constexpr int kReaders = 4;
        std::vector<std::vector<PolicyHeaderImpl*>> seen(kReaders);
        std::atomic<int> bad{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < kReaders; ++t)
            readers.emplace_back([&, t] {
                // Iteration and lookups by id take no lock of the list's.
                for (auto it = list->begin(); it != list->end(); ++it) {
                    PolicyHeaderImpl* h = t % 2 ? list->GetPolicyHeader(it.ContainerId()) : *it;
                    if (h->GetContainerId().Str()[0] == 'q' &&
                        h->GetOwner().Str() != "o" + h->GetContainerId().Str().substr(1))
                        ++bad;
                    seen[static_cast<std::size_t>(t)].push_back(h);
                }
            });
        // Meanwhile the list's first lookup by name indexes it, and the cache
        // changes the headers the list borrowed from.
        EXPECT_NE(list->FindByName(String_t("N150"), String_t("snmp")), nullptr);
        for (int n = 10; n < 200; n += 3) cache->Find(String_t("q" + std::to_string(n)))->SetOwner("changed");
        cache->Remove(String_t("q11 q12"));
        AddHeader(*cache, {"q11", "N11", "snmp", "o11"});
        AddHeader(*cache, {"q12", "N12", "snmp", "o12"});
        for (std::thread& reader : readers) reader.join();
        for (int n = 10; n < 200; n += 3)
            cache->Find(String_t("q" + std::to_string(n)))->SetOwner("o" + std::to_string(n));
        EXPECT_EQ(bad.load(), 0);
        for (int t = 1; t < kReaders; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)], seen[0]);
    }
}

// A list of the whole cache reuses what the last one read of the headers
// until a header changes what it lends: every change of the cache between
// two lists reaches the second one, and none reaches the first.
TEST_F(PolicyListLending, NextListSeesEveryChangeSinceTheLastOne) {
    for (const CacheChange& c : CacheChanges()) {
        for (const bool firstAlive : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (firstAlive ? ", first list alive" : ""));
            cache = FreshCache();
            RefPtr_t<PolicyContainerImpl> first = ListOf(*cache);
            if (!firstAlive) first.Reset();
            c.change(*cache);
            const RefPtr_t<PolicyContainerImpl> second = ListOf(*cache);
            EXPECT_EQ(SeenAll(*second), SeenAll(*cache));
            EXPECT_EQ(CachedIds(*second), CachedIds(*cache));
            if (first) {
                EXPECT_EQ(SeenAll(*first), before);
            }
            // And once more without a change in between.
            EXPECT_EQ(SeenAll(*ListOf(*cache)), SeenAll(*cache));
        }
    }
}

// A header that lends under another cache's lender (it was cached there
// first) is copied at once by the lists of the second cache, every time.
TEST_F(PolicyListLending, HeaderOfAnotherCacheIsCopiedByEveryList) {
    RefPtr_t<PolicyContainerImpl> other(new PolicyContainerImpl());
    const RefPtr_t<PolicyHeaderImpl> shared = MakeHeader({"p4", "Net", "snmp", "ops"});
    other->Add(shared.Get());
    cache->Add(shared.Get());
    const RefPtr_t<PolicyContainerImpl> first = ListOf(*cache);
    shared->SetOwner("root");
    EXPECT_EQ(Seen(*first->GetPolicyHeader(String_t("p4"))), "p4 Net ops enabled");
    EXPECT_EQ(Seen(*ListOf(*cache)->GetPolicyHeader(String_t("p4"))), "p4 Net root enabled");
    EXPECT_EQ(SeenAll(*ListOf(*other)), (std::vector<std::string>{"p4 Net root enabled"}));
}

// A list of a list copies the list's entries as they are, made or not.
TEST_F(PolicyListLending, ListOfAListShowsTheListsSide) {
    const RefPtr_t<PolicyContainerImpl> list = ListOf(*cache);
    list->GetPolicyHeader(String_t("p2"))->SetOwner("mine");
    const RefPtr_t<PolicyContainerImpl> copy = ListOf(*list);
    Cached("p3").SetOwner("root");
    EXPECT_EQ(SeenAll(*copy), (std::vector<std::string>{before[0], "p2 Cpu mine enabled c:web", before[2]}));
    EXPECT_EQ(copy->GetPolicyHeader(String_t("Mem"), String_t("snmp"))->GetContainerId(), "p3");
}

}  // namespace
