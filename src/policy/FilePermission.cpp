/*
 * Collects permissions into a mode value and applies it to a file with chmod. A FilePermission
 * counts as set after its first setter call; a FilePermissionTarget uses up its file with each
 * Apply, so SetFile has to come before every one.
 */
#include <QxConf/FilePermission.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/FileChanges.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/MBS_t.h>

#include <sys/stat.h>

namespace QxConf {

namespace {

// The runtime's read and write permission bits.
constexpr std::int32_t kReadBit = 0x100;
constexpr std::int32_t kWriteBit = 0x80;

}  // namespace

// Bits accumulate: read set twice stays 0x100, read and write together give 0x180.
void FilePermission::Add(std::int32_t bit) {
    m_mode |= bit;
    m_initialized = true;
}

void FilePermission::SetOwnerRead() { Add(kReadBit); }
void FilePermission::SetGroupRead() { Add(kReadBit); }
void FilePermission::SetOthersRead() { Add(kReadBit); }
void FilePermission::SetOwnerWrite() { Add(kWriteBit); }
void FilePermission::SetGroupWrite() { Add(kWriteBit); }
void FilePermission::SetOthersWrite() { Add(kWriteBit); }
void FilePermission::SetOwnerExecute() { Add(kReadBit); }
void FilePermission::SetGroupExecute() { Add(kReadBit); }
void FilePermission::SetOthersExecute() { Add(kReadBit); }

// Throws while no setter has been called; Apply avoids this by testing IsSet first.
int FilePermission::GetMode() const {
    if (!m_initialized) throw QxMubMsg::IllegalStateError_t(ErrorMsg(5));
    return m_mode;
}

void FilePermissionTarget::SetFile(const QxMubIo::File_t& file) {
    if (file.IsNull()) Raise<QxMubMsg::IllegalStateError_t>(GetPolicyTrace(), ErrorMsg(6));
    m_file = file;
    m_armed = true;
}

bool FilePermissionTarget::Apply(const FilePermission& permission) {
    if (!m_armed) return false;
    // Disarmed before the permission is looked at, so an unset permission uses up the file too.
    m_armed = false;
    if (!permission.IsSet()) return false;
    const QxMubStr::MBS_t path(m_file.GetAbsolutePath());
    // A file that is missing or cannot be changed keeps its mode; the
    // callers find out through the operation that follows.
    QxMubIo::NoteFileChange("chmod", m_file.GetAbsolutePath());
    (void)::chmod(path.c_str(), static_cast<mode_t>(permission.GetMode()));
    // True means that the change was attempted, not that it succeeded.
    return true;
}

}  // namespace QxConf
