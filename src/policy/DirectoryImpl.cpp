#include <QxConf/DirectoryImpl.h>

#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/FilePermission.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/BufferedOutputStream_t.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/DirLister_t.h>
#include <QxMub/Dir_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalStateError_t.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>

namespace QxConf {

using QxMubIo::File_t;
using QxMubRuntime::Dir_t;
using QxMubStr::String_t;

namespace {

const String_t kHeaderSuffix(ConfBase::Get_g_FileSuffix());
const String_t kTempPrefix("POL");
const String_t kCopyPrefix(".qxcopy.");
// What File_t::CreateTempFile adds to the prefix.
constexpr std::size_t kUniqueLength = 6;
constexpr std::size_t kCopyChunk = 8192;

std::atomic<DirectoryImpl::Renamer_i*> g_renamer{nullptr};

bool Rename(const File_t& from, const File_t& to) {
    DirectoryImpl::Renamer_i* renamer = g_renamer.load();
    return renamer ? renamer->Rename(from, to) : from.RenameTo(to);
}

String_t Quoted(const String_t& before, const File_t& file, const String_t& after) {
    return before + file.GetAbsolutePath() + after;
}

void ApplyPermission(const File_t& file, const FilePermission& permission) {
    FilePermissionTarget target;
    target.SetFile(file);
    target.Apply(permission);
}

// A null file names nothing to change: the error of the permission target.
void RefuseNull(const File_t& file) {
    if (file.IsNull()) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(6));
}

void CopyBytes(const File_t& source, const File_t& target) {
    QxMubIo::FileInputStream_t fileIn(source.GetAbsolutePath());
    QxMubIo::BufferedInputStream_t in(fileIn);
    QxMubIo::FileOutputStream_t fileOut(target.GetAbsolutePath());
    QxMubIo::BufferedOutputStream_t out(fileOut);
    QxMubArray::CharArray_t buffer;
    buffer.Resize(kCopyChunk);
    for (long count = in.Read(buffer); count != -1; count = in.Read(buffer))
        out.Write(buffer, 0, static_cast<std::size_t>(count));
    in.Close();
    out.Flush();
    // The copy replaces an installed file: it must be on the disk first.
    fileOut.Sync();
    out.Close();
}

// The copy fallback of MoveOrCopyFile: the source is copied into a new file
// beside the destination, which then replaces the destination in one
// rename. Until then the destination is untouched.
void CopyIntoPlace(const File_t& source, const File_t& destination) {
    const File_t directory = File_t(destination.GetAbsolutePath()).GetParentFile();
    File_t copy;
    try {
        copy = File_t::CreateTempFile(kCopyPrefix, directory);
        CopyBytes(source, copy);
    } catch (const QxMubMsg::Exception_t& e) {
        if (!copy.IsNull()) copy.Delete();
        RaiseWrapped<QxMubIo::IOException_t>(
            GetPolicyTrace(), ErrorMsg(11) << source.GetAbsolutePath() << destination.GetAbsolutePath(), e, 28);
    }
    if (!Rename(copy, destination)) {
        copy.Delete();
        Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(10) << destination.GetAbsolutePath(), 20);
    }
    source.Delete();
}

// Owner and group read, the mode of installed files.
FilePermission InstalledMode() {
    FilePermission readOnly;
    readOnly.SetOwnerRead();
    readOnly.SetGroupRead();
    return readOnly;
}

}  // namespace

void DirectoryImpl::MakeReadOnly(const File_t& file) { ApplyPermission(file, InstalledMode()); }

bool DirectoryImpl::IsCopyTemporary(const String_t& name) {
    return name.StartsWith(kCopyPrefix) && name.Length() == kCopyPrefix.Length() + kUniqueLength;
}

DirectoryImpl::Renamer_i* DirectoryImpl::SetRenamer(Renamer_i* renamer) { return g_renamer.exchange(renamer); }

// --- Directories ------------------------------------------------------------

File_t DirectoryImpl::GetTempDirectory() { return File_t(Dir_t::Path(Dir_t::Temp, "conf_tmp")); }

File_t DirectoryImpl::GetIncomingDirectory() {
    return File_t(Dir_t::Path(Dir_t::Incoming, "incoming") + File_t::Separator + "files" + File_t::Separator +
                  "conf_tmp" + File_t::Separator);
}

File_t DirectoryImpl::GetPolicyDirectory() {
    return File_t(Dir_t::Path(Dir_t::PolicyInstall, String_t()) + File_t::Separator);
}

