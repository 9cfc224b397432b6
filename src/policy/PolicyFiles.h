#pragma once
// Where the files of an installed policy lie below the policy directory:
//   <policy directory>/<type name>/                 the type directory
//   <policy directory>/<type name>/<data file name>
//   <policy directory>/<type name>/<container id>_header.xml
// The names come from policy headers, which came from outside: each path is
// built only from plain names, and a name that is not one gives a null
// file, so that no caller can be led outside the policy directory.

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>
#include <QxMub/String_t.h>

namespace QxConf {

class PolicyFiles {
public:
    PolicyFiles() = delete;

    static QxMubIo::File_t TypeDirectory(const QxMubIo::File_t& policyDirectory, const QxMubStr::String_t& typeName);
    // A plain data file name that does not end in "_header.xml".
    static QxMubIo::File_t DataFile(const QxMubIo::File_t& policyDirectory, const QxMubStr::String_t& typeName,
                                    const QxMubStr::String_t& dataFileName);
    static QxMubIo::File_t HeaderFile(const QxMubIo::File_t& policyDirectory, const QxMubStr::String_t& typeName,
                                      const QxMubStr::String_t& containerId);
    // Whether file is a regular file holding exactly these bytes.
    static bool Holds(const QxMubIo::File_t& file, const QxMubArray::CharArray_t& bytes);
    // The path text the pieces would give, for messages about a refused name.
    static QxMubStr::String_t PathText(const QxMubIo::File_t& policyDirectory, const QxMubStr::String_t& typeName,
                                       const QxMubStr::String_t& name);
};

}  // namespace QxConf
