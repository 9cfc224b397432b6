/*
 * Turns the words of the command line into an Invocation: the command, its positional arguments
 * and its options. A static table describes each command, and the parser takes from it which
 * options are allowed and how many arguments are needed. ParseCommandLine resolves the command
 * first, because the options that follow are judged by that command's entry, and checks the
 * argument count last, so that a request for help needs no arguments. Bad input is thrown as
 * UsageError. The command pointer refers to static entries and stays valid while the process runs.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstring>

namespace QxPolicyTool {

namespace {

// The option names that kSelectionOptions stands for, without their dashes. Allowed searches this
// list, so a name missing here is refused for each command.
constexpr const char* kSelectionNames[] = {"all", "id", "name", "type", "category", "owner", "attribute"};

// The two numbers of an entry are the least and the greatest count of positional arguments, HOST
// included, with -1 for no upper limit: install has 2 and -1, a host and at least one file. A
// selection is made of options and is not counted, so remove has 1 and 1. The last field is true
// where the synopsis shows SELECTION without brackets; ParseCommandLine does not check it.
const std::vector<CommandSpec>& Table() {
    static const std::vector<CommandSpec> commands = {
        {"install", "HOST FILE...", "install policies (several files travel as one package)",
         "Installs the policy header files with the data files each header lists. One file is\n"
         "installed alone; several are sent to the node as one policy package.",
         2, -1, kTargetIdOption, false},
        {"remove", "HOST SELECTION", "remove the selected policies", "Removes the selected policies from the node.",
         1, 1, kSelectionOptions | kTargetIdOption, true},
        {"enable", "HOST SELECTION", "enable the selected policies", "Enables the selected policies on the node.",
         1, 1, kSelectionOptions | kTargetIdOption, true},
        {"disable", "HOST SELECTION", "disable the selected policies",
         "Disables the selected policies on the node.", 1, 1, kSelectionOptions | kTargetIdOption, true},
        {"list", "HOST [SELECTION]", "list the node's policies (all without a selection)",
         "Lists the selected policies of the node (every policy without a selection) as a table:\n"
         "container id, name, type, version, status, owner and categories.",
         1, 1, kSelectionOptions | kTargetIdOption, false},
        {"set-owner", "HOST OWNER SELECTION", "set the owner of the selected policies",
         "Sets the owner of the selected policies; an empty OWNER (\"\") clears it.", 2, 2,
         kSelectionOptions | kTargetIdOption, true},
        {"add-category", "HOST CATEGORY SELECTION", "add a category to the selected policies",
         "Adds the category (blanks around it are dropped) to the selected policies.", 2, 2,
         kSelectionOptions | kTargetIdOption, true},
        {"remove-category", "HOST CATEGORY SELECTION", "remove a category from the selected policies",
         "Removes the category, exactly as given, from the selected policies.", 2, 2,
         kSelectionOptions | kTargetIdOption, true},
        {"remove-all-categories", "HOST SELECTION", "remove every category of the selected policies",
         "Removes every category of the selected policies.", 1, 1, kSelectionOptions | kTargetIdOption, true},
        {"add-attribute", "HOST NAME VALUE SELECTION", "add an attribute to the selected policies",
         "Adds the attribute NAME=VALUE (blanks around both are dropped) to the selected policies.\n"
         "NAME may not be empty or hold '='.",
         3, 3, kSelectionOptions | kTargetIdOption, true},
        {"remove-attribute", "HOST NAME VALUE SELECTION", "remove an attribute from the selected policies",
         "Removes the attribute NAME=VALUE, exactly as given, from the selected policies.\n"
         "Neither NAME nor VALUE may be empty or hold '='.",
         3, 3, kSelectionOptions | kTargetIdOption, true},
        {"remove-all-attributes", "HOST SELECTION", "remove every attribute of the selected policies",
         "Removes every attribute of the selected policies.", 1, 1, kSelectionOptions | kTargetIdOption, true},
        {"sign", "FILE...", "sign policies with this system's key",
         "Signs the data files that lie beside each policy header file with the key store entry\n"
         "named by \"CORE_ID\" of \"sec.core\", and rewrites the header with the signatures and the\n"
         "certificate. Nothing is sent anywhere.",
         1, -1, 0, false},
        {"settings get", "HOST [NAMESPACE]", "show the node's settings",
         "Shows the settings of one configuration namespace of the node, or of all of them.", 1, 2,
         kPackageOption | kTargetIdOption, false},
        {"settings set", "HOST NAMESPACE KEY=VALUE...", "change settings of the node",
         "Sets the given keys of one configuration namespace of the node.", 3, -1,
         kPackageOption | kTargetIdOption, false},
        {"settings clear", "HOST NAMESPACE [KEY]", "clear settings of the node",
         "Clears one key of a configuration namespace of the node, or the whole namespace.", 2, 3,
         kPackageOption | kTargetIdOption, false},
    };
    return commands;
}

// "settings" without its subcommand: only its help is served.
const CommandSpec& SettingsGroup() {
    // Kept out of Table, so neither Find nor Commands returns it. It carries the options of its
    // subcommands so that they are read normally before ParseCommandLine asks for the missing
    // subcommand.
    static const CommandSpec group = {"settings", "get|set|clear HOST ...", "read and change the node's settings",
                                      "Reads and changes the settings of the node's configuration namespaces.",
                                      0, 0, kPackageOption | kTargetIdOption, false};
    return group;
}

// Names are compared whole; the settings commands are stored as two words with one blank, which is
// how ResolveCommand joins them. Null when there is no such command.
const CommandSpec* Find(const std::string& name) {
    for (const auto& c : Table())
        if (name == c.name) return &c;
    return nullptr;
}

// Answers true for unknown names too, so Allowed has to run first.
bool TakesValue(const std::string& option) { return option != "all" && option != "help"; }

// A command takes either all selection options or none; which of them go together is not judged
// here. A misspelt name fails the search and is reported as not taken by the command.
bool Allowed(const CommandSpec& command, const std::string& option) {
    if (option == "help") return true;
    if (option == "target-id") return (command.options & kTargetIdOption) != 0;
    if (option == "package") return (command.options & kPackageOption) != 0;
    return (command.options & kSelectionOptions) != 0 &&
           std::find_if(std::begin(kSelectionNames), std::end(kSelectionNames),
                        [&](const char* n) { return option == n; }) != std::end(kSelectionNames);
}

// The command named at the start of the line; answers how many words it took.
std::size_t ResolveCommand(const std::vector<std::string>& args, const CommandSpec*& command) {
    // Needs at least one word; ParseCommandLine makes sure of it on both paths.
    const std::string& first = args[0];
    if (first == "settings") {
        // An option in second place means that no subcommand was given: "settings --help" takes
        // one word here, and the option is left for the parser's loop.
        if (args.size() < 2 || args[1].rfind("-", 0) == 0) {
            command = &SettingsGroup();
            return 1;
        }
        command = Find("settings " + args[1]);
        if (!command) throw UsageError("unknown settings command '" + args[1] + "' (get, set or clear)");
        // Two words are used up, so for "settings get node1" parsing goes on at node1.
        return 2;
    }
    command = Find(first);
    if (!command) throw UsageError("unknown command '" + first + "'");
    return 1;
}

}  // namespace

// Nothing means the option was not given; an option without a value, such as --all, answers an
// empty string.
std::optional<std::string> Invocation::Get(const std::string& option) const {
    const auto it = options.find(option);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

const std::vector<CommandSpec>& Commands() { return Table(); }

// Compares addresses, not names, so it holds only for a reference to the static entry itself; a
// copy of it would answer false.
bool IsSettingsGroup(const CommandSpec& command) { return &command == &SettingsGroup(); }

Invocation ParseCommandLine(const std::vector<std::string>& args) {
    Invocation invocation;
    // The test for an empty list has to come first, since the others read args[0]. Command is not
    // set on this path, which makes it the general help.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        invocation.help = true;
        return invocation;
    }
    if (args[0] == "help") {
        invocation.help = true;
        if (args.size() > 1) {
            // The word "help" is dropped so that the rest resolves like a normal line: "help
            // settings get" finds the entry of "settings get". An unknown name throws, and words
            // after the command's name are ignored.
            std::vector<std::string> rest(args.begin() + 1, args.end());
            ResolveCommand(rest, invocation.command);
        }
        return invocation;
    }
    if (args[0].rfind("-", 0) == 0) throw UsageError("a command comes first, not '" + args[0] + "'");

    // Sets the command and answers the index of the first word after its name, where the loop
    // starts.
    std::size_t i = ResolveCommand(args, invocation.command);
    const CommandSpec& command = *invocation.command;
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Whatever does not start with two dashes is an argument, and so is an empty word, which
        // lets set-owner receive an empty owner. After "--" even "--all" is an argument.
        if (optionsEnded || word.size() < 2 || word.rfind("--", 0) != 0) {
            if (!optionsEnded && word == "-h") {
                invocation.help = true;
                continue;
            }
            invocation.arguments.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> value;
        // Split at the first equals sign only, so "--attribute=A=B" gives the name "attribute" and
        // the value "A=B". The value is copied before the name is cut, because both come from the
        // same string.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Checked as each option is met, so an option the command does not take is an error even
        // when --help follows.
        if (!Allowed(command, name))
            throw UsageError(std::string("'") + command.name + "' does not take the option '--" + name + "'");
        if (name == "help") {
            invocation.help = true;
            continue;
        }
        if (TakesValue(name)) {
            if (!value) {
                if (i + 1 >= args.size()) throw UsageError("the option '--" + name + "' needs a value");
                // The next word is the value whatever it looks like: in "--id --all" the id is
                // "--all". Moving i keeps it from being read again as an option.
                value = args[++i];
            }
        } else if (value) {
            throw UsageError("the option '--" + name + "' takes no value");
        }
        // emplace does not replace an entry that exists, so "--id 1 --id 2" throws instead of one
        // silently winning. An option without a value is stored with an empty string.
        if (!invocation.options.emplace(name, value.value_or("")).second)
            throw UsageError("the option '--" + name + "' is given twice");
    }
    // Comes before the checks below, so that "remove --help" and "settings --help" work without
    // their arguments.
    if (invocation.help) return invocation;
    if (&command == &SettingsGroup()) throw UsageError("'settings' needs get, set or clear");

    const int count = static_cast<int>(invocation.arguments.size());
    // The message shows the synopsis, so the user sees the whole form and not just a number.
    if (count < command.minArguments)
        throw UsageError(std::string("'") + command.name + "' needs " + command.synopsis);
    // A negative maximum switches the check off. Otherwise the index names the first argument too
    // many: "remove node1 extra" has a maximum of 1 and reports arguments[1], "extra".
    if (command.maxArguments >= 0 && count > command.maxArguments)
        throw UsageError(std::string("too many arguments for '") + command.name + "': " +
                         invocation.arguments[command.maxArguments]);
    return invocation;
}

}  // namespace QxPolicyTool
