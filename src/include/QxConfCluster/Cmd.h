#pragma once
// A command of a cluster product as the adapters build it: the program
// and each argument as elements of their own. A name that comes from
// outside an adapter (a group, node or resource name, perhaps typed by a
// user of the command-line tools) is added with Arg and so reaches the
// program as one argument, whatever it holds; no command interpreter ever
// reads a command.
//
//   Cmd::Product("/opt/VRTSvcs/bin/hagrp", {"-state"}).Arg(groupName)
//
// Text() is the command line as traces and messages show it.

#include <QxMub/String_t.h>

#include <initializer_list>
#include <vector>

namespace QxConfCluster {

class Cmd {
public:
    Cmd() = default;  // no program
    // A program run as named, without QX_SUDO (the host-name queries).
    explicit Cmd(const QxMubStr::String_t& program, std::initializer_list<QxMubStr::String_t> args = {});
    // A product program: the words of the environment variable QX_SUDO
    // (split at blanks and tabs; none when it is unset or blank) come
    // before the program.
    static Cmd Product(const QxMubStr::String_t& program, std::initializer_list<QxMubStr::String_t> args = {});

    // Appends one argument, kept whole.
    Cmd& Arg(const QxMubStr::String_t& arg);

    const std::vector<QxMubStr::String_t>& Argv() const { return m_argv; }
    bool IsEmpty() const { return m_argv.empty(); }
    // The elements joined by single blanks.
    QxMubStr::String_t Text() const;

    friend bool operator==(const Cmd& a, const Cmd& b) { return a.m_argv == b.m_argv; }

private:
    std::vector<QxMubStr::String_t> m_argv;
};

}  // namespace QxConfCluster
