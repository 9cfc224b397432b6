// The policy cache in memory: replacement rules of Add, changes by id list
// and by name and type, lookups.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "CachedHeaders.h"
#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using QxConf::PolicyContainerImpl;
using QxConf::PolicyHeaderImpl;
using QxConf::PolicyNotFoundError;
using QxMubStr::String_t;

// One change to the cache, as data, so that a case can list a whole history. Which fields of the
// header count depends on the operation; the others are left empty.
struct Step {
    enum Op { Add, RemoveId, RemoveName } op;
    HeaderSpec header;  // for Remove: id, or name and type
};

// A lookup to be tried after the last step. An empty id stands for a key that must be gone, which
// is as important as a key that is found.
struct NameLookup {
    std::string name, type, id;  // id "" : the name key finds nothing
};

// A history of steps and the state it has to lead to. The cached ids and the name keys are listed
// separately because they can disagree: a policy may be cached under its id and no longer be found
// by name.
struct ReplacementCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> ids;  // cached afterwards, in order
    std::vector<NameLookup> names;
};

// Removing by id goes through the overload that takes an id list, here with one id. A removal that
// finds nothing would throw and end the test, so the steps only remove what is cached at that
// point.
void RunStep(PolicyContainerImpl& cache, const Step& step) {
    switch (step.op) {
        case Step::Add: AddHeader(cache, step.header); break;
        case Step::RemoveId: cache.Remove(String_t(step.header.id)); break;
        case Step::RemoveName: cache.Remove(String_t(step.header.name), String_t(step.header.type)); break;
    }
}

TEST(PolicyCacheAdd, ReplacementRules) {
    // A policy has an id key and a key of name and type. A new id that brings a known name key
    // replaces the old policy: after a and then b with Disk/logfile, only b is left. A cached id
    // that changes to the name key of another policy only takes that key: when a moves from Disk
    // to Cpu, b stays cached but is reached by id alone, and the Disk key is gone.
    const ReplacementCase cases[] = {
        {"same id twice",
         {{Step::Add, {"a", "Disk", "LogFile"}}, {Step::Add, {"A", "Disk", "logfile"}}},
         {"a"},
         {{"Disk", "LOGFILE", "a"}}},
        {"cached id with a new name and type",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"a", "Cpu", "snmp"}}},
         {"a"},
         {{"Disk", "logfile", ""}, {"Cpu", "snmp", "a"}}},
        {"same name and type under another id",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"b", "Disk", "logfile"}}},
         {"b"},
         {{"Disk", "logfile", "b"}}},
        {"names differ in case only: two policies",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"b", "disk", "logfile"}}},
         {"a", "b"},
         {{"Disk", "logfile", "a"}, {"disk", "logfile", "b"}}},
        {"cached id taking another policy's name key",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"b", "Cpu", "logfile"}},
          {Step::Add, {"a", "Cpu", "logfile"}}},
         {"a", "b"},
         {{"Cpu", "logfile", "a"}, {"Disk", "logfile", ""}}},
        // The policy that lost its name key goes; the name key stays with the
        // policy that took it over.
        {"removing the policy whose name key was taken over",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"b", "Cpu", "logfile"}},
          {Step::Add, {"a", "Cpu", "logfile"}}, {Step::RemoveId, {"b", "", ""}}},
         {"a"},
         {{"Cpu", "logfile", "a"}}},
        {"replacing the policy whose name key was taken over",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"b", "Cpu", "logfile"}},
          {Step::Add, {"a", "Cpu", "logfile"}}, {Step::Add, {"b", "Mem", "logfile"}}},
         {"a", "b"},
         {{"Cpu", "logfile", "a"}, {"Mem", "logfile", "b"}}},
        {"removing by name and type",
         {{Step::Add, {"a", "Disk", "logfile"}}, {Step::Add, {"b", "Cpu", "logfile"}},
          {Step::RemoveName, {"", "Disk", "LogFile"}}},
         {"b"},
         {{"Disk", "logfile", ""}, {"Cpu", "logfile", "b"}}},
    };
    for (const ReplacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new cache for each case, since the steps build on what the earlier ones left.
        PolicyContainerImpl cache;
        for (const Step& step : c.steps) RunStep(cache, step);
        EXPECT_EQ(CachedIds(cache), c.ids);
        EXPECT_EQ(cache.GetCount(), static_cast<int>(c.ids.size()));
        // The names are checked besides the ids, because a stale or missing name key would not
        // show in the list or the count.
        for (const NameLookup& n : c.names) EXPECT_EQ(IdByName(cache, n.name, n.type), n.id) << n.name;
        // The type counts agree with a walk of what is cached, after every
        // replacement and removal.
        for (const Step& step : c.steps)
            for (const String_t& type : {String_t(step.header.type), String_t(step.header.type).ToLower()}) {
                // The walk looks at the headers that are really cached and so gives the answer
                // HoldsType must match. Both the spelling used in the step and its lower case form
                // are asked, and also the types of policies that have gone, where a count not
                // taken back would still say yes.
                const bool walked = std::any_of(cache.begin(), cache.end(),
                                                [&](const PolicyHeaderImpl* h) { return h->GetTypeName() == type; });
                EXPECT_EQ(cache.HoldsType(type), walked) << type;
            }
    }
}