File_t DirectoryImpl::GetConfigDirectory() {
    return File_t(Dir_t::Path(Dir_t::ConfigData, "mub") + File_t::Separator + "config" + File_t::Separator);
}

File_t DirectoryImpl::GetConfDirectory() {
    return File_t(Dir_t::Path(Dir_t::Data, "conf") + File_t::Separator + "conf" + File_t::Separator);
}

File_t DirectoryImpl::GetCommitDirectory() {
    return File_t(File_t(Dir_t::Path(Dir_t::PolicyInstall, String_t())).GetParentFile(), String_t("conf_commit"));
}

// --- File operations ----------------------------------------------------------

// A file's own mode does not govern its deletion here (the directory's
// does), so the file is deleted as it is and keeps its mode when that fails.
bool DirectoryImpl::RemoveFile(const File_t& file) {
    RefuseNull(file);
    if (file.Delete()) {
        Trace(GetPolicyTrace(), 25, [&] { return Quoted("Delete file: '", file, "'."); });
        return true;
    }
    Trace(GetPolicyTrace(), 26, [&] { return Quoted("Delete file: '", file, "' failed."); });
    return false;
}

void DirectoryImpl::RemoveTempDirectory(const File_t& directory) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Deleting temporary directory.", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] { return Quoted("Directory to delete: '", directory, "'."); });
    Trace(GetPolicyTrace(), 25, [&] { return Quoted("Deleting all files in directory: '", directory, "'."); });
    try {
        if (directory.Exists()) {
            const QxMubIo::DirLister_t lister(directory);
            for (const File_t& entry : lister.GetFiles()) {
                Trace(GetPolicyTrace(), 25, [&] { return Quoted("Delete file: '", entry, "'"); });
                if (!entry.Delete())
                    Trace(GetPolicyTrace(), 26, [&] { return Quoted("Delete file: '", entry, "' failed."); });
            }
        }
    } catch (const QxMubMsg::Exception_t&) {
        // An unreadable directory keeps its files; deleting it below fails
        // and is traced.
    }
    if (!directory.Delete())
        Trace(GetPolicyTrace(), 26, [&] { return Quoted("Deleting directory: '", directory, "' failed."); });
}

bool DirectoryImpl::EnsureDirectory(const File_t& directory) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Checking for directory.", __FILE__, __LINE__);
    if (directory.Exists()) {
        Trace(GetPolicyTrace(), 25, [&] { return Quoted("Directory: '", directory, "' already exists."); });
        return true;
    }
    if (directory.Mkdirs()) {
        Trace(GetPolicyTrace(), 25, [&] { return Quoted("Creating directory: '", directory, "'."); });
        return true;
    }
    TraceMessage(GetPolicyTrace(), 4, ErrorMsg(7) << directory.GetAbsolutePath());
    return false;
}

File_t DirectoryImpl::CreateTempFile() {
    const File_t directory = GetTempDirectory();
    try {
        return File_t::CreateTempFile(kTempPrefix, directory);
    } catch (const QxMubIo::IOException_t&) {
        // Made at the first use, or again after it was emptied and removed;
        // when it cannot be made the second attempt raises.
        if (directory.Exists()) throw;
    }
    EnsureDirectory(directory);
    return File_t::CreateTempFile(kTempPrefix, directory);
}

// The platform makes temporary files with the owner's read and write
// permission (0600), the writable mode.
File_t DirectoryImpl::CreateWritableTempFile() { return CreateTempFile(); }

// Installed files are read-only; a rename replaces one without a mode
// change (the directory's mode governs it), in one step, so the common case
// costs a rename and a mode change. The parent directory is looked at only
// when the rename fails.
void DirectoryImpl::MoveOrCopyFile(const File_t& source, const File_t& destination) {
    RefuseNull(source);
    MoveInto(source, destination);
    MakeReadOnly(destination);
}

bool DirectoryImpl::MoveStagedFile(const File_t& source, const File_t& destination) {
    RefuseNull(source);
    struct stat st;
    if (::lstat(source.GetAbsolutePath().c_str(), &st) != 0) return false;
    const bool installedMode = static_cast<int>(st.st_mode & 07777) == InstalledMode().GetMode();
    if (!MoveInto(source, destination) || !installedMode) MakeReadOnly(destination);
    return true;
}

