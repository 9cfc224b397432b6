/*
 * Runs file operations against real temporary directories and checks both the answer and what is
 * left on disk. Ordinary failures such as a missing file or a refused rename answer false, while a
 * temporary file that cannot be made, or a lister on a plain file, raises. The later tests cover
 * syncing batches and deferred release, where Hold must come before the file is replaced or
 * deleted and the end of the release object's scope starts the clean-up on another thread. Those
 * tests therefore poll for the result with a time limit.
 */
#include <QxMub/DirLister_t.h>
#include <QxMub/FileChanges.h>
#include <QxMub/File_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using QxMubIo::DirLister_t;
using QxMubIo::File_t;
using QxMubStr::String_t;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of raising.
std::string Slurp(const File_t& f) {
    std::ifstream in(f.GetPath().Str());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller's next step.
void Put(const File_t& f, const std::string& text) { std::ofstream(f.GetPath().Str()) << text; }

TEST(File, PathNameAndParent) {
    struct Case {
        const char* path;
        const char* normal;
        const char* name;
        const char* parent;  // nullptr: none
    } cases[] = {
        {"/a/b/c.xml", "/a/b/c.xml", "c.xml", "/a/b"},
        {"/a//b/conf_tmp/", "/a/b/conf_tmp", "conf_tmp", "/a/b"},
        {"/top", "/top", "top", "/"},
        {"/", "/", "", nullptr},
        {"rel/x", "rel/x", "x", "rel"},
        {"x", "x", "x", nullptr},
    };
    // Repeated and trailing slashes are dropped, so "/a//b/conf_tmp/" becomes "/a/b/conf_tmp". The
    // root has an empty name and a null parent, and a bare "x" has a null parent too, not ".".
    for (const Case& c : cases) {
        File_t f{String_t(c.path)};
        EXPECT_EQ(f.GetPath(), String_t(c.normal)) << c.path;
        EXPECT_EQ(f.GetName(), String_t(c.name)) << c.path;
        EXPECT_EQ(f.GetParent(), c.parent ? String_t(c.parent) : String_t()) << c.path;
    }
    EXPECT_EQ(File_t(String_t("/d/"), String_t("n")).GetPath(), String_t("/d/n"));
    EXPECT_TRUE(File_t(String_t("rel")).GetAbsolutePath().StartsWith("/"));
    // A File_t without a path answers false to these calls instead of raising.
    File_t null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.Exists());
    EXPECT_FALSE(null.Delete());
    EXPECT_FALSE(null.Mkdirs());
}

TEST(File, QueriesMkdirsAndDelete) {
    QxTest::TempDir tmp;
    File_t dir{String_t((tmp / "x/y/z").string())};
    EXPECT_FALSE(dir.Exists());
    EXPECT_TRUE(dir.Mkdirs());
    EXPECT_TRUE(dir.Mkdirs());  // already there: still a success
    EXPECT_TRUE(dir.IsDirectory());
    File_t file(dir, "f");
    Put(file, "12345");
    EXPECT_TRUE(file.IsFile());
    EXPECT_EQ(file.Length(), 5u);
    EXPECT_FALSE(File_t(file, "sub").Mkdirs());  // below a plain file
    // Delete does not descend into a directory, so the file has to go first; a second delete of
    // the same file answers false.
    EXPECT_FALSE(dir.Delete());                  // not empty
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(file.Delete());
    EXPECT_TRUE(dir.Delete());
    // The length of a file that is gone is 0, the same as for an empty one, so Length alone cannot
    // tell them apart.
    EXPECT_EQ(file.Length(), 0u);
}

TEST(File, RenameReplacesDestinationOrReportsFailure) {
    QxTest::TempDir tmp;
    File_t src{String_t((tmp / "src").string())};
    File_t dst{String_t((tmp / "dst").string())};
    Put(src, "new");
    Put(dst, "old");
    EXPECT_TRUE(src.RenameTo(dst));
    EXPECT_FALSE(src.Exists());
    EXPECT_EQ(Slurp(dst), "new");

    // Failures answer false and leave both sides as they were.
    File_t nonEmptyDir{String_t((tmp / "full").string())};
    ASSERT_TRUE(File_t(nonEmptyDir, "inner").Mkdirs());
    // One target lacks its parent directory and the other is a directory with something in it,
    // which a rename cannot replace.
    const File_t failing[] = {File_t(String_t((tmp / "no/such/dir/dst").string())), nonEmptyDir};
    for (const File_t& target : failing) {
        EXPECT_FALSE(dst.RenameTo(target)) << target.GetPath();
        EXPECT_EQ(Slurp(dst), "new");
    }
    EXPECT_FALSE(File_t(String_t((tmp / "missing").string())).RenameTo(dst));
    EXPECT_EQ(Slurp(dst), "new");
}

