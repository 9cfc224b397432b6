// The option values: install options, the options of one remote operation
// and the load options of the policy cache.

#include <QxConf/InstallOptions.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "ExpectMessage.h"
#include "SelfAssign.h"

#include <gtest/gtest.h>

namespace {

using QxConf::InstallOptions;
using QxConf::InstallOptionsImpl;
using QxConf::PolicyContainer;
using QxConf::PolicyForwarder;
using QxMubStr::String_t;
using Attributes = InstallOptionsImpl::AttributeList;
using Categories = InstallOptionsImpl::CategoryList;

TEST(InstallOptions, NewOptionsHaveTheDefaults) {
    const InstallOptions options;
    // A reference to the record inside the options, not a copy, so the options object has to
    // outlive it.
    const InstallOptionsImpl& o = options.GetImpl();
    EXPECT_TRUE(o.GetNotify());
    EXPECT_EQ(o.GetTargetID(), String_t(""));
    EXPECT_EQ(o.GetEnableState(), QxConf::EnableLeaveAsIs);
    // One expectation covers nine flags. When it fails, it tells only that at least one of them is
    // on, not which.
    EXPECT_FALSE(o.GetForceState() || o.GetCheckVersion() || o.GetRemoveAllCategories() ||
                 o.GetRemoveAllAttributes() || o.GetRemoveOwner() || o.GetForceAll() || o.GetForceOwner() ||
                 o.GetForceCat() || o.GetForceAttr());
    EXPECT_TRUE(o.GetAddCategories().empty() && o.GetRemoveCategories().empty());
    EXPECT_TRUE(o.GetAddAttributes().empty() && o.GetRemoveAttributes().empty());
    EXPECT_EQ(o.GetOwner(), String_t(""));
}

TEST(InstallOptions, ChainedSettersChangeOneRecord) {
    InstallOptions options;
    // Each setter returns the options object, so the whole chain writes to one record. The flags
    // are set to the opposite of their defaults, so a setter that writes to the wrong field leaves
    // its own at the default.
    options.SetNotify(false)
        .SetTargetID("node7")
        .SetEnabled()
        .SetDisabled()
        .ForceState()
        .SetCheckVersion(true)
        .SetAddCategory("db")
        .SetAddCategory("db")
        .SetRemoveCategory("")
        .SetRemoveAllCategories(true)
        .SetAddAttribute("HARG", "")
        .SetAddAttribute("k", "a=b")
        .SetRemoveAttribute("old", "v")
        .SetRemoveAllAttributes(true)
        .SetOwner("ops")
        .RemoveOwner()
        .SetForceAll(true)
        .SetForceOwner(true)
        .SetForceCat(true)
        .SetForceAttr(true)
        .SetCloseConnection(true);
    const InstallOptionsImpl& o = options.GetImpl();
    EXPECT_FALSE(o.GetNotify());
    EXPECT_EQ(o.GetTargetID(), String_t("node7"));
    EXPECT_EQ(o.GetEnableState(), QxConf::EnableDisabled);  // the later of enabled and disabled
    EXPECT_TRUE(o.GetForceState() && o.GetCheckVersion() && o.GetRemoveAllCategories() &&
                o.GetRemoveAllAttributes() && o.GetRemoveOwner() && o.GetForceAll() && o.GetForceOwner() &&
                o.GetForceCat() && o.GetForceAttr());
    // Categories are appended without a look at what is there: the second "db" stays, and the next
    // line shows that an empty category is accepted too. Attributes are checked more strictly, see
    // RefusedAttributesAppendNothing.
    EXPECT_EQ(o.GetAddCategories(), (Categories{"db", "db"}));
    EXPECT_EQ(o.GetRemoveCategories(), (Categories{""}));
    // For an added attribute the value may be empty or contain "=". Only its name is held to the
    // stricter rule.
    EXPECT_EQ(o.GetAddAttributes(), (Attributes{{"HARG", ""}, {"k", "a=b"}}));
    EXPECT_EQ(o.GetRemoveAttributes(), (Attributes{{"old", "v"}}));
    EXPECT_EQ(o.GetOwner(), String_t("ops"));
}

TEST(InstallOptions, RefusedAttributesAppendNothing) {
    // One refused call: which setter, its two texts and the number of the message expected. Number
    // 70 stands for a text that is null, empty or blank, 71 for one that contains "=".
    struct Case {
        const char* what;
        bool remove;
        // Kept as String_t and not as std::string, so that a case can pass a null string, as the
        // last one does.
        String_t name, value;
        unsigned number;
    };
    const Case cases[] = {
        {"add, name with =", false, "a=b", "v", 71},
        {"add, blank name", false, "  ", "v", 70},
        {"remove, value with =", true, "n", "a=b", 71},
        {"remove, empty value", true, "n", "", 70},
        {"remove, null name", true, String_t(), "v", 70},
    };
    for (const Case& c : cases) {
        // New options for each case, so that an attribute wrongly appended by one case cannot be
        // blamed on the next.
        InstallOptions options;
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>(
            [&] {
                if (c.remove)
                    options.SetRemoveAttribute(c.name, c.value);
                else
                    options.SetAddAttribute(c.name, c.value);
            },
            c.number, c.what);
        // The check comes before the append, so a refused call leaves the options as they were and
        // a caller may go on using them after catching the error.
        EXPECT_TRUE(options.GetImpl().GetAddAttributes().empty() && options.GetImpl().GetRemoveAttributes().empty());
    }
}

TEST(InstallOptions, CopiesAreIndependent) {
    InstallOptions a;
    a.SetOwner("first").SetAddCategory("c1");
    // Copied between the two rounds of changes. It must keep owner "first", the single category
    // "c1" and the untouched state, which fails if the two objects share one record.
    const InstallOptions b(a);
    a.SetOwner("second").SetAddCategory("c2").SetDisabled();
    EXPECT_EQ(b.GetImpl().GetOwner(), String_t("first"));
    EXPECT_EQ(b.GetImpl().GetAddCategories(), (Categories{"c1"}));
    EXPECT_EQ(b.GetImpl().GetEnableState(), QxConf::EnableLeaveAsIs);
    InstallOptions c;
    c = a;
    // An assignment that released its own record before copying from the source would lose the
    // content here. The check below expects "c1" and "c2" to be there still, and no "c3", which
    // was added to the source later.
    QxTest::AssignToItself(c);
    a.SetAddCategory("c3");
    EXPECT_EQ(c.GetImpl().GetAddCategories(), (Categories{"c1", "c2"}));
    // The record's own copy and assignment are field by field too.
    InstallOptionsImpl record(c.GetImpl());
    // The record stores the number as it is given, without a check of its range. The limit to 0
    // and 1 is applied by the SOAP reading and not here, so code that reads the state must be
    // ready for other values.
    record.SetEnableState(7);
    record.SetRemoveOwner(true);
    EXPECT_EQ(record.GetEnableState(), 7);
    EXPECT_EQ(c.GetImpl().GetEnableState(), QxConf::EnableDisabled);
}

TEST(PolicyForwarderOptions, DefaultsChainAndIndependentCopies) {
    PolicyForwarder::Options options;
    EXPECT_TRUE(options.GetImpl().GetNotify());
    EXPECT_FALSE(options.GetImpl().GetCloseConnection());
    EXPECT_EQ(options.GetImpl().GetTargetID(), String_t(""));

    // Taken while the options still have their defaults, so the later changes must not show in it.
    const PolicyForwarder::Options before(options);
    PolicyForwarder::Options& same = options.SetNotify(false).SetTargetID("agent7").SetCloseConnection(true);
    // Compares addresses: the chain has to return the same object. If a setter returned a copy,
    // the later calls of a chain would be lost.
    EXPECT_EQ(&same, &options);
    EXPECT_FALSE(options.GetImpl().GetNotify());
    EXPECT_TRUE(options.GetImpl().GetCloseConnection());
    EXPECT_EQ(options.GetImpl().GetTargetID(), String_t("agent7"));
    EXPECT_TRUE(before.GetImpl().GetNotify());
    EXPECT_EQ(before.GetImpl().GetTargetID(), String_t(""));

    PolicyForwarder::Options assigned;
    assigned = options;
    QxTest::AssignToItself(assigned);
    options.SetTargetID("other");
    EXPECT_EQ(assigned.GetImpl().GetTargetID(), String_t("agent7"));
}

TEST(PolicyContainerOptions, SettersChooseKindAndValue) {
    // The object is const and the setters still work on it. They change the record that the object
    // refers to, so const here does not mean that kind and value are fixed.
    const PolicyContainer::Options options;
    EXPECT_TRUE(options.GetImpl().IsAll());
    EXPECT_EQ(options.GetImpl().GetValue(), String_t(""));

    options.SetPolicyId("ABC");
    EXPECT_TRUE(options.GetImpl().IsId());
    // The id is stored in lower case, the same form in which the cache lists its ids.
    EXPECT_EQ(options.GetImpl().GetValue(), String_t("abc"));

    options.SetAllPolicies();  // the value stays
    // Only the kind changes. The value left over from the earlier call has no meaning for this
    // kind, so a reader has to look at the kind first.
    EXPECT_TRUE(options.GetImpl().IsAll());
    EXPECT_EQ(options.GetImpl().GetValue(), String_t("abc"));

    options.SetPolicyTypeName("LogFile");
    EXPECT_TRUE(options.GetImpl().IsTypeName());
    EXPECT_EQ(options.GetImpl().GetValue(), String_t("logfile"));

    // The name keeps its case, so that it matches the stored name.
    options.SetPolicyNameAndTypeName("Disk=LogFile");
    EXPECT_TRUE(options.GetImpl().IsNameAndType());
    // Only the part after "=" is put in lower case, since type names are matched whatever their
    // case and policy names are not.
    EXPECT_EQ(options.GetImpl().GetValue(), String_t("Disk=logfile"));

    // A copy has its own record although the setters are const: it keeps its kind when the
    // original turns to an id on the next line.
    const PolicyContainer::Options copy(options);
    options.SetPolicyId("x");
    EXPECT_TRUE(copy.GetImpl().IsNameAndType());
    PolicyContainer::Options assigned;
    assigned = options;
    EXPECT_EQ(assigned.GetImpl().GetValue(), String_t("x"));
}

}  // namespace
