// The policy directories, the file operations on them and the sorted list
// of policy header files.

#include <QxConf/ConfException.h>
#include <QxConf/Directory.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/FilePermission.h>

#include <QxMub/File_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/TraceObj_t.h>

#include "ExpectMessage.h"
#include "ScopedEnv.h"
#include "SelfAssign.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using QxConf::Directory;
using QxConf::DirectoryImpl;
using QxMubIo::File_t;
using QxMubStr::String_t;

using TestFiles::Put;
using TestFiles::Slurp;

// Masking with 07777 drops the file type bits, so the result compares directly with octal modes
// such as 0400. The stat result is not checked; st starts zeroed, so a missing path reads as mode
// 0, which matches none of the modes expected here.
unsigned Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

File_t F(const fs::path& path) { return File_t(String_t(path.string())); }

// Every case gets data and install roots of its own.
class DirectoryFiles : public ::testing::Test {
protected:
    fs::path Root() const { return root.Path(); }
    // Has to stay the first member: members are initialized in declaration order, and both
    // variables below are built from root.Path().
    QxTest::TempDir root{"qxdirectory"};
    QxTest::ScopedEnv data{"QX_DATA_DIR", root.Path().string()};
    QxTest::ScopedEnv install{"QX_INSTALL_DIR", root.Path().string()};
};

TEST_F(DirectoryFiles, DirectoriesLieBelowTheDataRoot) {
    const std::string r = Root().string();
    // Both variables name the same directory here, so these lines pin the part below the root, not
    // which of the two roots a path is taken from.
    EXPECT_EQ(DirectoryImpl::GetTempDirectory().GetPath().Str(), r + "/tmp/conf_tmp");
    EXPECT_EQ(DirectoryImpl::GetIncomingDirectory().GetPath().Str(), r + "/tmp/incoming/files/conf_tmp");
    EXPECT_EQ(DirectoryImpl::GetPolicyDirectory().GetPath().Str(), r + "/datafiles/policies");
    EXPECT_EQ(DirectoryImpl::GetConfigDirectory().GetPath().Str(), r + "/conf/mub/config");
    EXPECT_EQ(DirectoryImpl::GetConfDirectory().GetPath().Str(), r + "/data/conf/conf");
    // Asking for a directory only computes its path; nothing is created on disk by it.
    EXPECT_FALSE(DirectoryImpl::GetTempDirectory().Exists());
}

TEST_F(DirectoryFiles, TempFilesAreNewAndInTheTempDirectory) {
    // In a fresh root the temp directory does not exist yet, so creating the first file has to
    // create the directory too.
    const File_t a = DirectoryImpl::CreateTempFile();
    const File_t b = DirectoryImpl::CreateWritableTempFile();
    EXPECT_NE(a.GetPath(), b.GetPath());
    for (const File_t& f : {a, b}) {
        EXPECT_TRUE(f.IsFile());
        EXPECT_EQ(f.GetParent(), DirectoryImpl::GetTempDirectory().GetPath());
        EXPECT_TRUE(f.GetName().StartsWith("POL"));
        EXPECT_EQ(f.Length(), 0u);
    }
    // Only the writable variant is held to an exact mode, 0600; for the plain one the test fixes
    // no permissions.
    EXPECT_EQ(Mode(b.GetPath().Str()), 0600u);
}

TEST_F(DirectoryFiles, RemoveFileMakesReadOnlyFilesDeletable) {
    const fs::path file = Root() / "ro.txt";
    Put(file, "x");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_TRUE(DirectoryImpl::RemoveFile(F(file)));
    EXPECT_FALSE(fs::exists(file));
    // The file is already gone, and that is answered with false, not with an exception. A null
    // File_t is treated differently, as a caller's error with message 6.
    EXPECT_FALSE(DirectoryImpl::RemoveFile(F(file)));
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([] { DirectoryImpl::RemoveFile(File_t()); }, 6);
}

TEST_F(DirectoryFiles, RemoveTempDirectoryEmptiesOneLevel) {
    const fs::path dir = Root() / "t";
    Put(dir / "a", "1");
    Put(dir / "b", "2");
    DirectoryImpl::RemoveTempDirectory(F(dir));
    EXPECT_FALSE(fs::exists(dir));

    // The directory was removed just above, so Put has to create the missing parents itself.
    Put(dir / "sub" / "deep", "3");
    Put(dir / "c", "4");
    // Only the files directly inside are deleted. "c" goes, while "sub" keeps its content, and so
    // the directory itself has to survive as well.
    DirectoryImpl::RemoveTempDirectory(F(dir));
    EXPECT_FALSE(fs::exists(dir / "c"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "deep"));

    // A directory that was never created is no error, so cleanup code may call this without
    // looking first.
    EXPECT_NO_THROW(DirectoryImpl::RemoveTempDirectory(F(Root() / "never")));
}