File_t DirectoryImpl::StageFile(const QxMubArray::CharArray_t& bytes) {
    const File_t directory = GetTempDirectory();
    const auto mode = static_cast<unsigned>(InstalledMode().GetMode());
    try {
        return File_t::CreateTempFileHolding(kTempPrefix, directory, bytes.Data(), bytes.Size(), mode);
    } catch (const QxMubIo::IOException_t&) {
        // As CreateTempFile: made at the first use or again after it went.
        if (directory.Exists()) throw;
    }
    EnsureDirectory(directory);
    return File_t::CreateTempFileHolding(kTempPrefix, directory, bytes.Data(), bytes.Size(), mode);
}

// True when the source was renamed into place, false when it was copied.
bool DirectoryImpl::MoveInto(const File_t& source, const File_t& destination) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Move/Copy file", __FILE__, __LINE__);
    RefuseNull(destination);
    Trace(GetPolicyTrace(), 25, [&] {
        return Quoted("Rename: '", source, "' to: '") + destination.GetAbsolutePath() + "'.";
    });
    bool moved = Rename(source, destination);
    if (!moved) {
        const File_t parent = File_t(destination.GetAbsolutePath()).GetParentFile();
        if (!parent.IsDirectory()) {
            Trace(GetPolicyTrace(), 25, [&] { return Quoted("Creating directory: '", parent, "'."); });
            parent.Mkdirs();
            moved = Rename(source, destination);
        }
    }
    if (!moved) {
        Trace(GetPolicyTrace(), 26, [&] {
            return Quoted("Could not rename source file '", source, "' to destination file '") +
                   destination.GetAbsolutePath() + "'.";
        });
        Trace(GetPolicyTrace(), 25, [&] {
            return Quoted("The source file: '", source, "' is copied to destination file '") +
                   destination.GetAbsolutePath() + "'.";
        });
        CopyIntoPlace(source, destination);
    }
    return moved;
}

// --- Policy header files ------------------------------------------------------------

bool DirectoryImpl::IsPolicyHeaderFileName(const String_t& name) {
    return name.Str().rfind(kHeaderSuffix.Str()) != std::string::npos;
}

std::vector<File_t> DirectoryImpl::ListPolicyHeaderFiles(const File_t& file) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Extract policy headers from directory/file.", __FILE__,
                                 __LINE__);
    Trace(GetPolicyTrace(), 25, [&] { return Quoted("Extract policy header file names from: '", file, "'"); });
    if (!file.Exists())
        Raise<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(8) << file.GetAbsolutePath(), 26);
    std::vector<File_t> files;
    if (file.IsDirectory()) {
        Trace(GetPolicyTrace(), 25, [&] { return Quoted("directory detected. Using directory: '", file, "'"); });
        QxMubIo::DirLister_t lister(file, QxMubIo::DirLister_t::Filter_t::Suffix(kHeaderSuffix));
        for (const File_t& entry : lister.GetFiles()) {
            Trace(GetPolicyTrace(), 25, [&] { return Quoted("found file: '", entry, "'."); });
            files.push_back(entry);
        }
    } else {
        Trace(GetPolicyTrace(), 25, [] { return String_t("file detected."); });
        if (!IsPolicyHeaderFileName(file.GetName()))
            Raise<PolicyFileException>(GetPolicyTrace(), ErrorMsg(9) << file.GetAbsolutePath() << kHeaderSuffix, 20);
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(),
              [](const File_t& a, const File_t& b) { return a.GetName() < b.GetName(); });
    return files;
}

DirectoryImpl::~DirectoryImpl() = default;

void DirectoryImpl::DeleteSelf() { delete this; }

void DirectoryImpl::ExtractPolicyFilenames(const File_t& file) {
    Trace(GetPolicyTrace(), 9, [&] { return Quoted("Extract policy files for '", file, "'"); });
    m_files.clear();
    try {
        m_files = ListPolicyHeaderFiles(file);
    } catch (const QxMubMsg::Exception_t& e) {
        QxMubMsg::Message_t warning = WarnMsg(12) << file.GetAbsolutePath();
        warning.AddDetails(e.GetMessageList());
        // With its details: they tell why the list is empty.
        TraceMessage(GetPolicyTrace(), 18, warning, kTraceFormat | QxMubMsg::FMT_DETAILS);
        m_files.clear();
    }
}

File_t DirectoryImpl::GetPolicyFilename(int index) const {
    if (index < 0 || index >= GetPolicyFilenameCount())
        Raise<PolicyNotFoundError>(GetPolicyTrace(), ErrorMsg(13) << index, 28);
    return m_files[static_cast<std::size_t>(index)];
}

}  // namespace QxConf
