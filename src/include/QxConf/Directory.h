#pragma once
// Shared handle on a sorted list of policy header files, taken from a
// directory or from one file. Copies share the list: an extraction through
// one is seen through all. One thread at a time uses the list.

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefPtr_t.h>

namespace QxConf {

class DirectoryImpl;

class QX_EXPORT Directory {
public:
    Directory();  // an empty list
    Directory(const Directory& other);
    Directory& operator=(const Directory& other);
    ~Directory();

    // Fills the shared list from a directory (its "*_header.xml" entries)
    // or from one header file; an empty list when that fails. Never raises.
    void ExtractPolicyFilenames(const QxMubIo::File_t& file) const;
    int GetPolicyFilenameCount() const;
    // Bad index: QxConf::PolicyNotFoundError (catalog 13).
    QxMubIo::File_t GetPolicyFilename(int index) const;

private:
    QxMubRef::RefPtr_t<DirectoryImpl> m_impl;
};

}  // namespace QxConf