TEST(File, RenameAcrossFileSystemsReportsFailure) {
    QxTest::TempDir tmp;
    struct stat a, b;
    // A rename cannot cross devices, so the test needs two directories with different device
    // numbers and is skipped where there is only one.
    if (::stat(tmp.Path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to rename onto";
    File_t src{String_t((tmp / "src").string())};
    Put(src, "data");
    // The process id keeps runs at the same time from using the same name in the shared directory.
    File_t other{String_t("/dev/shm/qxmub-rename-" + std::to_string(::getpid()))};
    bool moved = src.RenameTo(other);
    // This target lies outside the temporary directory, so an unexpected success has to be cleaned
    // up here.
    if (moved) other.Delete();
    EXPECT_FALSE(moved);
    EXPECT_EQ(Slurp(src), "data");
}

TEST(File, TempFilesAreNewExclusiveAndPrivate) {
    QxTest::TempDir tmp;
    File_t dir{String_t(tmp.Path().string())};
    std::set<std::string> names;
    // The set drops duplicates, so 50 entries at the end mean that no name was handed out twice.
    for (int i = 0; i < 50; ++i) {
        File_t f = File_t::CreateTempFile("POL", dir);
        EXPECT_TRUE(f.IsFile());
        EXPECT_EQ(f.Length(), 0u);
        EXPECT_TRUE(f.GetName().StartsWith("POL"));
        EXPECT_EQ(f.GetParent(), dir.GetPath());
        struct stat st;
        ASSERT_EQ(::stat(f.GetPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        names.insert(f.GetName().Str());
    }
    EXPECT_EQ(names.size(), 50u);
    EXPECT_THROW(File_t::CreateTempFile("POL", File_t(dir, "missing")), QxMubIo::IOException_t);
    // A prefix containing a slash could place the file outside the given directory, so it is
    // refused as a bad argument.
    EXPECT_THROW(File_t::CreateTempFile("../POL", dir), QxMubMsg::IllegalArgumentError_t);
}

// The mode asked for whatever the umask, the bytes whole; a directory it
// cannot be made in raises and leaves nothing.
TEST(File, TempFileHoldingHasItsBytesAndTheModeAsked) {
    QxTest::TempDir tmp;
    const File_t dir{String_t(tmp.Path().string())};
    // Under this mask a plain create would turn 0440 into 0400 and 0640 into 0600, so the modes
    // checked below show that the mask was overcome. The old mask is put back before the checks,
    // because a failed ASSERT returns at once and would leave it set for later tests.
    const mode_t umask = ::umask(0077);
    const std::string bytes(70000, 'q');
    const File_t f = File_t::CreateTempFileHolding("POL", dir, bytes.data(), bytes.size(), 0440);
    const File_t empty = File_t::CreateTempFileHolding("POL", dir, "", 0, 0640);
    ::umask(umask);
    EXPECT_TRUE(f.GetName().StartsWith("POL"));
    EXPECT_EQ(f.GetParent(), dir.GetPath());
    EXPECT_EQ(Slurp(f), bytes);
    EXPECT_EQ(empty.Length(), 0u);
    struct stat st;
    ASSERT_EQ(::stat(f.GetPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0440u);
    ASSERT_EQ(::stat(empty.GetPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_THROW(File_t::CreateTempFileHolding("POL", File_t(dir, String_t("missing")), "x", 1, 0440),
                 QxMubIo::IOException_t);
    EXPECT_THROW(File_t::CreateTempFileHolding("a/b", dir, "x", 1, 0440), QxMubMsg::IllegalArgumentError_t);
    // Only the two successful files remain, so neither refused call left a partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), {}), 2);
}

TEST(DirLister, ListsOneLevelByNameWithOptionalSuffix) {
    QxTest::TempDir tmp;
    File_t dir{String_t(tmp.Path().string())};
    // Created out of order, so the sorted result has to come from the lister.
    for (const char* name : {"b_header.xml", "a_header.xml", "notes.txt", "c_header.xml.bak"}) Put(File_t(dir, name), "x");
    // A directory is listed like a file when its name fits, but its contents are not:
    // deep_header.xml must not appear.
    ASSERT_TRUE(File_t(dir, "sub_header.xml").Mkdirs());
    Put(File_t(File_t(dir, "sub_header.xml"), "deep_header.xml"), "x");

    auto names = [](const DirLister_t& lister) {
        std::vector<std::string> out;
        for (const File_t& f : lister.GetFiles()) out.push_back(f.GetName().Str());
        return out;
    };
    EXPECT_EQ(names(DirLister_t(dir)), (std::vector<std::string>{"a_header.xml", "b_header.xml", "c_header.xml.bak",
                                                                  "notes.txt", "sub_header.xml"}));
    DirLister_t headers(dir, DirLister_t::Filter_t::Suffix("_header.xml"));
    EXPECT_EQ(names(headers), (std::vector<std::string>{"a_header.xml", "b_header.xml", "sub_header.xml"}));
    // GetFiles has already been called on this lister, yet stepping still begins at the first
    // entry.
    ASSERT_TRUE(headers.HasNext());
    EXPECT_EQ(headers.Next(), File_t(dir, "a_header.xml"));

    // A missing directory counts as empty, whereas a path that exists but is no directory raises.
    EXPECT_TRUE(DirLister_t(File_t(dir, "missing")).GetFiles().empty());
    EXPECT_THROW(DirLister_t(File_t(dir, "notes.txt")), QxMubIo::IOException_t);
}

// A batch large enough to be synced on several threads fails when any one
// of its files cannot be synced, wherever it stands in the batch.
TEST(FileChanges, SyncPathsFailsForAnyFileOfALargeBatch) {
    QxTest::TempDir dir;
    std::vector<QxMubStr::String_t> paths;
    for (int i = 0; i < 200; ++i) {
        const std::string path = (dir / ("f" + std::to_string(i))).string();
        std::ofstream(path) << i;
        paths.emplace_back(path);
    }
    EXPECT_TRUE(QxMubIo::SyncPaths(paths));
    EXPECT_TRUE(QxMubIo::SyncPaths({}));
    // Indexes 0, 100 and 199 put the bad path at the start, in the middle and at the end of the
    // 200.
    for (const std::size_t missing : {std::size_t{0}, std::size_t{100}, std::size_t{199}}) {
        std::vector<QxMubStr::String_t> withMissing = paths;
        withMissing[missing] = QxMubStr::String_t((dir / "missing").string());
        EXPECT_FALSE(QxMubIo::SyncPaths(withMissing)) << missing;
    }
}

// What the process's descriptors point at.
std::multiset<std::string> OpenTargets() {
    std::multiset<std::string> targets;
    // Reading this directory takes a descriptor too, which appears in each snapshot alike and so
    // cancels out in comparisons. An entry whose link can no longer be read is skipped. The
    // multiset counts two descriptors on one file as two.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec) targets.insert(target.string());
    }
    return targets;
}

// A replaced or deleted file stays open (not its link's target) until the
// release is handed on; then every descriptor it held is closed.
TEST(FileChanges, DeferredReleaseHoldsReplacedFilesUntilItsThreadClosesThem) {
    QxTest::TempDir dir;
    const std::string replaced = (dir / "replaced").string();
    const std::string deleted = (dir / "deleted").string();
    const std::string target = (dir / "target").string();
    const std::string link = (dir / "link").string();
    for (const std::string& path : {replaced, deleted, target, dir.Path().string() + "/new"})
        std::ofstream(path) << path;
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Taken before anything is held, this is the state that must return once the release is
    // finished.
    const std::multiset<std::string> before = OpenTargets();
    {
        QxMubIo::DeferredRelease release;
        EXPECT_FALSE(release.Hold(String_t((dir / "missing").string())));
        EXPECT_FALSE(release.Hold(String_t()));
        EXPECT_TRUE(release.Hold(String_t(replaced)));
        EXPECT_TRUE(release.Hold(String_t(deleted)));
        EXPECT_TRUE(release.Hold(String_t(link)));
        // The rename and unlink come after Hold, which needs the old files still reachable under
        // their names.
        ASSERT_EQ(std::rename((dir / "new").c_str(), replaced.c_str()), 0);
        ASSERT_EQ(::unlink(deleted.c_str()), 0);
        const std::multiset<std::string> held = OpenTargets();
        // Linux adds " (deleted)" to a descriptor's target once the file has lost its name, so
        // this shows the old file is held and not the one now at that path.
        EXPECT_EQ(held.count(replaced + " (deleted)"), 1u);
        EXPECT_EQ(held.count(deleted + " (deleted)"), 1u);
        // The descriptor names the link itself, and the count for its target is unchanged, so the
        // link was not followed.
        EXPECT_EQ(held.count(link), 1u);
        EXPECT_EQ(held.count(target), before.count(target));
        EXPECT_EQ(Slurp(File_t(String_t(replaced))), dir.Path().string() + "/new");
    }
    // Closed on a thread of its own: a bound for it to happen at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops as soon as the descriptors match the first snapshot; after ten seconds the check below
    // reports the difference.
    while (OpenTargets() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(OpenTargets(), before);
}

}  // namespace

namespace {

std::vector<std::filesystem::path> ReleasedIn(const std::filesystem::path& area) {
    std::vector<std::filesystem::path> released;
    for (const auto& entry : std::filesystem::directory_iterator(area))
        if (entry.path().filename().string().starts_with("released.")) released.push_back(entry.path());
    return released;
}

// Sets the budget for one scope and puts the previous one back in the destructor, which also runs
// when a failed ASSERT leaves the test early.
class HeldBudgetOf {
public:
    explicit HeldBudgetOf(long budget) : m_previous(QxMubIo::SetHeldBudget(budget)) {}
    ~HeldBudgetOf() { QxMubIo::SetHeldBudget(m_previous); }

private:
    long m_previous;
};

// Past the descriptor budget a replaced file is held by a link in the link
// area until the closing thread unlinks it; with no link area it is freed
// at once, as it is where the link cannot be made.
TEST(FileChanges, PastTheBudgetReplacedFilesAreHeldByLinks) {
    // With a budget of 0 the first Hold is already past it. Declared first, this object is
    // destroyed last, so the budget stays 0 while the releases are alive.
    const HeldBudgetOf none(0);
    QxTest::TempDir dir;
    const std::filesystem::path area = dir / "area";
    std::filesystem::create_directory(area);
    const std::string replaced = (dir / "replaced").string();
    const std::string other = (dir / "other").string();
    for (const std::string& path : {replaced, other}) std::ofstream(path) << "old " << path;
    std::ofstream((dir / "new").string()) << "new";
    {
        QxMubIo::DeferredRelease release{String_t(area.string())};
        EXPECT_FALSE(release.Hold(String_t((dir / "missing").string())));
        EXPECT_TRUE(release.Hold(String_t(replaced)));
        ASSERT_EQ(std::rename((dir / "new").c_str(), replaced.c_str()), 0);
        const auto released = ReleasedIn(area);
        ASSERT_EQ(released.size(), 1u);
        // The entry "0" is a second name for the old file, so it still reads the old text after
        // the rename has given the path new content.
        EXPECT_EQ(Slurp(File_t(String_t((released[0] / "0").string()))), "old " + replaced);
        EXPECT_EQ(Slurp(File_t(String_t(replaced))), "new");

        QxMubIo::DeferredRelease noArea;
        // Hold still answers true without a link area, but adds nothing to the other release's
        // area, where the count stays 1.
        EXPECT_TRUE(noArea.Hold(String_t(other)));
        EXPECT_EQ(ReleasedIn(area).size(), 1u);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ReleasedIn(area).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ReleasedIn(area).empty());
}

// What a killed process left of its releases goes; nothing else there does.
TEST(FileChanges, RemoveReleasedRemovesOnlyWhatReleasesLeft) {
    QxTest::TempDir dir;
    // The left-over directory has a file in it, so removing it must take its contents along.
    std::filesystem::create_directories(dir / "released.abc123");
    std::ofstream((dir / "released.abc123" / "0").string()) << "left";
    std::ofstream((dir / "record").string()) << "kept";
    std::filesystem::create_directory(dir / "kept.dir");
    QxMubIo::RemoveReleased(String_t(dir.Path().string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "released.abc123"));
    EXPECT_TRUE(std::filesystem::exists(dir / "record"));
    EXPECT_TRUE(std::filesystem::exists(dir / "kept.dir"));
    // A missing directory and a null path are both accepted quietly, so a caller need not check
    // first.
    QxMubIo::RemoveReleased(String_t((dir / "missing").string()));
    QxMubIo::RemoveReleased(String_t());
}

}  // namespace
