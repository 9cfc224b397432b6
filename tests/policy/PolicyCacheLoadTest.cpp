// Loading installed header files into the policy cache, and the dump of
// installed header files.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyContainerImpl.h>

#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/RuntimeException_t.h>

#include "CachedHeaders.h"
#include "ExpectMessage.h"
#include "InstalledPolicies.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxConf::PolicyContainer;
using QxConf::PolicyContainerImpl;
using QxConf::PolicyFileException;
using QxMubStr::String_t;
using Ids = std::vector<std::string>;

// gtest builds a new fixture for each test, so each one starts with its own tree of installed
// files and an empty cache. The members are built in the order of their declaration and destroyed
// in reverse, so the cache goes before the files it was loaded from.
class CacheLoad : public ::testing::Test {
protected:
    // Fills the option record directly and so goes past the setters of PolicyContainer::Options,
    // which put ids and type names in lower case. A test can thus hand over a text exactly as
    // written. The result is the number of header files read.
    int Load(PolicyContainer::OptionsKind kind, const std::string& value) {
        PolicyContainer::OptionsImpl options;
        options.SetKind(kind);
        options.SetValue(String_t(value));
        return cache.CheckPolicy(options);
    }

    InstalledPolicies installed;
    PolicyContainerImpl cache;
};

TEST_F(CacheLoad, AllInstalledPolicies) {
    // Installed out of order on purpose. The ids below come back sorted, so the order in the cache
    // does not depend on the order of installation.
    installed.Install({"p2", "Disk", "snmp"});
    installed.Install({"p1", "Disk", "LogFile"});
    installed.Install({"p3", "Cpu", "logfile"});
    EXPECT_EQ(cache.CheckPolicy(), 3);
    EXPECT_EQ(CachedIds(cache), (Ids{"p1", "p2", "p3"}));
    EXPECT_EQ(IdByName(cache, "Disk", "LogFile"), "p1");
    // A header that was loaded from its installed file allows its data to be read.
    EXPECT_TRUE(cache.GetPolicyHeader(String_t("p2"))->IsDataReadAllowed());
    // Loading again replaces each entry by its new header.
    EXPECT_EQ(cache.CheckPolicy(), 3);
    // The return value counts the files read, not the growth of the cache: the second load returns
    // 3 again while the cache still holds three entries.
    EXPECT_EQ(cache.GetCount(), 3);
}

TEST_F(CacheLoad, UnreadableHeaderIsReportedAndTheOthersAreCached) {
    installed.Install({"p1", "Disk", "logfile"});
    // The element is never closed, so the file cannot be parsed as XML.
    const fs::path bad = InstalledPolicies::Put(installed.PolicyDir() / "logfile" / "p2_header.xml", "<header>");
    installed.Install({"p3", "Cpu", "logfile"});
    // The exception comes only after the other files have been handled. A caller that catches it
    // finds p1 and p3 in the cache, so a failed load is not an empty one.
    auto e = CatchAs<PolicyFileException>([&] { cache.CheckPolicy(); });
    ASSERT_TRUE(e);
    // One message for the one bad file. Its first argument is the path of the file.
    ASSERT_EQ(e->GetMessageList().Size(), 1u);
    const QxMubMsg::Message_t& message = e->GetMessageList()[0];
    EXPECT_EQ(message.GetNumber(), 57u);
    EXPECT_EQ(message.GetArgs()[0], String_t(bad.string()));
    EXPECT_TRUE(message.HasDetails());
    EXPECT_EQ(CachedIds(cache), (Ids{"p1", "p3"}));
}

