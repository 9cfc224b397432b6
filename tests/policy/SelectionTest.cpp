/*
 * Checks how the setters of a selection turn into the one kind and one text that its SelectionImpl
 * holds, and which texts they refuse. A setter replaces what was selected before, except that a
 * name and a type name set one after the other join into a pair. Checks and lower-casing belong to
 * the Selection setters; SetKind and SetValue of SelectionImpl take raw input, and SetKind maps
 * numbers it does not know to SelectAll. The cases are mostly tables of small functions, each run
 * on a new object so that no case depends on another.
 */
#include <QxConf/Selection.h>
#include <QxConf/SelectionImpl.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "ExpectMessage.h"
#include "SelfAssign.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QxConf::Selection;
using QxConf::SelectionImpl;
using QxMubStr::String_t;

// Both checks are non-fatal, so a wrong kind does not hide a wrong value. The value is compared in
// its stored form, with "=" between the parts of a pair.
void ExpectSelection(const Selection& s, QxConf::SelectionKind kind, const String_t& value) {
    EXPECT_EQ(s.GetImpl().GetKind(), kind);
    EXPECT_EQ(s.GetImpl().GetValue(), value);
}

TEST(Selection, NewSelectionSelectsAllPolicies) {
    const Selection s;
    ExpectSelection(s, QxConf::SelectAll, "");
    EXPECT_EQ(s.GetImpl().ToString(), String_t("Policy selection: All policies."));
}

// The name stands before the "=" whichever setter came first, and just the type name is
// lower-cased: "Disk" and "LogFile" give "Disk=logfile" both ways.
TEST(Selection, NameAndTypeNameCombineInEitherOrder) {
    Selection typeFirst;
    typeFirst.SetPolicyTypeName("LogFile").SetPolicyName("Disk");
    ExpectSelection(typeFirst, QxConf::SelectNameAndTypeName, "Disk=logfile");
    Selection nameFirst;
    nameFirst.SetPolicyName("Disk").SetPolicyTypeName("LogFile");
    ExpectSelection(nameFirst, QxConf::SelectNameAndTypeName, "Disk=logfile");
    // A combined selection starts again with the next name or type name.
    nameFirst.SetPolicyName("Cpu");
    // The old type name is dropped: the result is "Cpu" and not "Cpu=logfile". A pair is therefore
    // not changed in one half by a single setter.
    ExpectSelection(nameFirst, QxConf::SelectPolicyName, "Cpu");
    // The category in between replaces the name "Cpu", so the type name that follows finds nothing
    // to join and stands alone.
    nameFirst.SetPolicyCategory("db").SetPolicyTypeName("SNMP");
    ExpectSelection(nameFirst, QxConf::SelectPolicyTypeName, "snmp");
}

TEST(Selection, SettersStoreKindAndValue) {
    struct Case {
        const char* what;
        // The setters return the selection, so one case can chain several calls and check the
        // state after the last.
        std::function<void(Selection&)> set;
        QxConf::SelectionKind kind;
        const char* value;
    };
    // A "=" is accepted where the text stands alone as an id, category or owner. In the pairs it
    // divides the two parts, as in "Ops=Disk". Ids and type names are stored in lower case; names,
    // categories, owners and attributes keep theirs. SetAll also empties the value left by an
    // earlier setter.
    const Case cases[] = {
        {"id lower-cased", [](Selection& s) { s.SetPolicyId("ABC-1"); }, QxConf::SelectPolicyId, "abc-1"},
        {"id unchecked", [](Selection& s) { s.SetPolicyId("a=b"); }, QxConf::SelectPolicyId, "a=b"},
        {"name keeps case", [](Selection& s) { s.SetPolicyName("Disk"); }, QxConf::SelectPolicyName, "Disk"},
        {"second name wins", [](Selection& s) { s.SetPolicyName("A").SetPolicyName("B"); },
         QxConf::SelectPolicyName, "B"},
        {"name after category", [](Selection& s) { s.SetPolicyCategory("c").SetPolicyName("N"); },
         QxConf::SelectPolicyName, "N"},
        {"type lower-cased", [](Selection& s) { s.SetPolicyTypeName("LogFile"); }, QxConf::SelectPolicyTypeName,
         "logfile"},
        {"category as given", [](Selection& s) { s.SetPolicyCategory("Web=1"); }, QxConf::SelectCategory, "Web=1"},
        {"owner may hold =", [](Selection& s) { s.SetPolicyOwner("a=b"); }, QxConf::SelectOwner, "a=b"},
        {"owner and name", [](Selection& s) { s.SetPolicyOwnerAndName("Ops", "Disk"); }, QxConf::SelectOwnerAndName,
         "Ops=Disk"},
        {"attribute name", [](Selection& s) { s.SetPolicyAttribute("HARG"); }, QxConf::SelectAttributeName, "HARG"},
        {"attribute pair", [](Selection& s) { s.SetPolicyAttribute("HARG", "rg1"); },
         QxConf::SelectAttributeNameAndValue, "HARG=rg1"},
        {"name and type", [](Selection& s) { s.SetPolicyNameAndTypeName("Disk", "LogFile"); },
         QxConf::SelectNameAndTypeName, "Disk=logfile"},
        {"all again", [](Selection& s) { s.SetPolicyName("x").SetAll(); }, QxConf::SelectAll, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selection s;
        c.set(s);
        ExpectSelection(s, c.kind, c.value);
    }
}

// A setter must check all its texts before it stores any of them. In the pair cases with a good
// first part and a bad second one, storing early would leave half of a refused selection behind.
TEST(Selection, RefusedTextsLeaveTheSelectionAsItWas) {
    struct Case {
        const char* what;
        std::function<void(Selection&)> set;
        unsigned number;
    };
    // 70 is raised for a text that is empty, blank or null, and 71 for one that contains "=". Both
    // parts of a pair go through the same checks.
    const Case cases[] = {
        {"empty name", [](Selection& s) { s.SetPolicyName(""); }, 70},
        {"blank name", [](Selection& s) { s.SetPolicyName("   "); }, 70},
        {"null name", [](Selection& s) { s.SetPolicyName(String_t()); }, 70},
        {"name with =", [](Selection& s) { s.SetPolicyName("a=b"); }, 71},
        {"type with =", [](Selection& s) { s.SetPolicyTypeName("a=b"); }, 71},
        {"owner of pair with =", [](Selection& s) { s.SetPolicyOwnerAndName("a=b", "n"); }, 71},
        {"name of pair blank", [](Selection& s) { s.SetPolicyOwnerAndName("o", " "); }, 70},
        {"attribute value with =", [](Selection& s) { s.SetPolicyAttribute("n", "v=w"); }, 71},
        {"attribute value empty", [](Selection& s) { s.SetPolicyAttribute("n", ""); }, 70},
        {"attribute name empty", [](Selection& s) { s.SetPolicyAttribute(""); }, 70},
        {"type of name and type", [](Selection& s) { s.SetPolicyNameAndTypeName("n", ""); }, 70},
    };
    for (const Case& c : cases) {
        Selection s;
        // A kind and value that none of the refused setters would produce, so any change made
        // before the throw is seen.
        s.SetPolicyCategory("kept");
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { c.set(s); }, c.number, c.what);
        ExpectSelection(s, QxConf::SelectCategory, "kept");
    }
}