TEST(PolicyCacheAdd, ReplacedHeaderLivesOnlyAsLongAsAHandleHoldsIt) {
    PolicyContainerImpl cache;
    auto first = MakeHeader({"a", "Disk", "logfile"});
    cache.Add(first.Get());
    // One reference is held by the test's own handle and one by the cache.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_TRUE(first->IsDataReadAllowed());
    // Another header object with the same id, name and type. The cache has to release the one it
    // replaces, or each new load would leave the old headers behind.
    AddHeader(cache, {"a", "Disk", "logfile"});
    EXPECT_EQ(first->GetRefCount(), 1);  // the cache let it go
    // The handle still holds the first header, so its address cannot have been used again and
    // different pointers really mean different objects.
    EXPECT_NE(cache.GetPolicyHeader(String_t("a")), first.Get());
}

TEST(PolicyCacheAdd, AddingTheCachedObjectAgainKeepsOneReference) {
    PolicyContainerImpl cache;
    auto header = MakeHeader({"a", "Disk", "logfile"});
    cache.Add(header.Get());
    // The object to add is also the one to be replaced. The cache must end with exactly one
    // reference of its own: 2 together with the handle, not 3 and not 1.
    cache.Add(header.Get());
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(header->GetRefCount(), 2);
    EXPECT_EQ(cache.GetPolicyHeader(String_t("a")), header.Get());
}

TEST(PolicyCacheAdd, NullHeaderIsRefused) {
    PolicyContainerImpl cache;
    // A null pointer is refused with an exception before anything is stored, and the count stays
    // at 0.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { cache.Add(nullptr); }, 56);
    EXPECT_EQ(cache.GetCount(), 0);
}

// A header whose name changes while it is cached still gives up exactly its
// own name-map entry when it goes.
TEST(PolicyCacheRemove, RenamedHeaderGivesUpTheKeyItWasEnteredUnder) {
    PolicyContainerImpl cache;
    auto header = MakeHeader({"a", "Disk", "logfile"});
    cache.Add(header.Get());
    // The header went in under Disk/logfile. If Remove worked out the key from the present name,
    // it would look for "Renamed" and leave the old entry pointing to a header the cache no longer
    // holds.
    header->SetName("Renamed");
    cache.Remove(String_t("a"));
    // Uses the same key again. A leftover entry from the renamed header would get in the way here,
    // or the lookup below would not lead to "b".
    AddHeader(cache, {"b", "Disk", "logfile"});
    EXPECT_EQ(IdByName(cache, "Disk", "logfile"), "b");
}

// One call with an id list on a cache that holds "a" and "b", with the ids it must report and the
// state it must leave.
struct IdListCase {
    const char* what;
    enum Op { Enable, Disable, Remove } op;
    std::string ids;
    std::vector<std::string> missing;  // the ids named by the error, in order; empty: no error
    std::vector<std::string> cachedAfter;
    std::string statusOfB;  // status of "b" afterwards when cached
};

