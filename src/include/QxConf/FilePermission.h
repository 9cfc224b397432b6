#pragma once
// The read and write permission of one file, set through the runtime's file
// mode change. Only two modes are in use: writable (owner and group read and
// write: 0x180) and read-only (owner read, or owner and group read: 0x100).
// The runtime of the original platform knows only a read bit (0x100) and a
// write bit (0x80), so group and others add the owner's bits and execute is
// the same as read; on POSIX the values are the owner's read and write bits.

#include <QxMub/File_t.h>

#include <cstdint>

namespace QxConf {

class FilePermission {
public:
    FilePermission() = default;

    void SetOwnerRead();
    void SetGroupRead();
    void SetOthersRead();
    void SetOwnerWrite();
    void SetGroupWrite();
    void SetOthersWrite();
    void SetOwnerExecute();
    void SetGroupExecute();
    void SetOthersExecute();

    // True once any setter ran.
    bool IsSet() const { return m_initialized; }
    // The mode; before any setter a QxMubMsg::IllegalStateError_t (catalog 5).
    int GetMode() const;

private:
    void Add(std::int32_t bit);

    std::int32_t m_mode = 0;
    bool m_initialized = false;
};

// One file to change the permission of. SetFile arms it, the next Apply
// uses it up: each SetFile allows one Apply.
class FilePermissionTarget {
public:
    FilePermissionTarget() = default;

    // A null file is a QxMubMsg::IllegalStateError_t (catalog 6).
    void SetFile(const QxMubIo::File_t& file);
    // Armed and the permission set: the mode is applied (a failure of the
    // mode change itself is ignored) and the result is true. Otherwise
    // false. Either way the target is disarmed.
    bool Apply(const FilePermission& permission);

private:
    QxMubIo::File_t m_file;
    bool m_armed = false;
};

}  // namespace QxConf
