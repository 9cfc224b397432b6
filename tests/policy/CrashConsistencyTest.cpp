// A node killed at any step of a policy change reloads whole. Each scenario
// runs its operation in a child process that is killed at its N-th file
// system change, for every N until the operation completes, and then loads
// the node again as a new start does: every listed policy must be the old
// or the new version with data that passes its signature check, one header
// per id and per name and type, nothing else in the type directories and
// nothing left in the staging places.

#include <QxConf/Authorization.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyHeader.h>

#include <QxMub/FileChanges.h>

#include "OperationFixture.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace OpsTest;
using QxConf::PolicyOperationTestAccess;

// Kills the process at the n-th file system change.
class KillAt : public QxMubIo::FileChangeHook_i {
public:
    explicit KillAt(int n) : m_n(n) {}
    void BeforeChange(const char*, const QxMubStr::String_t&) override {
        if (++m_count == m_n) ::kill(::getpid(), SIGKILL);
    }

private:
    int m_n;
    int m_count = 0;
};

// As if the staging directories were on another file system: a rename out
// of them fails, so every move copies beside its destination first.
class AcrossFileSystems : public QxConf::DirectoryImpl::Renamer_i {
public:
    AcrossFileSystems() : m_previous(QxConf::DirectoryImpl::SetRenamer(this)) {}
    ~AcrossFileSystems() override { QxConf::DirectoryImpl::SetRenamer(m_previous); }
    bool Rename(const QxMubIo::File_t& from, const QxMubIo::File_t& to) override {
        return from.GetParent() == to.GetParent() && from.RenameTo(to);
    }

private:
    QxConf::DirectoryImpl::Renamer_i* m_previous;
};

// One policy as a node lists it: its header values and its data as GetData
// hands it out (or why it does not).
std::string Describe(QxConf::PolicyHeaderImpl* cached) {
    const QxConf::PolicyHeader header(cached);
    std::string text = header.GetTypeName().Str() + "|" + header.GetName().Str() + "|" + header.GetVersion().Str() +
                       "|" + header.GetStatus().Str() + "|" + header.GetOwner().Str();
    for (int i = 0; i < header.GetDataFileCount(); ++i) {
        QxMubArray::CharArray_t data;
        try {
            header.GetData(i, data);
            text += "|" + header.GetDataFile(i).Str() + "=" + data.ToStdString();
        } catch (const QxMubMsg::Exception_t& e) {
            text += "|" + header.GetDataFile(i).Str() + " BROKEN " + e.what();
        }
    }
    return text;
}

using Listing = std::map<std::string, std::string>;  // id -> description

// The operation a scenario kills, as text: the child that runs it is a new
// process of this program (a fork alone would inherit the locks other
// threads of the test process hold), told what to do by its environment.
struct Step {
    std::string kind;  // "install", "package" (arg: a file of the bytes), "remove" (arg: an id), "disable"
    std::string arg;
    bool forceAll = false;
    bool acrossFileSystems = false;
    bool heldByLinks = false;  // no descriptor budget: every replaced file is held by a link
};