// Changing the source after a copy or an assignment must not reach the target: b keeps "Disk"
// while a becomes an owner selection, and c keeps "ops" after a is reset.
TEST(Selection, CopiesAreIndependent) {
    Selection a;
    a.SetPolicyName("Disk");
    Selection b(a);
    a.SetPolicyOwner("ops");
    ExpectSelection(b, QxConf::SelectPolicyName, "Disk");
    Selection c;
    c = a;
    a.SetAll();
    ExpectSelection(c, QxConf::SelectOwner, "ops");
    // Assigning a selection to itself must keep its kind and value, which fails if the old state
    // is released before it is copied.
    QxTest::AssignToItself(c);
    ExpectSelection(c, QxConf::SelectOwner, "ops");
}

// Numbers just outside the range, -1 and 10, become SelectAll, the same kind that 8 stands for.
// Callers can thus pass a number from outside without checking it first.
TEST(SelectionImpl, SetKindStoresOnlyKnownKinds) {
    const std::pair<int, QxConf::SelectionKind> cases[] = {
        {0, QxConf::SelectPolicyId}, {7, QxConf::SelectAttributeNameAndValue}, {9, QxConf::SelectNameAndTypeName},
        {10, QxConf::SelectAll},     {-1, QxConf::SelectAll},                  {8, QxConf::SelectAll},
    };
    for (const auto& [number, kind] : cases) {
        SelectionImpl s;
        s.SetKind(number);
        EXPECT_EQ(s.GetKind(), kind) << number;
    }
    SelectionImpl raw;
    // SetValue keeps the capitals and the "=" that the name setter of Selection would refuse, so a
    // value that was already combined can be stored whole.
    raw.SetValue("Not=Checked OR Lowered");
    EXPECT_EQ(raw.GetValue(), String_t("Not=Checked OR Lowered"));
}

TEST(SelectionImpl, ToStringNamesKindAndValue) {
    // Two texts break the pattern: an id has no quotes around its label, and SelectAll leaves out
    // the value even though "v" is set.
    const std::pair<int, const char*> cases[] = {
        {0, "Policy selection: policy id 'v'."},
        {1, "Policy selection: 'policy name': 'v'."},
        {2, "Policy selection: 'policy type name': 'v'."},
        {3, "Policy selection: 'policy category': 'v'."},
        {4, "Policy selection: 'policy owner': 'v'."},
        {5, "Policy selection: 'policy owner and name': 'v'."},
        {6, "Policy selection: 'policy attribute name': 'v'."},
        {7, "Policy selection: 'policy attribute': 'v'."},
        {8, "Policy selection: All policies."},
        {9, "Policy selection: 'policy name and type': 'v'."},
    };
    for (const auto& [kind, text] : cases) {
        SelectionImpl s;
        s.SetKind(kind);
        s.SetValue("v");
        EXPECT_EQ(s.ToString(), String_t(text));
    }
}

}  // namespace