TEST_F(DirectoryFiles, EnsureDirectory) {
    const fs::path deep = Root() / "x" / "y" / "z";
    EXPECT_TRUE(DirectoryImpl::EnsureDirectory(F(deep)));
    EXPECT_TRUE(fs::is_directory(deep));
    const fs::path plain = Root() / "plain";
    Put(plain, "");
    // True means that something exists at the path, not that it is a directory: an existing plain
    // file is accepted and left as it is. A caller that needs a directory has to check for one.
    EXPECT_TRUE(DirectoryImpl::EnsureDirectory(F(plain)));
    EXPECT_TRUE(fs::is_regular_file(plain));
    // Nothing can be created below a regular file; this comes back as false instead of an
    // exception.
    EXPECT_FALSE(DirectoryImpl::EnsureDirectory(F(plain / "below")));
}

// --- MoveOrCopyFile ----------------------------------------------------------

// Refuses the renames whose source path holds a marker, so that a test can
// send MoveOrCopyFile down its copy path, or keep a finished copy from
// replacing the destination.
class RefusingRenamer : public DirectoryImpl::Renamer_i {
public:
    // The renamer is one static setting of DirectoryImpl, so the constructor installs this object
    // and keeps the one it replaces. The object has to outlive each call that should see it, and
    // nested ones must end in reverse order, which local variables do.
    explicit RefusingRenamer(std::string marker) : m_marker(std::move(marker)) {
        m_previous = DirectoryImpl::SetRenamer(this);
    }
    ~RefusingRenamer() override { DirectoryImpl::SetRenamer(m_previous); }
    bool Rename(const File_t& from, const File_t& to) override {
        // The marker is searched in the whole source path, not just the file name, and the target
        // is never looked at. "src.dat" therefore refuses the direct move but lets a finished copy
        // with another name through, while "/" refuses every absolute path.
        if (from.GetPath().Str().find(m_marker) != std::string::npos) {
            ++refused;
            return false;
        }
        return from.RenameTo(to);
    }
    // Lets a test prove which way was taken: 1 when only the direct move was refused, 2 when the
    // rename of the finished copy was refused too.
    int refused = 0;

private:
    std::string m_marker;
    DirectoryImpl::Renamer_i* m_previous = nullptr;
};

class MoveOrCopy : public DirectoryFiles {
protected:
    void SetUp() override {
        Put(source, "new content");
        Put(destination, "old content");
        // With the destination at 0400 from the start, each test that writes to it also has to
        // cope with a read-only file.
        fs::permissions(destination, fs::perms::owner_read);
    }
    // Nothing but the destination (and the source, when kept) is left.
    void ExpectNoStrayFiles() const {
        int files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(Root()))
            if (entry.is_regular_file()) ++files;
        // A source that is still a regular file accounts for the second file. If it was moved
        // away, or is a directory as in the failed copy test, only the destination may be found,
        // so a forgotten temporary copy makes the count one too high.
        EXPECT_EQ(files, fs::is_regular_file(source) ? 2 : 1);
    }
    // Root() can be used in these initializers because the base fixture, with its temporary
    // directory, is constructed before them.
    fs::path source = Root() / "in" / "src.dat";
    fs::path destination = Root() / "policies" / "type" / "dst.dat";
};

TEST_F(MoveOrCopy, RenameReplacesAReadOnlyDestination) {
    DirectoryImpl::MoveOrCopyFile(F(source), F(destination));
    EXPECT_EQ(Slurp(destination), "new content");
    EXPECT_FALSE(fs::exists(source));
    // The file that arrives is made read-only again, so a later replacement meets the same 0400
    // destination as this one did.
    EXPECT_EQ(Mode(destination), 0400u);
}

TEST_F(MoveOrCopy, MissingParentDirectoriesAreCreated) {
    const fs::path far = Root() / "a" / "b" / "c" / "f.dat";
    DirectoryImpl::MoveOrCopyFile(F(source), F(far));
    EXPECT_EQ(Slurp(far), "new content");
    // No earlier destination existed here whose mode could have been kept, so 0400 does not depend
    // on replacing a file.
    EXPECT_EQ(Mode(far), 0400u);
}

