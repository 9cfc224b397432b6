/*
 * Builds a command as a list of separate words, so a blank inside an argument does not split it.
 */
#include <QxConfCluster/Cmd.h>

#include <QxMub/Command_t.h>

#include <cstdlib>
#include <string>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

std::vector<String_t> SudoWords() {
    std::vector<String_t> words;
    const char* value = std::getenv("QX_SUDO");
    if (!value) return words;
    const std::string text(value);
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(" \t", pos)) != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t", pos);
        // For the last word end is npos, so substr takes the rest and the next search from npos
        // ends the loop. "sudo -n" gives the two words "sudo" and "-n".
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

Cmd::Cmd(const String_t& program, std::initializer_list<String_t> args) : m_argv{program} {
    m_argv.insert(m_argv.end(), args.begin(), args.end());
}

Cmd Cmd::Product(const String_t& program, std::initializer_list<String_t> args) {
    Cmd cmd;
    // The QX_SUDO words go first, so their program is started with the product program as an
    // argument.
    cmd.m_argv = SudoWords();
    cmd.m_argv.push_back(program);
    cmd.m_argv.insert(cmd.m_argv.end(), args.begin(), args.end());
    return cmd;
}

Cmd& Cmd::Arg(const String_t& arg) {
    m_argv.push_back(arg);
    return *this;
}

String_t Cmd::Text() const { return QxMubCmd::Command_t::TextOf(m_argv); }

}  // namespace QxConfCluster
