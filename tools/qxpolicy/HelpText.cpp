/*
 * Builds the help as plain strings from the Commands() table, fixed text blocks and the ExitCode
 * values. The general help lists the table's commands; the help of one command is put together
 * from its spec, whose option bits and synopsis decide which blocks appear. Both functions return
 * the text and leave the choice of stream to the caller. A new command shows up by itself, but a
 * new selection or option also needs its line in the text blocks here.
 */
#include "HelpText.h"

#include "ExitCode.h"

#include <cstring>
#include <sstream>

namespace QxPolicyTool {

namespace {

// Fixed text: the port and the configuration names are not read from anywhere, so they have to be
// kept in step by hand.
const char* const kHostText =
    "HOST is the node's name or address, with ':PORT' when the node does not listen on the\n"
    "port of \"REMOTE_PORT\" (\"tlk.http.ext.conf\", default 6750). Calls go over HTTPS with this\n"
    "system's key store entry \"CORE_ID\" of \"sec.core\" (below QX_DATA_DIR); only the name\n"
    "\"localhost\" goes over plain HTTP, while \"CERT_INSTALLED\" of \"sec.cm.certificates\" is false.\n";

const char* const kSelectionText =
    "Selection (one of them; --name may go with --type or with --owner):\n"
    "  --all                      every policy\n"
    "  --id ID                    the policy with that container id\n"
    "  --name NAME                the policies of that name\n"
    "  --type TYPE                the policies of that type\n"
    "  --name NAME --type TYPE    the policy of that name and type\n"
    "  --category CATEGORY        the policies of that category\n"
    "  --owner OWNER              the policies of that owner\n"
    "  --owner OWNER --name NAME  the policies of that owner and name\n"
    "  --attribute NAME[=VALUE]   the policies with that attribute (and value)\n";

const char* const kTargetIdText =
    "  --target-id ID             the id of the node the call is meant for; over HTTPS the\n"
    "                             node's certificate must be issued to that id\n";

const char* const kPackageText =
    "  --package NAME             the configuration package on the node (default: the node's own)\n";

// The numbers are streamed from the enum, so they follow ExitCode.h ("0 done, 1 failed"); the
// wording beside them does not and must be changed along with it.
std::string ExitCodeText() {
    std::ostringstream out;
    out << "Exit codes: " << kExitDone << " done, " << kExitFailed << " failed, " << kExitUsage << " usage error, "
        << kExitRefused << " refused (rights or certificate),\n"
        << "            " << kExitNotFound << " no policy installed or none selected, " << kExitNothingToDo
        << " nothing to do (the policies already are so).\n";
    return out.str();
}

// Goes by the first four characters of the synopsis, the same test PolicyTool::Run uses to take
// the first argument as the node. A synopsis for such a command must therefore begin with HOST.
bool TakesHost(const CommandSpec& command) { return std::strncmp(command.synopsis, "HOST", 4) == 0; }

}  // namespace

std::string GeneralHelp() {
    std::ostringstream out;
    out << "Usage: qxpolicy COMMAND ARGUMENTS [OPTIONS]\n"
           "Installs, changes and lists the policies of QxConf nodes, signs policies, and reads\n"
           "and changes the nodes' settings.\n\nCommands:\n";
    // The longest "name synopsis" sets the column. With a width of 20, a head of 14 characters
    // gets 20 - 14 + 2 = 8 spaces, and the longest one gets 2.
    std::size_t width = 0;
    for (const auto& c : Commands()) width = std::max(width, std::strlen(c.name) + 1 + std::strlen(c.synopsis));
    for (const auto& c : Commands()) {
        const std::string head = std::string(c.name) + " " + c.synopsis;
        out << "  " << head << std::string(width - head.size() + 2, ' ') << c.summary << "\n";
    }
    out << "\nRun 'qxpolicy COMMAND --help' for the arguments and options of one command.\n\n"
        << kHostText << "\n"
        << ExitCodeText();
    return out.str();
}

std::string CommandHelp(const CommandSpec& command) {
    std::ostringstream out;
    if (IsSettingsGroup(command)) {
        out << "Usage: qxpolicy settings get|set|clear HOST ... [OPTIONS]\n" << command.details << "\n\n";
        // The prefix includes the space, so "settings get" matches while a bare "settings" would
        // not.
        for (const auto& c : Commands())
            if (std::strncmp(c.name, "settings ", 9) == 0)
                out << "  qxpolicy " << c.name << " " << c.synopsis << "\n      " << c.summary << "\n";
        out << "\nRun 'qxpolicy settings get --help' (or set, clear) for one of them.\n";
        return out.str();
    }
    out << "Usage: qxpolicy " << command.name << " " << command.synopsis;
    if (command.options != 0) out << " [OPTIONS]";
    out << "\n" << command.details << "\n";
    // The closing sentence is for a command that accepts a selection but does not insist on one;
    // SelectionOf then returns an unset Selection instead of throwing.
    if (command.options & kSelectionOptions) {
        out << "\n" << kSelectionText;
        if (!command.needsSelection) out << "Without a selection every policy is listed.\n";
    }
    if (command.options & (kTargetIdOption | kPackageOption)) {
        out << "\nOptions:\n";
        if (command.options & kPackageOption) out << kPackageText;
        if (command.options & kTargetIdOption) out << kTargetIdText;
    }
    if (TakesHost(command)) out << "\n" << kHostText;
    out << "\n" << ExitCodeText();
    return out.str();
}

}  // namespace QxPolicyTool
