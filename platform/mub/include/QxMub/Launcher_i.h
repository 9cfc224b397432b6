#pragma once
// What starts the commands of Command_t::Execute. The real launcher
// spawns the program directly (posix_spawn, never a shell); tests install
// one that answers canned output, so that a test decides what a product
// program says whatever machine runs it.

#include <QxMub/InputStream_t.h>

#include <memory>

namespace QxMubCmd {

class Command_t;

// The body of a Process_t, as Process_t documents it.
class Process_i {
public:
    virtual ~Process_i();  // kills and reaps a command still running
    virtual QxMubIo::InputStream_t& GetInputStream() = 0;
    virtual int WaitFor() = 0;
};

class Launcher_i {
public:
    virtual ~Launcher_i();
    // Raises QxMubIo::IOException_t when the command cannot be started.
    virtual std::unique_ptr<Process_i> Launch(const Command_t& command) = 0;
};

// The launcher in use; never null.
Launcher_i& GetLauncher();
// Test seam: the launcher from now on (nullptr: the real one again).
// Answers the previous replacement (nullptr for the real one).
Launcher_i* SetLauncher(Launcher_i* launcher);

}  // namespace QxMubCmd
