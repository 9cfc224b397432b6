// qxclusterinfo and qxappinstance as an operator runs them: the exit
// codes, which stream gets what, and the tool name the programs answer to.

#include "ChildProcess.h"

#include <ScopedEnv.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Ran = QxToolTest::ProgramResult;

// Each test starts a built program as a child process and compares its exit code and both output
// streams, so a line on the wrong stream fails as surely as a wrong code. Most tests go through
// Run; the last one spawns the program itself because it has to choose where each stream goes.
class ClusterToolsTest : public ::testing::Test {
protected:
    // Runs the program with argv[0] as given and the arguments.
    Ran Run(const std::string& program, const std::string& argv0, const std::vector<std::string>& args) {
        return QxToolTest::RunProgramAs(program, argv0, args);
    }
    Ran Run(const std::string& program, const std::vector<std::string>& args) { return Run(program, program, args); }

    // Declared before the two variables because their initialisers build paths from it. Both name
    // the same "data" directory below it.
    QxTest::TempDir m_dir{"qxclustertools"};
    QxTest::ScopedEnv m_data{"QX_DATA_DIR", (m_dir / "data").string()};
    QxTest::ScopedEnv m_install{"QX_INSTALL_DIR", (m_dir / "data").string()};
};

TEST_F(ClusterToolsTest, UsageGoesToStandardOutputWithCodeTwo) {
    for (const char* program : {QXCLUSTERINFO_BIN, QXAPPINSTANCE_BIN}) {
        // With no arguments at all, both programs are expected to explain themselves rather than
        // report an error.
        const Ran ran = Run(program, {});
        EXPECT_EQ(ran.code, 2) << program;
        // rfind with start position 0 can match only at position 0, so this is a prefix test:
        // other text gives npos, not 0.
        EXPECT_EQ(ran.out.rfind("\nUsage: ", 0), 0u) << ran.out;
        EXPECT_EQ(ran.err, "");
    }
}

TEST_F(ClusterToolsTest, VersionIsPrintedWithCodeThree) {
    const Ran ran = Run(QXAPPINSTANCE_BIN, {"-version"});
    EXPECT_EQ(ran.code, 3);
    EXPECT_EQ(ran.out.rfind("qxappinstance ", 0), 0u) << ran.out;
    EXPECT_EQ(ran.err, "");
}

TEST_F(ClusterToolsTest, ArgumentErrorGoesToStandardErrorWithCodeOne) {
    const Ran ran = Run(QXCLUSTERINFO_BIN, {"-nodes"});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "ERROR:    Unknown option '-nodes'.\n");
}

TEST_F(ClusterToolsTest, ProgramUnderAnotherNameIsRefused) {
    const std::filesystem::path renamed = m_dir.Path() / "ClusterInfo";
    std::filesystem::create_symlink(QXCLUSTERINFO_BIN, renamed);
    // The two-argument Run also passes the path as argv[0], so the program sees the link's name.
    // The expected error holds only its last part, without the directory.
    const Ran ran = Run(renamed.string(), {"-all"});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "ERROR:    Unrecognized command line interface tool 'ClusterInfo'.\n");
}

TEST_F(ClusterToolsTest, NoClusterIsReportedOnStandardError) {
    // Without "CLUSTER_TYPE" the product is recognised by its daemon file.
    for (const char* daemon : {"/opt/VRTSvcs/bin/had", "/usr/cluster/lib/sc/clexecd", "/usr/lbin/prvd",
                               "/usr/es/sbin/cluster/clstrmgr", "/usr/sbin/zebd", "/sbin/clusvcmgrd"}) {
        if (std::filesystem::exists(daemon)) GTEST_SKIP() << "a cluster product is installed: " << daemon;
    }
    const Ran ran = Run(QXCLUSTERINFO_BIN, {"-c", "-name"});
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.out, "");
    // The full text is compared, so an extra line on standard error fails too. The line is marked
    // INFO, yet the exit code is 1.
    EXPECT_EQ(ran.err, "INFO:     Cluster environment is not detected.\n");
}

// An answer lost on a full device is a failure, not a success with
// nothing to say.
TEST_F(ClusterToolsTest, AnAnswerThatCannotBeWrittenFailsTheTool) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* device;  // where the stream goes
        int stream;
    } cases[] = {
        {QXAPPINSTANCE_BIN, {"-version"}, "/dev/full", 1},
        {QXCLUSTERINFO_BIN, {"-help"}, "/dev/full", 1},
        {QXCLUSTERINFO_BIN, {"-nodes"}, "/dev/full", 2},  // the error itself is lost
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<char*> pointers;
        // The pointers lead into the strings of argv, so argv must not change between here and the
        // spawn. The null pointer added afterwards ends the list, as posix_spawn requires.
        for (auto& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Only the stream under test goes to the full device; the other is discarded. With stream
        // 2, standard output opens /dev/null and standard error opens /dev/full.
        posix_spawn_file_actions_addopen(&actions, 1, c.stream == 1 ? c.device : "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, c.stream == 2 ? c.device : "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, c.program, &actions, nullptr, pointers.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit status to read, so this has to hold before
        // WEXITSTATUS is used.
        ASSERT_TRUE(WIFEXITED(status));
        // "-version" ends with 3 when its answer is written, so 1 here shows that the failed write
        // decides. "-nodes" ends with 1 in either case; its row shows that losing the error text
        // does not change that.
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.program << " " << c.args[0];
    }
}

}  // namespace