TEST_F(MoveOrCopy, FailedRenameFallsBackToACopy) {
    RefusingRenamer renamer("src.dat");
    DirectoryImpl::MoveOrCopyFile(F(source), F(destination));
    // Exactly one refusal shows that the direct move was tried first and that the second rename,
    // of the copy onto the destination, went through.
    EXPECT_EQ(renamer.refused, 1);
    EXPECT_EQ(Slurp(destination), "new content");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Mode(destination), 0400u);
    ExpectNoStrayFiles();
}

TEST_F(MoveOrCopy, CopyOfManyChunksArrivesWhole) {
    std::string big;
    // This gives 24593 bytes, three runs of 8192 and a rest of 17, so a short last read is
    // covered. As 8192 leaves 2 when divided by 26, the runs start with 'a', 'c', 'e' and 'g', and
    // a swapped or repeated run would change the text.
    for (int i = 0; i < 3 * 8192 + 17; ++i) big += static_cast<char>('a' + i % 26);
    Put(source, big);
    RefusingRenamer renamer("src.dat");
    DirectoryImpl::MoveOrCopyFile(F(source), F(destination));
    EXPECT_EQ(Slurp(destination), big);
}

TEST_F(MoveOrCopy, FailedCopyLeavesTheDestinationAsItWas) {
    // A directory cannot be copied as a file.
    fs::remove(source);
    fs::create_directories(source);
    RefusingRenamer renamer("src.dat");
    auto e = CatchAs<QxMubIo::IOException_t>([&] { DirectoryImpl::MoveOrCopyFile(F(source), F(destination)); });
    ASSERT_TRUE(e);
    // Number 11 stands for a copy that failed, as against 10 in the next test, where the copy
    // succeeded but could not replace the destination.
    EXPECT_EQ(FirstNumber(*e), 11u);
    EXPECT_TRUE(e->GetMessageList()[0].HasDetails());
    EXPECT_EQ(Slurp(destination), "old content");
    EXPECT_EQ(Mode(destination), 0400u);
    EXPECT_TRUE(fs::is_directory(source));
    ExpectNoStrayFiles();
}

TEST_F(MoveOrCopy, CopyThatCannotReplaceTheDestinationLeavesItAsItWas) {
    // Both the source and the finished copy beside the destination ("POL...")
    // are refused.
    RefusingRenamer renamer("/");
    auto e = CatchAs<QxMubIo::IOException_t>([&] { DirectoryImpl::MoveOrCopyFile(F(source), F(destination)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 10u);
    // First the source is refused, then the finished copy. The source may only be deleted after
    // the second rename, which is why it is still complete below.
    EXPECT_EQ(renamer.refused, 2);
    EXPECT_EQ(Slurp(destination), "old content");
    EXPECT_EQ(Mode(destination), 0400u);
    EXPECT_EQ(Slurp(source), "new content");
    // Source and destination make two files; a third would be the finished copy left behind.
    ExpectNoStrayFiles();
}

TEST_F(MoveOrCopy, NullFilesAreRefused) {
    // Either argument being null is refused before anything is touched, so the old destination
    // stays readable afterwards.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { DirectoryImpl::MoveOrCopyFile(File_t(), F(destination)); },
                                                      6);
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { DirectoryImpl::MoveOrCopyFile(F(source), File_t()); }, 6);
    EXPECT_EQ(Slurp(destination), "old content");
}

// --- Policy header file lists ---------------------------------------------------

TEST_F(DirectoryFiles, DirectoryListsItsHeaderFilesSortedByName) {
    const fs::path dir = Root() / "type";
    Put(dir / "zz_header.xml", "");
    Put(dir / "aa_header.xml", "");
    Put(dir / "notes.txt", "");
    Put(dir / "bb_header.xml.bak", "");
    const Directory d;
    // The object is const and still gets a new list, because the list lives in state that copies
    // share and not in the object's own value.
    d.ExtractPolicyFilenames(F(dir));
    // "notes.txt" lacks the suffix, and "bb_header.xml.bak" has it but not at the end, so in a
    // directory scan both are left out.
    ASSERT_EQ(d.GetPolicyFilenameCount(), 2);
    EXPECT_EQ(d.GetPolicyFilename(0).GetName(), String_t("aa_header.xml"));
    EXPECT_EQ(d.GetPolicyFilename(1).GetName(), String_t("zz_header.xml"));

    // A file given alone only needs the suffix somewhere in its name.
    d.ExtractPolicyFilenames(F(dir / "bb_header.xml.bak"));
    // The count falls from 2 to 1: each extraction replaces the earlier list and does not append
    // to it.
    ASSERT_EQ(d.GetPolicyFilenameCount(), 1);
    EXPECT_EQ(d.GetPolicyFilename(0).GetName(), String_t("bb_header.xml.bak"));
}

