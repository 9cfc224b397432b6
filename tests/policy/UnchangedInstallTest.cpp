// A re-install whose files are those already installed writes none of them,
// and does everything else an install does; any difference rewrites.

#include "OperationFixture.h"

#include <sys/stat.h>

#include <functional>

namespace {

using namespace OpsTest;
using QxConf::InstallOptionsImpl;

// Either way of writing a file shows here: replacing it by a new file gives another inode, and
// writing in place moves the modification time. Content alone could not tell a rewrite with the
// same bytes from no write.
struct Stamp {
    ino_t inode = 0;
    long long mtimeNs = 0;
    // Compares both members; the compiler also derives from it the != that Changed uses.
    bool operator==(const Stamp&) const = default;
};

class UnchangedInstallTest : public OperationTest {
protected:
    // Inode and modification time of every installed file.
    std::map<std::string, Stamp> Stamps() const {
        std::map<std::string, Stamp> stamps;
        for (const auto& entry : fs::recursive_directory_iterator(PolicyDir())) {
            if (!entry.is_regular_file()) continue;
            struct stat st {};
            // A file that cannot be examined is left out of the map, so Changed reports it as
            // gone.
            if (::stat(entry.path().c_str(), &st) != 0) continue;
            // Keys are relative to the policy directory, such as logfile/d1, the form in which the
            // tests list their expected changes. Seconds and nanoseconds are joined into one
            // count, which fits 64 bits for present dates.
            stamps[fs::relative(entry.path(), PolicyDir()).string()] = {
                st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return stamps;
    }
    // The files whose stamps differ, or that came or went.
    static std::set<std::string> Changed(const std::map<std::string, Stamp>& before,
                                         const std::map<std::string, Stamp>& after) {
        std::set<std::string> changed;
        // This pass finds the changed and the vanished files, the second one the new files. The
        // contains check has to come first, since at throws on a missing key.
        for (const auto& [path, stamp] : before)
            if (!after.contains(path) || after.at(path) != stamp) changed.insert(path);
        for (const auto& [path, stamp] : after)
            if (!before.contains(path)) changed.insert(path);
        return changed;
    }
    static InstallOptionsImpl Notifying() { return InstallOptionsImpl(); }

    // Policy 5 becomes p5, Policy5 and file d5 with 64 times 'f'. The letters repeat after 26
    // policies, but ids and file names stay distinct. The number must not be negative, or the
    // letter would fall outside a to z.
    static TestPolicy Numbered(int i) {
        const std::string n = std::to_string(i);
        return TestPolicy().Id("p" + n).Name("Policy" + n).File("d" + n, std::string(64, 'a' + i % 26));
    }
    // Keeps the order of the vector, on which the last test depends.
    QxMubArray::CharArray_t PackageFor(const std::vector<TestPolicy>& policies) {
        std::vector<QxMubArray::CharArray_t> arrays;
        for (const TestPolicy& p : policies) arrays.push_back(ArrayFor(p));
        return PackageOf(arrays);
    }
};

TEST_F(UnchangedInstallTest, ReinstallWritesNothingYetAuditsCachesAndNotifies) {
    const TestPolicy p = TestPolicy().Id("Pol-1").Owner("ops").Category("disk").File("d1", "one").File("d2", "");
    Install(p, Notifying());
    const auto stamps = Stamps();
    const auto files = Files();
    // Clears what the first install recorded, so that the exact lists expected below can come only
    // from the second.
    m_control.Clear();
    m_audit->Clear();

    Install(p, Notifying());

    EXPECT_EQ(Stamps(), stamps);
    EXPECT_EQ(Files(), files) << "nothing left in the incoming or temporary directories either";
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kInstallOk});
    // The policy was given as Pol-1; the notification and the cache use the lower-case pol-1.
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"CHECK_POLICY:logfile=pol-1"});
    ASSERT_NE(Cached("pol-1"), nullptr);
    EXPECT_EQ(Categories(*Cached("pol-1")), std::vector<std::string>{"disk"});
}

// The policy again is installed over the base policy, with the quiet options as altered by the
// function. The set holds exactly the files that must be rewritten, no fewer and no more.
struct RewriteCase {
    const char* what;
    TestPolicy again;
    std::function<void(InstallOptionsImpl&)> options;
    std::set<std::string> changed;  // below the policy directory
};

