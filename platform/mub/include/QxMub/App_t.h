#pragma once
// The running program: its name and arguments. Hosts with a main() call
// Init; otherwise the process's own command line is read (/proc/self/cmdline).

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

namespace QxMubRuntime {

class QX_EXPORT App_t {
public:
    static void Init(int argc, const char* const* argv);

    // The last path component of argument 0.
    static QxMubStr::String_t GetName();
    // Arguments including the program (so at least 1 for a started program).
    static int GetArgCount();
    // Argument i, 0 being the program; null outside 0 .. count - 1.
    static QxMubStr::String_t GetArg(int index);
};

}  // namespace QxMubRuntime