TEST_F(DirectoryFiles, FailedExtractionGivesAnEmptyListAndAWarning) {
    Put(Root() / "plain.txt", "");
    struct Case {
        fs::path path;
        unsigned detail;
    } cases[] = {{Root() / "missing", 8}, {Root() / "plain.txt", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // A new capture for each case keeps the messages of the first from satisfying the checks
        // of the second.
        TraceCapture trace;
        QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
        const Directory d;
        // The list is filled first, so that the count of 0 below shows that a failed extraction
        // clears it and does not keep stale entries.
        Put(Root() / "type" / "x_header.xml", "");
        d.ExtractPolicyFilenames(F(Root() / "type"));
        ASSERT_EQ(d.GetPolicyFilenameCount(), 1);
        EXPECT_NO_THROW(d.ExtractPolicyFilenames(F(c.path)));
        EXPECT_EQ(d.GetPolicyFilenameCount(), 0);
        EXPECT_TRUE(trace.Contains("conf-12"));
        EXPECT_TRUE(trace.Contains("conf-" + std::to_string(c.detail)));
    }
    // The function underneath does throw, with a different type for each cause. Directory turns
    // both into warning 12 with the cause attached, so code that must tell an empty directory from
    // a failed read has to call this one.
    ExpectThrowsNumber<QxMubIo::IOException_t>([&] { DirectoryImpl::ListPolicyHeaderFiles(F(Root() / "missing")); },
                                               8);
    ExpectThrowsNumber<QxConf::PolicyFileException>(
        [&] { DirectoryImpl::ListPolicyHeaderFiles(F(Root() / "plain.txt")); }, 9);
}

TEST_F(DirectoryFiles, CopiesShareTheListAndIndexesAreChecked) {
    Put(Root() / "type" / "x_header.xml", "");
    // The copies are made while the list is still empty. That b and c report 1 after only a
    // extracted shows that they share one list and hold no snapshot.
    const Directory a;
    Directory b(a);
    Directory c;
    c = a;
    QxTest::AssignToItself(c);
    a.ExtractPolicyFilenames(F(Root() / "type"));
    EXPECT_EQ(b.GetPolicyFilenameCount(), 1);
    EXPECT_EQ(c.GetPolicyFilenameCount(), 1);
    // With one entry only index 0 is valid, so these are the nearest values outside on both sides.
    // The index asked for travels as the first argument of the message.
    for (int bad : {-1, 1}) {
        auto e = CatchAs<QxConf::PolicyNotFoundError>([&] { a.GetPolicyFilename(bad); });
        ASSERT_TRUE(e);
        EXPECT_EQ(FirstNumber(*e), 13u);
        EXPECT_EQ(e->GetMessageList()[0].GetArgs()[0], String_t(std::to_string(bad)));
    }
}

// --- Permissions ------------------------------------------------------------------

TEST(FilePermission, ModesAndTargets) {
    QxConf::FilePermission none;
    EXPECT_FALSE(none.IsSet());
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { none.GetMode(); }, 5);

    QxConf::FilePermission writable;
    writable.SetOwnerRead();
    writable.SetOwnerWrite();
    writable.SetGroupRead();
    writable.SetGroupWrite();
    // 0x180 is octal 0600. The group bits asked for above are accepted but have no effect; with
    // them the mode would be 0660, or 0x1B0.
    EXPECT_EQ(writable.GetMode(), 0x180);
    QxConf::FilePermission readOnly;
    readOnly.SetOwnerRead();
    readOnly.SetOthersExecute();
    // 0x100 is octal 0400: execute for others is dropped in the same way.
    EXPECT_EQ(readOnly.GetMode(), 0x100);

    QxTest::TempDir dir("qxperm");
    const fs::path file = dir / "f";
    Put(file, "");
    QxConf::FilePermissionTarget target;
    // Without a file there is nothing to change, and Apply answers false instead of throwing.
    EXPECT_FALSE(target.Apply(writable));
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { target.SetFile(File_t()); }, 6);
    target.SetFile(F(file));
    EXPECT_TRUE(target.Apply(readOnly));
    EXPECT_EQ(Mode(file), 0400u);
    // One Apply per SetFile.
    EXPECT_FALSE(target.Apply(writable));
    EXPECT_EQ(Mode(file), 0400u);
    target.SetFile(F(file));
    // An unset permission fails, yet it uses up the file as well: the valid permission on the next
    // line finds no target any more. Each attempt, failed or not, needs its own SetFile.
    EXPECT_FALSE(target.Apply(none));
    EXPECT_FALSE(target.Apply(writable));
}

}  // namespace