TEST(PolicyCacheIdList, EveryIdFoundIsChangedAndTheMissingOnesReportedTogether) {
    // The ids are worked through from left to right, and a missing one does not stop the rest: "a
    // x b" removes both policies and reports only "x". In "a a" the first mention removes the
    // policy, so the second finds nothing and is reported. Blank and empty lists change nothing
    // and raise nothing; they do not stand for all policies.
    const IdListCase cases[] = {
        {"enable, first not cached", IdListCase::Enable, "x b", {"x"}, {"a", "b"}, "enabled"},
        {"disable, upper case", IdListCase::Disable, "  B   A ", {}, {"a", "b"}, "disabled"},
        {"disable, two missing", IdListCase::Disable, "x b y", {"x", "y"}, {"a", "b"}, "disabled"},
        {"remove, named twice", IdListCase::Remove, "a a", {"a"}, {"b"}, "disabled"},
        {"remove, missing between", IdListCase::Remove, "a x b", {"x"}, {}, ""},
        {"blank list", IdListCase::Enable, "   ", {}, {"a", "b"}, "disabled"},
        {"empty list", IdListCase::Remove, "", {}, {"a", "b"}, "disabled"},
    };
    for (const IdListCase& c : cases) {
        SCOPED_TRACE(c.what);
        PolicyContainerImpl cache;
        AddHeader(cache, {"a", "Disk", "logfile"});
        AddHeader(cache, {"b", "Cpu", "logfile"});
        // "b" starts disabled and "a" does not. Only so can the first case show that "b" was
        // enabled in spite of the missing id before it, and the blank list that Enable left it
        // alone.
        cache.GetPolicyHeader(String_t("b"))->SetDisabled();
        // Wrapped so that the same call can be used with and without an expected exception.
        auto call = [&] {
            switch (c.op) {
                case IdListCase::Enable: cache.Enable(String_t(c.ids)); break;
                case IdListCase::Disable: cache.Disable(String_t(c.ids)); break;
                case IdListCase::Remove: cache.Remove(String_t(c.ids)); break;
            }
        };
        if (c.missing.empty()) {
            EXPECT_NO_THROW(call());
        } else {
            // The exception is raised after the whole list has been worked through, so the state
            // checked further down already includes the changes for the ids that were found.
            auto e = CatchAs<PolicyNotFoundError>(call);
            ASSERT_TRUE(e);
            const QxMubMsg::MessageList_t& messages = e->GetMessageList();
            // One message for each missing id, in the order of the list. Removal has a number of
            // its own, 61, while Enable and Disable share 60.
            ASSERT_EQ(messages.Size(), c.missing.size());
            const unsigned number = c.op == IdListCase::Remove ? 61 : 60;
            for (std::size_t i = 0; i < c.missing.size(); ++i) {
                EXPECT_EQ(messages[i].GetNumber(), number);
                ASSERT_FALSE(messages[i].GetArgs().empty());
                EXPECT_EQ(messages[i].GetArgs()[0], String_t(c.missing[i]));
                // Since the two share a number, the second argument tells which status was asked
                // for.
                if (number == 60) {
                    EXPECT_EQ(messages[i].GetArgs()[1],
                              String_t(c.op == IdListCase::Enable ? "enabled" : "disabled"));
                }
            }
        }
        EXPECT_EQ(CachedIds(cache), c.cachedAfter);
        // Find returns null when the policy is not cached, as after "a x b", and then there is no
        // status to compare.
        if (PolicyHeaderImpl* b = cache.Find("b")) {
            EXPECT_EQ(b->GetStatus(), String_t(c.statusOfB));
        }
    }
}

