#pragma once
// A started command. Its piped standard output is read through
// GetInputStream; WaitFor gives its exit code. A command that is still
// running when its Process_t goes is killed and reaped, so no child
// outlives the caller's interest in it.
//
// Past the command's time limit, a read or a wait kills the command (and
// whatever it started in its process group) and raises
// QxMubIo::IOException_t; so do later reads and waits.

#include <QxMub/InputStream_t.h>

#include <memory>

namespace QxMubCmd {

class Process_i;

class Process_t {
public:
    explicit Process_t(std::unique_ptr<Process_i> body);
    Process_t(Process_t&& other) noexcept;
    Process_t& operator=(Process_t&& other) noexcept;
    ~Process_t();

    // The command's standard output when it is piped; an ended stream
    // otherwise. Valid as long as this object.
    QxMubIo::InputStream_t& GetInputStream();
    // Discards what is left of the piped output (so that the command can
    // never block on a full pipe), then waits for the command's end. The
    // exit code; 128 + the signal number for a command ended by a signal.
    // Asked again, the same code.
    int WaitFor();

private:
    std::unique_ptr<Process_i> m_body;
};

}  // namespace QxMubCmd
