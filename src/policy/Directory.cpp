/*
 * Forwards to a DirectoryImpl made at construction: ExtractPolicyFilenames fills its list, which
 * the count and the lookup by index then read.
 */
#include <QxConf/Directory.h>

#include <QxConf/DirectoryImpl.h>

namespace QxConf {

Directory::Directory() : m_impl(new DirectoryImpl()) {}
Directory::Directory(const Directory& other) = default;
Directory& Directory::operator=(const Directory& other) = default;
Directory::~Directory() = default;

// Although const, this replaces the list held by m_impl.
void Directory::ExtractPolicyFilenames(const QxMubIo::File_t& file) const { m_impl->ExtractPolicyFilenames(file); }
int Directory::GetPolicyFilenameCount() const { return m_impl->GetPolicyFilenameCount(); }
QxMubIo::File_t Directory::GetPolicyFilename(int index) const { return m_impl->GetPolicyFilename(index); }

}  // namespace QxConf