TEST_F(CacheLoad, HeaderValuesThatTheHeaderRefusesMakeOnlyThatFileUnreadable) {
    // This file is well-formed XML, but the attribute name "a=b" is refused by the header because
    // of the "=".
    installed.Install({"p1", "Disk", "logfile", "enabled", "admin", {}, {{"a=b", "v"}}});
    installed.Install({"p2", "Cpu", "logfile"});
    auto e = CatchAs<PolicyFileException>([&] { cache.CheckPolicy(); });
    ASSERT_TRUE(e);
    // The refusal is reported as an unreadable file, with the same exception and number as broken
    // XML. It does not escape as an illegal argument, which would have ended the load before p2.
    EXPECT_EQ(FirstNumber(*e), 57u);
    EXPECT_EQ(CachedIds(cache), (Ids{"p2"}));
}

TEST_F(CacheLoad, NothingInstalled) {
    TraceCapture trace;
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x2");
    EXPECT_EQ(cache.CheckPolicy(), 0);  // no policy directory at all
    EXPECT_TRUE(trace.Contains("No installed policy files found."));
    fs::create_directories(installed.PolicyDir());
    // A policy directory that exists but is empty gives the same result as a missing one. Neither
    // is an error.
    EXPECT_EQ(cache.CheckPolicy(), 0);
    // A list of blanks names no id, so there is nothing to look for. It does not mean all
    // policies.
    EXPECT_EQ(cache.CheckPolicy(String_t("   ")), 0);
}

TEST_F(CacheLoad, ByIdFindsTheIdInEveryTypeDirectory) {
    installed.Install({"dup", "Disk", "aaa"});
    installed.Install({"dup", "Disk", "bbb"});
    installed.Install({"other", "Cpu", "aaa"});
    // Two files are read, one in each type directory, but both have the same id. The second
    // replaces the first, so the result is 2 while the cache holds one entry.
    EXPECT_EQ(Load(PolicyContainer::PolicyId, "dup"), 2);
    EXPECT_EQ(CachedIds(cache), (Ids{"dup"}));
    EXPECT_EQ(cache.GetPolicyHeader(String_t("dup"))->GetTypeName(), String_t("bbb"));  // the later directory
    EXPECT_EQ(Load(PolicyContainer::PolicyId, "missing"), 0);
    // An id that is not a plain name cannot name a file of a type directory.
    InstalledPolicies::Put(installed.Root() / "datafiles" / "x_header.xml", HeaderDoc{"x", "X", "t"}.Text());
    // Such an id counts as not found and gives 0 without an exception. A type name of the same
    // sort is refused with an error, see RefusedOptionValuesReadNothing.
    EXPECT_EQ(Load(PolicyContainer::PolicyId, "../x"), 0);
}

TEST_F(CacheLoad, ByIdListAddsUpAndIgnoresCase) {
    installed.Install({"p1", "Disk", "logfile"});
    installed.Install({"p2", "Cpu", "snmp"});
    installed.Install({"p3", "Mem", "snmp"});
    // The results of the single ids are added up: 1 for "P1", 1 for "p3" and 0 for "nothere". An
    // id without a file is no error here, unlike the id lists of Enable, Disable and Remove, which
    // report it. Extra blanks do not matter.
    EXPECT_EQ(cache.CheckPolicy(String_t("  P1 p3 nothere ")), 2);
    EXPECT_EQ(CachedIds(cache), (Ids{"p1", "p3"}));
}

TEST_F(CacheLoad, AHeaderFileDirectlyInThePolicyDirectoryIsRead) {
    InstalledPolicies::Put(installed.PolicyDir() / "loose_header.xml", HeaderDoc{"loose", "L", "t"}.Text());
    // Only header files count: this one lies in the same directory and is neither read nor
    // reported as unreadable, so the load returns 1.
    InstalledPolicies::Put(installed.PolicyDir() / "readme.txt", "not a policy");
    EXPECT_EQ(cache.CheckPolicy(), 1);
    EXPECT_EQ(Load(PolicyContainer::PolicyId, "loose"), 1);
}

