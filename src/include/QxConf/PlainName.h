#pragma once
// Names that come from outside (a header file's data file names and type
// name, names in a policy array, container ids, package names) become parts
// of paths. Before they touch a path they must be plain names, so that
// nothing they say can leave the directory they are meant for.

#include <QxMub/String_t.h>

namespace QxConf {

class PlainName {
public:
    // Not empty, not "." or "..", and free of "/", "\\", NUL and other
    // control characters.
    static bool IsPlain(const QxMubStr::String_t& name);

    // A plain name that does not end in "_header.xml" (any case), so that a
    // data file can never stand for a policy header.
    static bool IsDataFileName(const QxMubStr::String_t& name);
};

}  // namespace QxConf
