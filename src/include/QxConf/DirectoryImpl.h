#pragma once
// The directories of the policy core and the file operations on them, and
// (as an object) the sorted list of the policy header files of a directory
// or of one file, shared by the Directory handles.
//
// Directories below the platform's roots (QxMubRuntime::Dir_t):
//   GetTempDirectory      <temp>/conf_tmp               temporary files "POL..."
//   GetIncomingDirectory  <incoming>/incoming/files/conf_tmp/
//   GetPolicyDirectory    <policy installation>/        one directory per policy type
//   GetConfigDirectory    <configuration data>/mub/config/
//   GetConfDirectory      <data>/conf/conf/
//   GetCommitDirectory    <policy installation>/../conf_commit/   the intent record
//                         of a change in progress (PolicyCommit)
// None of the getters creates or checks the directory.
//
// Installed policy files are read-only. Their own mode does not govern
// their deletion or replacement by a rename (their directory's does), so
// they are deleted and replaced as they are.

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/String_t.h>

#include <vector>

namespace QxConf {

class DirectoryImpl : public QxMubRef::RefCounted_t {
public:
    // How MoveOrCopyFile renames; the real one is QxMubIo::File_t::RenameTo.
    // Tests put one in place that refuses, to take the copy path.
    class Renamer_i {
    public:
        virtual ~Renamer_i() = default;
        virtual bool Rename(const QxMubIo::File_t& from, const QxMubIo::File_t& to) = 0;
    };
    // Installs the renamer (nullptr: the real one) and answers the previous
    // one (nullptr for the real one).
    static Renamer_i* SetRenamer(Renamer_i* renamer);

    // --- Directories --------------------------------------------------------
    static QxMubIo::File_t GetTempDirectory();
    static QxMubIo::File_t GetIncomingDirectory();
    static QxMubIo::File_t GetPolicyDirectory();
    static QxMubIo::File_t GetConfigDirectory();
    static QxMubIo::File_t GetConfDirectory();
    static QxMubIo::File_t GetCommitDirectory();

    // --- File operations ------------------------------------------------------
    // Deletes the file; true when deleted. A failure is traced, the file
    // keeps its mode, and the result is false. A null file is a
    // QxMubMsg::IllegalStateError_t (catalog 6).
    static bool RemoveFile(const QxMubIo::File_t& file);
    // Deletes the files directly in the directory, then the directory.
    // Failures are traced only; a directory that is not empty afterwards
    // stays. Never raises.
    static void RemoveTempDirectory(const QxMubIo::File_t& directory);
    // True when the path exists afterwards (as a file or a directory);
    // missing parents are made too. A failure is traced (catalog 7), not
    // raised.
    static bool EnsureDirectory(const QxMubIo::File_t& directory);
    // A new empty file "POL..." in the temporary directory, which is made
    // when missing. The platform's errors pass to the caller.
    static QxMubIo::File_t CreateTempFile();
    // The same: the new file is already writable by its owner (0600).
    static QxMubIo::File_t CreateWritableTempFile();
    // Puts the source in the destination's place and makes it read-only;
    // the source is gone afterwards. The destination's directory is made
    // when missing. An existing destination is replaced only once its
    // replacement is complete: by a rename over it, or, where the rename
    // fails (another file system), by a copy into a temporary file beside it
    // that is then renamed over it. When the copy fails (catalog 11) or the
    // copy cannot be put in place (catalog 10), QxMubIo::IOException_t is
    // raised and the destination is as it was. A null file is a
    // QxMubMsg::IllegalStateError_t (catalog 6).
    // The copy is named ".qxcopy." and six more characters
    // (IsCopyTemporary), so that what a kill leaves of it can be found.
    static void MoveOrCopyFile(const QxMubIo::File_t& source, const QxMubIo::File_t& destination);
    // The same for a staged file that may already be in place: false, and
    // nothing done, when the source is not there. A source made by
    // StageFile already has the mode of installed files, so a rename is the
    // whole move.
    static bool MoveStagedFile(const QxMubIo::File_t& source, const QxMubIo::File_t& destination);
    // A new file "POL..." in the temporary directory (made when missing)
    // that holds the bytes with the mode of installed files, written in one
    // open, its writing out to the disk started. The platform's errors pass
    // to the caller; nothing is left then.
    static QxMubIo::File_t StageFile(const QxMubArray::CharArray_t& bytes);
    static bool IsCopyTemporary(const QxMubStr::String_t& name);
    // The mode of installed files (owner and group read).
    static void MakeReadOnly(const QxMubIo::File_t& file);

    // --- Policy header files ------------------------------------------------------
    // True when the name contains "_header.xml".
    static bool IsPolicyHeaderFileName(const QxMubStr::String_t& name);
    // A directory: its entries whose names end in "_header.xml"; a file
    // whose name contains "_header.xml": that file. Sorted by name. A missing
    // path is a QxMubIo::IOException_t (catalog 8), another file a
    // QxConf::PolicyFileException (catalog 9).
    static std::vector<QxMubIo::File_t> ListPolicyHeaderFiles(const QxMubIo::File_t& file);

    DirectoryImpl() = default;
    ~DirectoryImpl() override;
    DirectoryImpl(const DirectoryImpl&) = delete;
    DirectoryImpl& operator=(const DirectoryImpl&) = delete;

    // Replaces the list with ListPolicyHeaderFiles of the file; on failure
    // the list is empty and a warning traced (catalog 12). Never raises.
    void ExtractPolicyFilenames(const QxMubIo::File_t& file);
    int GetPolicyFilenameCount() const { return static_cast<int>(m_files.size()); }
    // Bad index: QxConf::PolicyNotFoundError (catalog 13).
    QxMubIo::File_t GetPolicyFilename(int index) const;

protected:
    void DeleteSelf() override;

private:
    static bool MoveInto(const QxMubIo::File_t& source, const QxMubIo::File_t& destination);

    std::vector<QxMubIo::File_t> m_files;
};

}  // namespace QxConf