TEST_F(CacheLoad, ByTypeName) {
    installed.Install({"p1", "Disk", "logfile"});
    installed.Install({"p2", "Cpu", "logfile"});
    installed.Install({"p3", "Cpu", "snmp"});
    const PolicyContainer::Options options;
    // The setter stores "logfile", which is why the mixed case still finds both policies of that
    // type.
    options.SetPolicyTypeName("LogFile");
    EXPECT_EQ(cache.CheckPolicy(options.GetImpl()), 2);
    EXPECT_EQ(CachedIds(cache), (Ids{"p1", "p2"}));
    // A type that is well formed but not installed gives 0 and no exception.
    EXPECT_EQ(Load(PolicyContainer::PolicyTypeName, "nosuchtype"), 0);
}

TEST_F(CacheLoad, ByNameAndType) {
    installed.Install({"p1", "Disk", "logfile"});
    installed.Install({"p2", "Cpu", "logfile"});
    installed.Install({"p3", "Cpu", "logfile"});  // the first matching file is taken
    const PolicyContainer::Options options;
    options.SetPolicyNameAndTypeName("Cpu=LogFile");
    // Both p2 and p3 are called "Cpu" and have this type, yet the result is 1: the search ends at
    // the first match in file order.
    EXPECT_EQ(cache.CheckPolicy(options.GetImpl()), 1);
    EXPECT_EQ(CachedIds(cache), (Ids{"p2"}));
    EXPECT_EQ(Load(PolicyContainer::PolicyNameAndType, "cpu=logfile"), 0);  // names match exactly
}

TEST_F(CacheLoad, RefusedOptionValuesReadNothing) {
    // There is a policy to find, so the empty cache at the end shows that the refused values led
    // to no read, and not merely that nothing was installed.
    installed.Install({"p1", "Disk", "logfile"});
    InstalledPolicies::Put(installed.Root() / "datafiles" / "p9_header.xml", HeaderDoc{"p9", "Disk", "t"}.Text());
    struct Case {
        PolicyContainer::OptionsKind kind;
        const char* value;
        unsigned number;  // 0: the plain-name refusal
    };
    // The value for name and type is split at "=". Without one, or with nothing but blanks on one
    // side, the number is 70; a further "=" gives 71. What passes this check must then be a plain
    // name, as "Disk=.." shows.
    const Case cases[] = {
        {PolicyContainer::PolicyTypeName, "..", 0},
        {PolicyContainer::PolicyTypeName, "", 0},
        {PolicyContainer::PolicyTypeName, "a/b", 0},
        {PolicyContainer::PolicyNameAndType, "Disk=..", 0},
        {PolicyContainer::PolicyNameAndType, "Disk", 70},
        {PolicyContainer::PolicyNameAndType, "=logfile", 70},
        {PolicyContainer::PolicyNameAndType, "Disk= ", 70},
        {PolicyContainer::PolicyNameAndType, "Disk=log=file", 71},
    };
    for (const Case& c : cases)
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { Load(c.kind, c.value); }, c.number, c.value);
    // The cases share the cache of the fixture, so one check at the end covers them together.
    EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(CacheLoad, AnUnlistablePolicyDirectoryFailsTheLoad) {
    // Put writes an ordinary file at the path of the policy directory. The path exists but cannot
    // be listed, which is a failure, whereas a missing directory only means that nothing is
    // installed.
    InstalledPolicies::Put(installed.PolicyDir(), "a file where the directory belongs");
    ExpectThrowsNumber<QxMubMsg::RuntimeException_t>([&] { cache.CheckPolicy(); }, 58);
}

