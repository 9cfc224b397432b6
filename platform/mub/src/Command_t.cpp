/*
 * Describes a program to run: its arguments, redirections, environment entries and time limit. The
 * setters check their input and raise IllegalArgumentError_t before they change anything, so a
 * refused call leaves the command as it was. Execute hands the whole description to the launcher
 * and wraps what comes back in a Process_t.
 */
#include <QxMub/Command_t.h>

#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/Launcher_i.h>
#include <QxMub/Process_t.h>

#include "Raise.h"

namespace QxMubCmd {

using QxMubInternal::Raise;
using QxMubStr::String_t;

namespace {

bool HoldsNul(const String_t& text) { return text.Str().find('\0') != std::string::npos; }

}  // namespace

Command_t::Command_t(std::vector<String_t> argv, bool searchPath) : m_argv(std::move(argv)), m_searchPath(searchPath) {
    // The checks look at m_argv, as the parameter has been moved from. Later arguments may be
    // empty; the program name may not.
    if (m_argv.empty() || m_argv[0].IsEmpty())
        Raise<QxMubMsg::IllegalArgumentError_t>("A command needs a program to run.");
    for (const String_t& arg : m_argv) {
        // exec would cut the argument at the NUL: the program would get
        // another argument than the caller gave.
        if (HoldsNul(arg))
            Raise<QxMubMsg::IllegalArgumentError_t>("An argument of the command '%1' holds a NUL character.",
                                                    {m_argv[0]});
    }
}

void Command_t::Redirect(Stream_e stream, Redirect_e mode) {
    // The stream becomes the index into m_redirects below, so its range is checked first.
    if (stream < STREAM_STDIN || stream > STREAM_STDERR)
        Raise<QxMubMsg::IllegalArgumentError_t>("There is no standard stream %1.", {QxMubStr::NumToStr(int(stream))});
    if (mode != REDIRECT_NULL && mode != REDIRECT_PIPE)
        Raise<QxMubMsg::IllegalArgumentError_t>("There is no redirection mode %1.", {QxMubStr::NumToStr(int(mode))});
    if (mode == REDIRECT_PIPE && stream != STREAM_STDOUT)
        Raise<QxMubMsg::IllegalArgumentError_t>("Only the standard output of a command can be piped.");
    m_redirects[stream] = mode;
}

void Command_t::PutEnv(const String_t& name, const String_t& value) {
    // In a NAME=value entry, an '=' in the name would shift where the value begins, and a NUL
    // would cut the entry short.
    if (name.IsEmpty() || name.Find('=') != String_t::npos || HoldsNul(name) || HoldsNul(value))
        Raise<QxMubMsg::IllegalArgumentError_t>("'%1' cannot be put into the environment of a command.", {name});
    // Putting a name again replaces its value, so each name occurs once in m_env.
    for (auto& entry : m_env) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_env.emplace_back(name, value);
}

void Command_t::SetTimeLimit(int milliseconds) {
    if (milliseconds < 0)
        Raise<QxMubMsg::IllegalArgumentError_t>("A time limit of %1 ms is not possible.",
                                                {QxMubStr::NumToStr(milliseconds)});
    m_timeLimitMs = milliseconds;
}

Process_t Command_t::Execute() const { return Process_t(GetLauncher().Launch(*this)); }

// Joins the arguments with single spaces and without quoting: {"a b", "c"} and {"a", "b", "c"}
// both give "a b c", so the text cannot be split back into arguments.
String_t Command_t::TextOf(const std::vector<String_t>& argv) {
    std::string text;
    for (const String_t& arg : argv) {
        // The address tells the first argument apart; comparing values would lose the space before
        // a later argument equal to it.
        if (&arg != &argv.front()) text += ' ';
        text += arg.Str();
    }
    return String_t(std::move(text));
}

}  // namespace QxMubCmd
