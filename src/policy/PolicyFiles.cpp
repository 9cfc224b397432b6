#include "PolicyFiles.h"

#include <QxConf/ConfBase.h>
#include <QxConf/PlainName.h>

#include <QxMub/TextEscape.h>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

File_t PolicyFiles::TypeDirectory(const File_t& policyDirectory, const String_t& typeName) {
    if (!PlainName::IsPlain(typeName)) return File_t();
    return File_t(policyDirectory, typeName);
}

File_t PolicyFiles::DataFile(const File_t& policyDirectory, const String_t& typeName, const String_t& dataFileName) {
    const File_t directory = TypeDirectory(policyDirectory, typeName);
    if (directory.IsNull() || !PlainName::IsDataFileName(dataFileName)) return File_t();
    return File_t(directory, dataFileName);
}

File_t PolicyFiles::HeaderFile(const File_t& policyDirectory, const String_t& typeName, const String_t& containerId) {
    const File_t directory = TypeDirectory(policyDirectory, typeName);
    if (directory.IsNull() || !PlainName::IsPlain(containerId)) return File_t();
    return File_t(directory, containerId.ToLower() + ConfBase::Get_g_FileSuffix());
}

String_t PolicyFiles::PathText(const File_t& policyDirectory, const String_t& typeName, const String_t& name) {
    return QxMubStr::EscapeControl(policyDirectory.GetAbsolutePath() + "/" + typeName + "/" + name);
}

}  // namespace QxConf