TEST(PolicyCacheByName, ChangesTheNamedPolicyAndRefusesBadTexts) {
    PolicyContainerImpl cache;
    AddHeader(cache, {"a", "Disk", "logfile"});
    // The type name is found in spite of its capitals. The name "Disk" has to be written as it was
    // stored.
    cache.Disable("Disk", "LogFile");
    EXPECT_TRUE(cache.GetPolicyHeader(String_t("a"))->IsDisabled());
    cache.Enable("Disk", "logfile");
    EXPECT_TRUE(cache.GetPolicyHeader(String_t("a"))->IsEnabled());

    // Texts that cannot be a name or a type are refused as illegal arguments, before a lookup
    // could report them as not found. The policy stays enabled.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { cache.Disable("Di=sk", "logfile"); }, 71);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { cache.Disable("Disk", " "); }, 70);
    EXPECT_TRUE(cache.GetPolicyHeader(String_t("a"))->IsEnabled());
    // Names are matched exactly, type names whatever their case.
    ExpectThrowsNumber<PolicyNotFoundError>([&] { cache.Remove("disk", "logfile"); }, 689);
    // Well-formed texts that match nothing give the error for a missing policy. Its number 689
    // belongs to lookups by name and type; those by id use other numbers.
    ExpectThrowsNumber<PolicyNotFoundError>([&] { cache.GetPolicyHeader("Cpu", "logfile"); }, 689);
    EXPECT_EQ(cache.GetCount(), 1);
}

TEST(PolicyCacheLookup, ByIndexIdAndName) {
    PolicyContainerImpl cache;
    // Added in the order c, a, b. The positions used below follow the sorted ids, so 0 is "a" and
    // 2 is "c". An index is therefore only good until the next change of the cache.
    AddHeader(cache, {"c", "C", "t"});
    AddHeader(cache, {"a", "A", "t"});
    AddHeader(cache, {"b", "B", "t"});
    EXPECT_EQ(cache.GetPolicyHeader(0)->GetName(), String_t("A"));
    EXPECT_EQ(cache.GetPolicyHeader(2)->GetName(), String_t("C"));
    // A single String_t is taken as an id and its case is ignored; an int is a position, and two
    // texts are name and type.
    EXPECT_EQ(cache.GetPolicyHeader(String_t("B"))->GetName(), String_t("B"));
    EXPECT_EQ(cache.GetPolicyHeader("C", "T")->GetContainerId(), String_t("c"));
    // Find answers a missing id with null, where GetPolicyHeader raises.
    EXPECT_EQ(cache.Find("x"), nullptr);
    // The two values just outside the range: with three headers the valid positions are 0 to 2.
    for (int index : {-1, 3})
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { cache.GetPolicyHeader(index); }, 62,
                                                            std::to_string(index));
    auto e = CatchAs<PolicyNotFoundError>([&] { cache.GetPolicyHeader(String_t("X")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 63u);
    // The message names the id in lower case, as it was looked up, and not as the caller wrote it.
    EXPECT_EQ(e->GetMessageList()[0].GetArgs()[0], String_t("x"));
}

// The quiet lookup the install uses finds what GetPolicyHeader finds, and
// nothing where GetPolicyHeader raises.
TEST(PolicyCacheLookup, FindByNameAnswersLikeTheRaisingLookup) {
    PolicyContainerImpl cache;
    AddHeader(cache, {"c", "C", "t"});
    // A blank inside a name is allowed. Only a name made of nothing but blanks is refused.
    AddHeader(cache, {"d", "D d", "other"});
    // The list mixes hits, well-formed names that are not cached, and texts that the raising
    // lookup refuses: with "=", blank, empty or null. For a quiet lookup the last two groups look
    // the same, both give null.
    const struct {
        String_t name, type;
    } cases[] = {{"C", "t"}, {"C", "T"}, {"c", "t"}, {"D d", "other"}, {"C", "other"}, {"C=", "t"}, {"C", "t=x"},
                 {"", "t"},  {" ", "t"}, {"C", ""},  {"C", "\t "},     {String_t(), "t"}, {"C", String_t()}};
    for (const auto& c : cases) {
        PolicyHeaderImpl* expected = nullptr;
        // The base class is caught because the lookup raises different exceptions for a refused
        // text and for a missing policy. In both cases "expected" stays null.
        try {
            expected = cache.GetPolicyHeader(c.name, c.type);
        } catch (const QxMubMsg::Exception_t&) {
        }
        EXPECT_EQ(cache.FindByName(c.name, c.type), expected) << c.name << " / " << c.type;
    }
    // Makes sure that at least one lookup finds something. The loop alone would also pass if both
    // functions found nothing at all.
    EXPECT_NE(cache.FindByName("D d", "OTHER"), nullptr);
}

}  // namespace