void Perform(const Step& step, QxConf::PolicyOperation& op) {
    QxConf::InstallOptionsImpl install;
    install.SetNotify(false);
    install.SetForceAll(step.forceAll);
    QxConf::PolicyForwarder::OptionsImpl quiet;
    quiet.SetNotify(false);
    if (step.kind == "install" || step.kind == "package") {
        const std::string bytes = Slurp(step.arg);
        const QxMubArray::CharArray_t array(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (step.kind == "install")
            op.InstallTask("t", array, install);
        else
            op.InstallPackageTask("t", array, install);
    } else if (step.kind == "remove") {
        op.Remove("t", ById(step.arg), quiet);
    } else if (step.kind == "disable") {
        op.SetStatus("t", All(), QxConf::PolicyOperation::Disable, quiet);
    }
}

// The scenarios copy and reload a node a few hundred times; the commits'
// syncs are what a disk makes slow, and kills (unlike power loss) do not
// depend on them. Memory-backed scratch space where the machine has it.
std::string ScratchDirectory() {
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp ? tmp : "/tmp";
}

class CrashConsistencyTest : public ::testing::Test {
protected:
    using Operation = std::function<void(QxConf::PolicyOperation&)>;

    CrashConsistencyTest() {
        Put(m_keep.Path() / "authorization.ini", "[conf]\nsigner01 = sign\n");
        m_authorization = std::make_unique<QxConf::Authorization>(m_keep.Path() / "authorization.ini");
        m_previous = QxConf::Authorization::SetReplacement(m_authorization.get());
        QxTest::TestPki pki(Base());
        pki.MakeStandard();
        const fs::path config = Base() / "conf";
        fs::create_directories(config);
        Put(config / "default_settings.ini", "[conf.server]\nAUDIT_LOGGING = false\n");
    }
    ~CrashConsistencyTest() override {
        PolicyOperationTestAccess::Reset();
        QxConf::Authorization::SetReplacement(m_previous);
    }

    fs::path Base() const { return m_keep.Path() / "base"; }

    // A signed policy array, made in the base root.
    QxMubArray::CharArray_t Signed(const TestPolicy& p) {
        QxTest::ScopedEnv data("QX_DATA_DIR", Base().string());
        const QxMubIo::File_t header = WritePolicy(m_keep.Path() / ("src" + std::to_string(++m_sources)), p);
        QxConf::PolicyHeader::SignData(header, QxMubArray::CharArray_t(QxTest::TestPki::kSigner));
        return ArrayOf(header);
    }

    // The bytes in a file of their own, for the child.
    std::string Saved(const QxMubArray::CharArray_t& bytes) {
        const fs::path file = m_keep.Path() / ("array" + std::to_string(++m_sources));
        Put(file, std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
        return file.string();
    }

    // Runs the step in a new process on the root, killed at its n-th file
    // system change; answers its wait status.
    int RunChild(const fs::path& root, const Step& step, int n) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "QX_", 3) != 0) env.emplace_back(*e);
        env.push_back("QX_DATA_DIR=" + root.string());
        env.push_back("QX_INSTALL_DIR=" + root.string());
        env.push_back("QX_CRASH_STEP=" + std::to_string(n));
        env.push_back("QX_CRASH_KIND=" + step.kind);
        env.push_back("QX_CRASH_ARG=" + step.arg);
        env.push_back(std::string("QX_CRASH_FORCE=") + (step.forceAll ? "1" : "0"));
        env.push_back(std::string("QX_CRASH_COPY=") + (step.acrossFileSystems ? "1" : "0"));
        env.push_back(std::string("QX_CRASH_LINKS=") + (step.heldByLinks ? "1" : "0"));
        env.push_back("QX_CRASH_AUTH=" + (m_keep.Path() / "authorization.ini").string());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=CrashConsistencyChild.*";
        char* argv[] = {self.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    // Runs fn over an operation object on the root; recovery runs first, as
    // at every start.
    template <typename Fn>
    void WithNode(const fs::path& root, QxTest::RecordingControl& control, Fn fn) {
        QxTest::ScopedEnv data("QX_DATA_DIR", root.string());
        QxTest::ScopedEnv install("QX_INSTALL_DIR", root.string());
        QxTest::RecordingSettingsWorker worker;
        QxConf::AuditLog audit(std::make_unique<QxTest::RecordingLog>());
        auto op = PolicyOperationTestAccess::Make({&control, &worker, &audit});
        fn(*op);
    }

    void Prepare(const Operation& setup) {
        QxTest::RecordingControl control;
        WithNode(Base(), control, setup);
    }

    fs::path Copy(const std::string& name) {
        const fs::path root = m_keep.Path() / name;
        fs::remove_all(root);
        fs::copy(Base(), root, fs::copy_options::recursive);
        return root;
    }

    Listing Load(const fs::path& root, QxTest::RecordingControl& control) {
        Listing listing;
        WithNode(root, control, [&](QxConf::PolicyOperation& op) {
            for (QxConf::PolicyHeaderImpl* header : PolicyOperationTestAccess::Cache(op))
                listing[header->GetContainerId().Str()] = Describe(header);
        });
        return listing;
    }

    // What a start finds on the disk besides the cache.
    static void ExpectCleanDisk(const fs::path& root, const std::string& where) {
        const fs::path policies = root / "datafiles" / "policies";
        std::map<std::string, int> ids;
        std::map<std::string, int> names;
        for (const auto& typeDir : fs::directory_iterator(policies)) {
            ASSERT_TRUE(typeDir.is_directory()) << where << typeDir.path();
            std::set<std::string> listed;
            std::set<std::string> present;
            for (const auto& entry : fs::directory_iterator(typeDir.path())) {
                const std::string name = entry.path().filename().string();
                if (name.size() > 11 && name.compare(name.size() - 11, 11, "_header.xml") == 0) {
                    auto header = QxConf::PolicyHeaderImpl::Read(QxMubIo::File_t(entry.path().string()));
                    ++ids[header->GetContainerId().ToLower().Str()];
                    ++names[header->GetName().Str() + "/" + header->GetTypeName().Str()];
                    for (int i = 0; i < header->GetDataFileCount(); ++i) listed.insert(header->GetDataFile(i).Str());
                } else {
                    present.insert(name);
                }
            }
            for (const std::string& name : present)
                EXPECT_TRUE(listed.count(name)) << where << "stray file " << typeDir.path() / name;
            EXPECT_FALSE(fs::is_empty(typeDir.path())) << where << "empty type directory " << typeDir.path();
        }
        for (const auto& [id, count] : ids) EXPECT_EQ(count, 1) << where << "headers for id " << id;
        for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << where << "headers for " << name;
        for (const fs::path& staging : {root / "datafiles" / "conf_commit", root / "tmp" / "conf_tmp",
                                       root / "tmp" / "incoming" / "files" / "conf_tmp"})
            EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging)) << where << "left in " << staging;
    }

    // Kills the operation at every step in turn; answers the number of steps.
    int KillAtEveryStep(const Operation& setup, const Step& step, const std::string& trigger) {
        const Operation operation = [&](QxConf::PolicyOperation& op) { Perform(step, op); };
        Prepare(setup);
        QxTest::RecordingControl ignored;
        const Listing before = Load(Copy("before"), ignored);
        const fs::path done = Copy("done");
        WithNode(done, ignored, operation);
        const Listing after = Load(done, ignored);
        EXPECT_NE(before, after) << "the operation changes nothing";

        bool recoveryTold = false;
        int steps = 0;
        for (int n = 1; steps == 0 && !::testing::Test::HasFailure(); ++n) {
            const fs::path root = Copy("run");
            const int status = RunChild(root, step, n);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << "the operation failed in the child";
                steps = n - 1;
                break;
            }
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const std::string where = "killed at step " + std::to_string(n) + ": ";
            m_sawReleased = m_sawReleased || HasReleased(root);
            QxTest::RecordingControl control;
            const Listing listing = Load(root, control);
            std::set<std::string> ids;
            for (const auto& [id, text] : before) ids.insert(id);
            for (const auto& [id, text] : after) ids.insert(id);
            for (const std::string& id : ids) {
                const auto now = listing.find(id);
                const auto old = before.find(id);
                const auto next = after.find(id);
                const std::string got = now == listing.end() ? "<none>" : now->second;
                const bool asBefore = old == before.end() ? now == listing.end() : got == old->second;
                const bool asAfter = next == after.end() ? now == listing.end() : got == next->second;
                EXPECT_TRUE(asBefore || asAfter) << where << id << " is " << got;
            }
            EXPECT_LE(listing.size(), ids.size()) << where;
            ExpectCleanDisk(root, where);
            for (const std::string& text : control.Texts()) {
                EXPECT_EQ(text.rfind(trigger, 0), 0u) << where << text;
                recoveryTold = true;
            }
            // A second start finds nothing more to do.
            QxTest::RecordingControl again;
            EXPECT_EQ(Load(root, again), listing) << where;
            EXPECT_TRUE(again.Texts().empty()) << where;
        }
        EXPECT_TRUE(recoveryTold) << "no kill left a change for recovery to tell";
        return steps;
    }

    // Whether the commit directory holds files of a release in progress.
    static bool HasReleased(const fs::path& root) {
        const fs::path commit = root / "datafiles" / "conf_commit";
        if (!fs::is_directory(commit)) return false;
        for (const auto& entry : fs::directory_iterator(commit))
            if (entry.path().filename().string().starts_with("released.") && !fs::is_empty(entry.path()))
                return true;
        return false;
    }

    static QxConf::InstallOptionsImpl Quiet() {
        QxConf::InstallOptionsImpl options;
        options.SetNotify(false);
        return options;
    }

    QxTest::ScopedEnv m_scratch{"TMPDIR", ScratchDirectory()};
    QxTest::TempDir m_keep{"qxcrash"};
    std::unique_ptr<QxConf::Authorization> m_authorization;
    QxConf::Authorization* m_previous = nullptr;
    int m_sources = 0;
    bool m_sawReleased = false;  // a kill left links of replaced files
};