TEST_F(UnchangedInstallTest, AnyDifferenceRewrites) {
    const TestPolicy base = TestPolicy().Id("p1").File("d1", "data one").File("d2", "data two");
    const auto none = [](InstallOptionsImpl&) {};
    const std::string header = "logfile/p1_header.xml";
    // A single difference rewrites the whole policy: the header and every data file, including
    // those whose bytes are the same. The changed byte keeps the length of d2, so comparing sizes
    // would not find it.
    const std::vector<RewriteCase> cases = {
        {"one data byte", TestPolicy().Id("p1").File("d1", "data one").File("d2", "data twO"), none, {header, "logfile/d1", "logfile/d2"}},
        {"the version", TestPolicy(base).Version("1.1"), none, {header, "logfile/d1", "logfile/d2"}},
        {"a category in the header", TestPolicy(base).Category("c"), none, {header, "logfile/d1", "logfile/d2"}},
        {"an attribute in the header", TestPolicy(base).Attribute("a", "1"), none,
         {header, "logfile/d1", "logfile/d2"}},
        {"a data file more", TestPolicy(base).File("d3", ""), none,
         {header, "logfile/d1", "logfile/d2", "logfile/d3"}},
        {"the owner option", base, [](InstallOptionsImpl& o) { o.SetOwner("ops"); },
         {header, "logfile/d1", "logfile/d2"}},
        {"the category option", base, [](InstallOptionsImpl& o) { o.SetAddCategory("c"); },
         {header, "logfile/d1", "logfile/d2"}},
        {"the state forced", base,
         [](InstallOptionsImpl& o) {
             o.ForceState();
             o.SetDisabled();
         },
         {header, "logfile/d1", "logfile/d2"}},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        Install(base);
        // Taken after the base install and before the second one, so only the second can account
        // for a difference.
        const auto before = Stamps();
        InstallOptionsImpl options = Quiet();
        c.options(options);
        Install(c.again, options);
        EXPECT_EQ(Changed(before, Stamps()), c.changed);
        // New stamps prove only that something was written; this checks that it was the right
        // content.
        for (const auto& [name, content] : c.again.files) EXPECT_EQ(Slurp(PolicyDir() / "logfile" / name), content);
        // Empties the store for the next case. Otherwise a leftover, such as d3 or version 1.1,
        // would make the next base install start from another policy.
        Op().Remove("mgmt01", All(), Notify(false));
    }
}

TEST_F(UnchangedInstallTest, AFileChangedOnTheDiskIsPutBack) {
    const TestPolicy p = TestPolicy().File("d1", "data one");
    Install(p);
    const fs::path data = PolicyDir() / "logfile" / "d1";
    // The test needs write permission to overwrite the installed file in place.
    fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
    // As long as the original, 8 characters, so only a comparison of the content on the disk can
    // reveal the damage.
    TestFiles::Put(data, "damaged!");
    Install(p);
    EXPECT_EQ(Slurp(data), "data one");
}

TEST_F(UnchangedInstallTest, PackageResentRewritesOnlyTheChangedPolicies) {
    std::vector<TestPolicy> policies;
    for (int i = 0; i < 1000; ++i) policies.push_back(Numbered(i));
    Op().InstallPackageTask("mgmt01", PackageFor(policies), Notifying());
    const auto installed = Stamps();
    // A header and one data file for each of the 1000 policies.
    ASSERT_EQ(installed.size(), 2000u);

    m_audit->Clear();
    m_control.Clear();
    Op().InstallPackageTask("mgmt01", PackageFor(policies), Notifying());
    EXPECT_EQ(Stamps(), installed);
    EXPECT_EQ(m_audit->Numbers().size(), 1001u) << "one record per policy and the notification's";
    const auto unchangedTexts = m_control.Texts();
    EXPECT_FALSE(unchangedTexts.empty());

    std::set<std::string> expected;
    // Picks policies 5, 105 and so on up to 905: ten policies, hence twenty files that may change.
    // Their data is altered before the package is built again.
    for (int i = 5; i < 1000; i += 100) {
        policies[static_cast<std::size_t>(i)].files[0].second += "!";
        const std::string n = std::to_string(i);
        expected.insert("logfile/p" + n + "_header.xml");
        expected.insert("logfile/d" + n);
    }
    m_control.Clear();
    Op().InstallPackageTask("mgmt01", PackageFor(policies), Notifying());
    // The stamps of the first install still serve as the baseline, because the second one was
    // shown to leave them as they were.
    EXPECT_EQ(Changed(installed, Stamps()), expected);
    EXPECT_EQ(m_control.Texts(), unchangedTexts) << "the same triggers, written or not";
    // Policy 5 was built with 'a' + 5, which is 'f', and then got the exclamation mark.
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "d5"), std::string(64, 'f') + "!");
}

// The policy's files on the disk are not the last word while the package's
// commit still holds a change of them.
TEST_F(UnchangedInstallTest, PackageWithTheInstalledPolicyAfterAChangeOfItEndsWithIt) {
    const TestPolicy first = TestPolicy().File("d1", "first");
    const TestPolicy second = TestPolicy().Version("2.0").File("d1", "second");
    const TestPolicy other = TestPolicy().Id("other").Name("Other").File("o1", "other");
    // Right after the change, and with another policy's change between.
    for (const auto& package : {std::vector<TestPolicy>{second, first}, std::vector<TestPolicy>{second, other, first}}) {
        // Makes the disk match the last policy of the package. Compared with the disk alone, that
        // policy would look unchanged and be skipped, and the commit would end with version 2.0
        // and its data.
        Install(first);
        Op().InstallPackageTask("mgmt01", PackageFor(package), Quiet());
        EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "d1"), "first");
        ASSERT_NE(Cached("pol-1"), nullptr);
        // Checks the cached header as well as the data file, since both must come from the same
        // policy.
        EXPECT_EQ(Cached("pol-1")->GetVersion(), "1.0");
        Op().Remove("mgmt01", All(), Notify(false));
    }
}

}  // namespace
