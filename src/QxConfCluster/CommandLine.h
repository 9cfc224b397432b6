#pragma once
// The command lines of the application configuration files (start and stop
// commands), turned into the words of an argv. No command interpreter ever
// reads them: blanks and tabs separate words, and a part in double or
// single quotes belongs to its word whole (the quotes are dropped), so
// "/opt/app/ctl" start "my instance" is three words. Nothing else is
// special: no variables, globbing, redirection or escapes.

#include <QxMub/String_t.h>

#include <vector>

namespace QxConfCluster {

class CommandLine {
public:
    CommandLine() = delete;

    // An unterminated quote raises QxMubMsg::IllegalArgumentError_t.
    static std::vector<QxMubStr::String_t> Split(const QxMubStr::String_t& line);

    // Replaces the first occurrence of placeholder, in the first word that
    // holds it, with value; value stays inside that one word whatever it
    // holds. Answers whether there was one.
    static bool ReplaceFirst(std::vector<QxMubStr::String_t>& words, const QxMubStr::String_t& placeholder,
                             const QxMubStr::String_t& value);
};

}  // namespace QxConfCluster
