// Resolving selections against a small cache.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>

#include <QxMub/IllegalStateError_t.h>

#include "CachedHeaders.h"
#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QxConf::PolicyContainerImpl;
using QxConf::Selection;
using QxConf::SelectionContainer;
using QxConf::SelectionImpl;
using QxMubStr::String_t;
using Ids = std::vector<std::string>;

Ids Resolve(const PolicyContainerImpl& cache, int kind, const std::string& value) {
    SelectionImpl selection;
    selection.SetKind(kind);
    selection.SetValue(String_t(value));
    Ids ids;
    for (const String_t& id : SelectionContainer::GetPolicyIds(cache, selection)) ids.push_back(id.Str());
    return ids;
}

// The ids of the headers GetPolicyHeaders answers.
Ids ResolveHeaders(const PolicyContainerImpl& cache, int kind, const std::string& value) {
    SelectionImpl selection;
    selection.SetKind(kind);
    selection.SetValue(String_t(value));
    Ids ids;
    for (const QxConf::PolicyHeaderImpl* header : SelectionContainer::GetPolicyHeaders(cache, selection))
        ids.push_back(header->GetContainerId().Str());
    return ids;
}

Ids Resolve(const PolicyContainerImpl& cache, const Selection& selection) {
    Ids ids;
    for (const String_t& id : SelectionContainer::GetPolicyIds(cache, selection.GetImpl())) ids.push_back(id.Str());
    return ids;
}

class SelectionResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // Added out of order: resolution answers ascending container ids.
        AddHeader(cache, {"p3", "Cpu", "logfile", "ops", {"web"}, {{"env", "prod"}}});
        AddHeader(cache, {"p1", "Disk", "LogFile", "ops", {"db", "Web"}, {{"HARG", "rg1"}, {"HARG", "rg2"}}});
        AddHeader(cache, {"p4", "a:b", "logfile", "", {}, {{"env", ""}}});
        AddHeader(cache, {"p2", "Disk", "snmp", "dba", {"db"}, {}});
    }
    PolicyContainerImpl cache;
};

TEST_F(SelectionResolution, KindAndValueTable) {
    struct Case {
        int kind;
        std::string value;
        Ids ids;
    };
    const Case cases[] = {
        {0, "p9", {"p9"}},  // the id alone, cached or not
        {0, "p1", {"p1"}},
        {1, "Disk", {"p1", "p2"}},
        {1, "logfile:Disk", {"p1"}},
        {1, "LogFile:Disk", {}},  // type names are stored lower-cased
        {1, "disk", {}},
        {1, "a:b", {}},  // the text before the colon is a type name
        {1, "logfile:a:b", {"p4"}},
        {9, "Disk=logfile", {"p1"}},
        {9, "Disk=", {"p1", "p2"}},
        {9, "Disk", {"p1", "p2"}},
        {9, "a:b=logfile", {"p4"}},
        {2, "logfile", {"p1", "p3", "p4"}},
        {2, "LogFile", {}},
        {3, "db", {"p1", "p2"}},
        {3, "Web", {"p1"}},
        {3, "web", {"p3"}},
        {3, "WEB", {}},
        {4, "ops", {"p1", "p3"}},
        {4, "Ops", {}},
        {5, "ops=Cpu", {"p3"}},
        {5, "ops=Disk", {"p1"}},
        {5, "dba=Cpu", {}},
        {6, "HARG", {"p1"}},  // two attributes of that name, listed once
        {6, "env", {"p3", "p4"}},
        {7, "HARG=rg2", {"p1"}},
        {7, "env=", {"p4"}},
        {7, "env=prod", {"p3"}},
        {7, "env", {}},
        {8, "", {"p1", "p2", "p3", "p4"}},
        {8, "ignored", {"p1", "p2", "p3", "p4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resolve(cache, c.kind, c.value), c.ids) << c.kind << " " << c.value;
        if (c.kind != 0) {
            EXPECT_EQ(ResolveHeaders(cache, c.kind, c.value), c.ids) << c.kind << " " << c.value;
        }
    }
}

// The headers of a selection by id: only the header cached under exactly
// that id (the cache holds ids lower-cased).
TEST_F(SelectionResolution, HeadersByIdAreTheCachedOneOnly) {
    EXPECT_EQ(ResolveHeaders(cache, 0, "p1"), (Ids{"p1"}));
    EXPECT_EQ(ResolveHeaders(cache, 0, "p9"), Ids{});
    EXPECT_EQ(ResolveHeaders(cache, 0, "P1"), Ids{});
    EXPECT_EQ(ResolveHeaders(cache, 0, "p1 p2"), Ids{});
}

TEST_F(SelectionResolution, NameAndTypeNameSetInEitherOrder) {
    EXPECT_EQ(Resolve(cache, Selection().SetPolicyTypeName("LogFile").SetPolicyName("Disk")), (Ids{"p1"}));
    EXPECT_EQ(Resolve(cache, Selection().SetPolicyName("Disk").SetPolicyTypeName("SNMP")), (Ids{"p2"}));
    EXPECT_EQ(Resolve(cache, Selection().SetPolicyNameAndTypeName("a:b", "LogFile")), (Ids{"p4"}));
    EXPECT_EQ(Resolve(cache, Selection().SetPolicyId("P3")), (Ids{"p3"}));
}

TEST(SelectionResolutionEmpty, OnlyThePolicyIdKindYieldsAnything) {
    const PolicyContainerImpl empty;
    EXPECT_EQ(Resolve(empty, 0, "x1"), (Ids{"x1"}));
    for (int kind = 1; kind <= 9; ++kind) EXPECT_TRUE(Resolve(empty, kind, "x").empty()) << kind;
}

TEST(SelectionContainerList, CountAndIdsOnlyAfterInit) {
    SelectionContainer ids;
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { ids.GetCount(); }, 68);
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { ids.GetId(0); }, 68);

    const QxConf::PolicyContainer container;
    AddHeader(*container.GetImpl(), {"b", "Disk", "logfile"});
    AddHeader(*container.GetImpl(), {"a", "Disk", "snmp"});
    ids.Init(container, Selection().SetPolicyName("Disk"));
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids.GetId(0), String_t("a"));
    EXPECT_EQ(ids.GetId(1), String_t("b"));
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { ids.GetId(2); }, 68);
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { ids.GetId(-1); }, 68);
    ids.Init(container, Selection().SetPolicyTypeName("SNMP"));
    EXPECT_EQ(ids.GetCount(), 1);
    ids.Init(container, Selection().SetPolicyCategory("none"));
    EXPECT_EQ(ids.GetCount(), 0);
}

}  // namespace
