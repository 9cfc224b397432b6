#pragma once
// The command line of qxpolicy: which commands there are, what each takes,
// and the parsing of one command line into an Invocation.
//
//   qxpolicy enable node7 --type logfile --target-id node7
//   -> command "enable", arguments {"node7"}, options {type: logfile,
//      target-id: node7}
//
// Options are "--name VALUE" or "--name=VALUE" ("--all" and "--help" take
// none) and may stand anywhere after the command; "--" ends them. A line
// the command does not take raises UsageError with a one-line reason.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace QxPolicyTool {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options a command accepts, as bits.
enum OptionSet : unsigned {
    kSelectionOptions = 1,  // --all --id --name --type --category --owner --attribute
    kTargetIdOption = 2,    // --target-id
    kPackageOption = 4,     // --package
};

struct CommandSpec {
    const char* name;      // "enable", "settings get"
    const char* synopsis;  // the arguments after the name
    const char* summary;   // one line for the command list
    const char* details;   // what the command does, for its help
    int minArguments;
    int maxArguments;      // -1: no limit
    unsigned options;      // OptionSet bits
    bool needsSelection;   // refused without one
};

struct Invocation {
    const CommandSpec* command = nullptr;  // null: the general help
    std::vector<std::string> arguments;
    std::map<std::string, std::string> options;  // "--all" is stored with the value ""
    bool help = false;

    bool Has(const std::string& option) const { return options.count(option) != 0; }
    std::optional<std::string> Get(const std::string& option) const;
};

// Every command, in the order the general help lists them.
const std::vector<CommandSpec>& Commands();

// The spec that stands for "settings" without get, set or clear: its help
// lists the three.
bool IsSettingsGroup(const CommandSpec& command);

// The parsed line (argv without the program name). An empty line, "help"
// and "--help" ask for the general help; "help COMMAND" and "COMMAND
// --help" for the command's.
Invocation ParseCommandLine(const std::vector<std::string>& args);

}  // namespace QxPolicyTool