TestPolicy Disk(const std::string& version) {
    return TestPolicy().Id("disk").Name("Disk").Version(version).Owner("ops");
}

TEST_F(CrashConsistencyTest, NewInstall) {
    const auto old = Signed(Disk("1").File("d1", "old one"));
    const auto added = Signed(TestPolicy().Id("cpu").Name("Cpu").File("c1", "first").File("c2", "second"));
    const int steps = KillAtEveryStep([&](QxConf::PolicyOperation& op) { op.InstallTask("t", old, Quiet()); },
                                      Step{"install", Saved(added)}, "CHECK_POLICY:logfile");
    EXPECT_GT(steps, 3);
}

TEST_F(CrashConsistencyTest, UpdatesWithFewerAndWithMoreDataFiles) {
    struct Case {
        const char* what;
        TestPolicy from;
        TestPolicy to;
        bool acrossFileSystems;
        bool heldByLinks = false;
    };
    const Case cases[] = {
        {"fewer", Disk("1").File("d1", "one").File("d2", "two").File("d3", "three"), Disk("2").File("d1", "ONE"), false},
        {"more", Disk("1").File("d1", "one"), Disk("2").File("d1", "ONE").File("d2", "TWO").File("d3", "THREE"), false},
        {"more, copied", Disk("1").File("d1", "one"), Disk("2").File("d1", "ONE").File("d2", "TWO"), true},
        {"fewer, replaced files held by links", Disk("1").File("d1", "one").File("d2", "two"),
         Disk("2").File("d1", "ONE"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<AcrossFileSystems> copying;
        if (c.acrossFileSystems) copying.emplace();
        const auto from = Signed(c.from);
        Step step{"install", Saved(Signed(c.to))};
        step.acrossFileSystems = c.acrossFileSystems;
        step.heldByLinks = c.heldByLinks;
        m_sawReleased = false;
        KillAtEveryStep([&](QxConf::PolicyOperation& op) { op.InstallTask("t", from, Quiet()); }, step,
                        "CHECK_POLICY:logfile");
        EXPECT_EQ(m_sawReleased, c.heldByLinks);
        fs::remove_all(Base() / "datafiles");
    }
}

TEST_F(CrashConsistencyTest, PackageOfSeveralPolicies) {
    const auto old = Signed(Disk("1").File("d1", "old"));
    const auto package =
        PackageOf({Signed(TestPolicy().Id("a").Name("A").File("a1", "a")), Signed(Disk("2").File("d1", "new")),
                   Signed(TestPolicy().Id("b").Name("B").Type("snmp").File("b1", "b"))});
    KillAtEveryStep([&](QxConf::PolicyOperation& op) { op.InstallTask("t", old, Quiet()); },
                    Step{"package", Saved(package)}, "CHECK_POLICY:");
}

// The unchanged policy writes nothing; the others commit around it.
TEST_F(CrashConsistencyTest, PackageResentWithOnePolicyUnchanged) {
    const auto disk = Signed(Disk("1").File("d1", "old"));
    const auto cpu = Signed(TestPolicy().Id("cpu").Name("Cpu").File("c1", "cpu"));
    const auto package = PackageOf({Signed(TestPolicy().Id("a").Name("A").File("a1", "a")), disk,
                                    Signed(TestPolicy().Id("cpu").Name("Cpu").Version("2").File("c1", "CPU"))});
    KillAtEveryStep(
        [&](QxConf::PolicyOperation& op) {
            op.InstallTask("t", disk, Quiet());
            op.InstallTask("t", cpu, Quiet());
        },
        Step{"package", Saved(package)}, "CHECK_POLICY:");
}

TEST_F(CrashConsistencyTest, SameNameReplacementAndForcedTypeChange) {
    struct Case {
        const char* what;
        TestPolicy to;
        bool forceAll;
        const char* trigger;
    };
    const Case cases[] = {
        {"same name, new id", TestPolicy().Id("disk2").Name("Disk").Owner("ops").Version("2").File("d9", "nine"),
         false, "CHECK_POLICY:logfile"},
        {"other type", Disk("2").Type("snmp").File("d1", "moved"), true, "CHECK_POLICY:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto from = Signed(Disk("1").File("d1", "one").File("d2", "two"));
        Step step{"install", Saved(Signed(c.to))};
        step.forceAll = c.forceAll;
        KillAtEveryStep([&](QxConf::PolicyOperation& op) { op.InstallTask("t", from, Quiet()); }, step, c.trigger);
        fs::remove_all(Base() / "datafiles");
    }
}

TEST_F(CrashConsistencyTest, RemovalAndStatusChange) {
    const auto disk = Signed(Disk("1").File("d1", "one").File("d2", "two"));
    const auto cpu = Signed(TestPolicy().Id("cpu").Name("Cpu").File("c1", "cpu"));
    const Operation setup = [&](QxConf::PolicyOperation& op) {
        op.InstallTask("t", disk, Quiet());
        op.InstallTask("t", cpu, Quiet());
    };
    KillAtEveryStep(setup, Step{"remove", "disk"}, "REMOVE_POLICY:logfile");
    fs::remove_all(Base() / "datafiles");
    KillAtEveryStep(setup, Step{"disable", ""}, "DISABLE_POLICY:logfile");
}

// The child of the scenarios above; skipped when run on its own.
TEST(CrashConsistencyChild, RunsTheOperationUntilItsKill) {
    const char* n = std::getenv("QX_CRASH_STEP");
    if (n == nullptr) GTEST_SKIP() << "run by CrashConsistencyTest only";
    QxConf::Authorization authorization(std::getenv("QX_CRASH_AUTH"));
    QxConf::Authorization::SetReplacement(&authorization);
    const Step step{std::getenv("QX_CRASH_KIND"), std::getenv("QX_CRASH_ARG"),
                    std::string(std::getenv("QX_CRASH_FORCE")) == "1",
                    std::string(std::getenv("QX_CRASH_COPY")) == "1",
                    std::string(std::getenv("QX_CRASH_LINKS")) == "1"};
    if (step.heldByLinks) QxMubIo::SetHeldBudget(0);
    std::optional<AcrossFileSystems> copying;
    if (step.acrossFileSystems) copying.emplace();
    int code = 0;
    try {
        QxTest::RecordingControl control;
        QxTest::RecordingSettingsWorker worker;
        QxConf::AuditLog audit(std::make_unique<QxTest::RecordingLog>());
        auto op = PolicyOperationTestAccess::Make({&control, &worker, &audit});
        KillAt kill(std::atoi(n));
        QxMubIo::SetFileChangeHook(&kill);
        Perform(step, *op);
        QxMubIo::SetFileChangeHook(nullptr);
    } catch (...) {
        code = 3;
    }
    ::_exit(code);
}

}  // namespace