TEST_F(CacheLoad, HandleForwardsToTheSharedCache) {
    installed.Install({"p1", "Disk", "logfile"});
    const PolicyContainer container;
    // A copy of the handle refers to the same cache. This differs from the option classes, where a
    // copy has its own record.
    const PolicyContainer shared(container);
    EXPECT_EQ(container.CheckPolicy(), 1);
    EXPECT_EQ(shared.GetCount(), 1);
    // Changes made through one handle are seen through the other: disabled here, and found
    // disabled through "container" on the next line, where the id is given in upper case.
    shared.Disable("Disk", "logfile");
    EXPECT_TRUE(container.GetPolicyHeader(String_t("P1")).IsDisabled());
    EXPECT_EQ(container.GetPolicyHeader(0).GetName(), String_t("Disk"));
    // The header handle is a value of its own, taken before the removal. It must still work after
    // the cache has let the policy go.
    const QxConf::PolicyHeader kept = container.GetPolicyHeader("Disk", "LogFile");
    container.Remove(String_t("p1"));
    EXPECT_EQ(shared.GetCount(), 0);
    EXPECT_EQ(kept.GetName(), String_t("Disk"));  // the handle keeps the header alive
}

// --- Dump ---------------------------------------------------------------------------

class CacheDump : public CacheLoad {
protected:
    // The part of the dump that comes before the first policy. It is all that the file holds when
    // no policy matches.
    std::string Heading() const { return "Installed policies:\n-------------------------------\n\n"; }
    std::string Entry(const fs::path& file) const {
        // The expected text is exact, down to the blank after the closing quote. The header file
        // is copied unchanged between the two blank lines and the ruler.
        return "Policy header file '" + file.string() + "' \n\n" + InstalledPolicies::Slurp(file) +
               "\n-------------------------------\n\n";
    }
    fs::path Out() const { return installed.Root() / "qx_policies.txt"; }
};

TEST_F(CacheDump, AllTypesInListerAndFileOrder) {
    const fs::path b = installed.Install({"b1", "B", "snmp"});
    const fs::path a2 = installed.Install({"a2", "A", "logfile"});
    const fs::path a1 = installed.Install({"a1", "A", "logfile"});
    // The output file exists beforehand with other content. The comparison with the whole file
    // shows that the dump replaces it and does not append.
    InstalledPolicies::Put(Out(), "an old list");
    // A null type name asks for the policies of all types.
    PolicyContainerImpl::Dump(InstalledPolicies::F(Out()), String_t());
    // The logfile entries come before the snmp one and a1 before a2, although they were installed
    // the other way round.
    EXPECT_EQ(InstalledPolicies::Slurp(Out()), Heading() + Entry(a1) + Entry(a2) + Entry(b));
}

TEST_F(CacheDump, OneTypeWhateverItsCase) {
    installed.Install({"b1", "B", "snmp"});
    const fs::path a = installed.Install({"a1", "A", "LogFile"});
    // The dump itself ignores the case of the type name. The text passes through no option setter
    // that would have put it in lower case first.
    PolicyContainerImpl::Dump(InstalledPolicies::F(Out()), String_t("LOGFILE"));
    EXPECT_EQ(InstalledPolicies::Slurp(Out()), Heading() + Entry(a));
}

TEST_F(CacheDump, NothingListedLeavesTheHeadingAlone) {
    installed.Install({"a1", "A", "logfile"});
    // The output file is made and gets its heading before it turns out that there is nothing to
    // list. A caller that catches the exception is left with a file that holds the heading alone.
    ExpectThrowsNumber<QxConf::NoPoliciesInstalledError>(
        [&] { PolicyContainerImpl::Dump(InstalledPolicies::F(Out()), String_t("snmp")); }, 0);
    EXPECT_EQ(InstalledPolicies::Slurp(Out()), Heading());
}

TEST_F(CacheDump, AnOutputFileThatCannotBeMadeIsReported) {
    installed.Install({"a1", "A", "logfile"});
    // The directory "no" does not exist, so the file cannot be created, and the dump does not
    // create directories. A policy is installed, which rules out the error for an empty list as
    // the cause.
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>(
        [&] { PolicyContainerImpl::Dump(InstalledPolicies::F(installed.Root() / "no" / "such.txt"), String_t()); },
        64);
}

}  // namespace
