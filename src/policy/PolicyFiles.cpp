#include "PolicyFiles.h"

#include <QxConf/ConfBase.h>
#include <QxConf/PlainName.h>

#include <QxMub/TextEscape.h>

#include <QxMub/Exception_t.h>
#include <QxMub/FileInputStream_t.h>

#include <cstring>
#include <memory>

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

bool PolicyFiles::Holds(const File_t& file, const QxMubArray::CharArray_t& bytes) {
    if (file.IsNull()) return false;
    try {
        // One open, its fstat and one read for a file of the expected length.
        QxMubIo::FileInputStream_t in(file, QxMubIo::FileInputStream_t::RegularOnly);
        if (in.Length() != bytes.Size()) return false;
        // One byte more than expected: a file that grew meanwhile differs.
        const std::size_t size = bytes.Size() + 1;
        const auto content = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::size_t done = 0;
        while (done < size) {
            const std::size_t wanted = size - done;
            const long got = in.Read(content.get() + done, wanted);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
            // A regular file reads short only at its end.
            if (static_cast<std::size_t>(got) < wanted) break;
        }
        return done == bytes.Size() && (done == 0 || std::memcmp(content.get(), bytes.Data(), done) == 0);
    } catch (const QxMubMsg::Exception_t&) {
        // Missing or unreadable: not known to be the same, so it is written anew.
        return false;
    }
}

String_t PolicyFiles::PathText(const File_t& policyDirectory, const String_t& typeName, const String_t& name) {
    return QxMubStr::EscapeControl(policyDirectory.GetAbsolutePath() + "/" + typeName + "/" + name);
}

}  // namespace QxConf
