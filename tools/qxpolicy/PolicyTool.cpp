/*
 * Carries out one command line: Run parses it, answers help requests itself, and otherwise hands
 * the Invocation to Dispatch, which picks the method for the command. Those methods call the
 * library's clients and print their success line after the call has returned. Failures travel as
 * exceptions up to Run, which turns them into messages and an exit code. m_host is the state
 * shared along the way: it tells the error report which node the failed call was meant for.
 */
#include "PolicyTool.h"

#include "ErrorReport.h"
#include "ExitCode.h"
#include "HelpText.h"
#include "PolicyTable.h"
#include "SelectionOptions.h"

#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyPackage.h>
#include <QxConfPar/SettingsForwarder.h>

#include <QxMub/TextEscape.h>

#include <functional>
#include <map>

namespace QxPolicyTool {

using QxMubStr::String_t;

namespace {

// A missing --target-id is no error here; it is passed on as an empty text.
String_t TargetId(const Invocation& invocation) { return String_t(invocation.Get("target-id").value_or("")); }

QxConf::PolicyForwarder::Options ForwarderOptions(const Invocation& invocation) {
    QxConf::PolicyForwarder::Options options;
    options.SetTargetID(TargetId(invocation));
    return options;
}

// The value of --package travels as the resource group of the call.
QxConfPar::SettingsForwarder::Options SettingsOptions(const Invocation& invocation) {
    QxConfPar::SettingsForwarder::Options options;
    options.SetTargetID(TargetId(invocation)).SetQXResourceGroup(String_t(invocation.Get("package").value_or("")));
    return options;
}

// Prints "[namespace]" and then one "name = value" line per attribute. Names and values are
// escaped, so a line break inside a value cannot look like a further setting.
void WriteConfiguration(std::ostream& out, const QxMubConfig::Configuration_t& config) {
    out << "[" << QxMubStr::EscapeControl(config.GetNamespace().Str()) << "]\n";
    for (int i = 0; i < config.GetAttrCount(); ++i) {
        String_t name;
        String_t value;
        config.GetAttr(i, name, value);
        out << QxMubStr::EscapeControl(name.Str()) << " = " << QxMubStr::EscapeControl(value.Str()) << "\n";
    }
}

// What a policy operation does to the selected policies, and what the tool
// says when it is done.
struct SelectionCommand {
    // args is the whole argument list with the host still at index 0, so a command's own operands
    // start at args[1].
    std::function<void(const QxConf::PolicyForwarder&, const String_t& host, const std::vector<std::string>& args,
                       const QxConf::Selection&, const QxConf::PolicyForwarder::Options&)>
        run;
    const char* done;
};

// The keys must equal the CommandSpec names, since SelectionOperation looks them up by that name.
// The lambdas index a[1] and a[2] without a check, so minArguments of the command has to cover the
// highest index used: 3 for "add-attribute" (host, name, value).
const std::map<std::string, SelectionCommand>& SelectionCommands() {
    using Args = const std::vector<std::string>&;
    using F = const QxConf::PolicyForwarder&;
    using S = const QxConf::Selection&;
    using O = const QxConf::PolicyForwarder::Options&;
    // Built on the first call and kept, so the references handed out stay valid.
    static const std::map<std::string, SelectionCommand> commands = {
        {"remove", {[](F f, const String_t& h, Args, S s, O o) { f.Remove(h, s, o); }, "Removed"}},
        {"enable", {[](F f, const String_t& h, Args, S s, O o) { f.Enable(h, s, o); }, "Enabled"}},
        {"disable", {[](F f, const String_t& h, Args, S s, O o) { f.Disable(h, s, o); }, "Disabled"}},
        {"set-owner",
         {[](F f, const String_t& h, Args a, S s, O o) { f.SetOwner(h, a[1], s, o); }, "Set the owner of"}},
        {"add-category",
         {[](F f, const String_t& h, Args a, S s, O o) { f.AddCategory(h, a[1], s, o); }, "Added the category to"}},
        {"remove-category",
         {[](F f, const String_t& h, Args a, S s, O o) { f.RemoveCategory(h, a[1], s, o); },
          "Removed the category from"}},
        {"remove-all-categories",
         {[](F f, const String_t& h, Args, S s, O o) { f.RemoveAllCategories(h, s, o); },
          "Removed every category from"}},
        {"add-attribute",
         {[](F f, const String_t& h, Args a, S s, O o) { f.AddAttribute(h, a[1], a[2], s, o); },
          "Added the attribute to"}},
        {"remove-attribute",
         {[](F f, const String_t& h, Args a, S s, O o) { f.RemoveAttribute(h, a[1], a[2], s, o); },
          "Removed the attribute from"}},
        {"remove-all-attributes",
         {[](F f, const String_t& h, Args, S s, O o) { f.RemoveAllAttributes(h, s, o); },
          "Removed every attribute from"}},
    };
    return commands;
}

}  // namespace

int PolicyTool::Run(const std::vector<std::string>& args) {
    // The object can run several command lines. Without the reset, a line that fails to parse
    // would be reported against the node of the run before.
    m_host.reset();
    try {
        const Invocation invocation = ParseCommandLine(args);
        if (invocation.help) {
            // Asked for, the help is the answer; given for want of a command, it
            // explains a usage error.
            (args.empty() ? m_err : m_out) << (invocation.command ? CommandHelp(*invocation.command) : GeneralHelp());
            // An empty line gives 2, while "--help" or "help enable" gives 0.
            return args.empty() ? kExitUsage : kExitDone;
        }
        // The error report reads this thread's OpenSSL error queue to find a refused certificate,
        // so entries left from earlier must be gone before the call starts.
        ForgetTlsFailures();
        // Set before Dispatch so that the catch block below knows the node. Commands whose
        // synopsis starts otherwise leave it empty, and no node is then probed.
        if (std::string(invocation.command->synopsis).rfind("HOST", 0) == 0) m_host = invocation.arguments[0];
        Dispatch(invocation);
        return kExitDone;
    } catch (...) {
        // This rethrows the exception in flight to sort it by type, so it has to stay inside the
        // catch block.
        const int code = ReportCurrentException(m_err, m_host);
        // The hint uses the first word typed: a bad "settings set" line points to 'qxpolicy
        // settings --help'. An empty line has no such word, hence the check.
        if (code == kExitUsage && !args.empty())
            m_err << "qxpolicy: see 'qxpolicy " << (args[0] == "settings" ? "settings" : args[0]) << " --help'\n";
        return code;
    }
}

// Names not listed here fall through to the table of selection commands. A new command needs an
// entry in one of the two; otherwise the lookup throws std::out_of_range, which is reported as a
// plain failure (1).
void PolicyTool::Dispatch(const Invocation& invocation) {
    const std::string name = invocation.command->name;
    if (name == "install") return Install(invocation);
    if (name == "list") return List(invocation);
    if (name == "sign") return Sign(invocation);
    if (name == "settings get") return SettingsGet(invocation);
    if (name == "settings set") return SettingsSet(invocation);
    if (name == "settings clear") return SettingsClear(invocation);
    SelectionOperation(invocation);
}

void PolicyTool::Install(const Invocation& invocation) {
    const String_t host(invocation.arguments[0]);
    const QxConf::InstallOptions options = QxConf::InstallOptions().SetTargetID(TargetId(invocation));
    const std::vector<std::string> files(invocation.arguments.begin() + 1, invocation.arguments.end());
    // One file goes straight through the forwarder; several are gathered in a PolicyPackage and
    // installed with a single call.
    if (files.size() == 1) {
        QxConf::PolicyForwarder().Install(host, QxMubIo::File_t(String_t(files[0])), options);
        m_out << "Installed " << files[0] << " on " << host.Str() << ".\n";
        return;
    }
    QxConf::PolicyPackage package;
    std::vector<QxMubIo::File_t> headerFiles;
    headerFiles.reserve(files.size());
    for (const auto& file : files) headerFiles.emplace_back(String_t(file));
    package.AddPolicies(headerFiles);
    package.Install(host, options);
    m_out << "Installed " << files.size() << " policies on " << host.Str() << " as one package.\n";
}

void PolicyTool::SelectionOperation(const Invocation& invocation) {
    const SelectionCommand& command = SelectionCommands().at(invocation.command->name);
    // Built before the operation runs, so a missing or contradictory selection is a usage error
    // and the policies are left alone.
    const QxConf::Selection selection = SelectionOf(invocation);
    const String_t host(invocation.arguments[0]);
    command.run(QxConf::PolicyForwarder(), host, invocation.arguments, selection, ForwarderOptions(invocation));
    m_out << command.done << " the selected policies on " << host.Str() << ".\n";
}

// The target id is passed on its own here, not inside an Options object as for the changing
// operations.
void PolicyTool::List(const Invocation& invocation) {
    const QxConf::Selection selection = SelectionOf(invocation);
    const QxConf::PolicyContainer listed =
        QxConf::PolicyForwarder().List(String_t(invocation.arguments[0]), selection, TargetId(invocation));
    PolicyTable(listed).Write(m_out);
}

// Files are signed one by one in the order given. If the third fails, the first two are already
// signed and reported, and the later ones are not attempted.
void PolicyTool::Sign(const Invocation& invocation) {
    for (const auto& file : invocation.arguments) {
        QxConf::PolicyHeader::SignData(QxMubIo::File_t(String_t(file)));
        m_out << "Signed " << file << ".\n";
    }
}

void PolicyTool::SettingsGet(const Invocation& invocation) {
    const QxConfPar::SettingsForwarder settings;
    const String_t host(invocation.arguments[0]);
    // A second argument names one namespace to print; without it the configurations of the whole
    // group are printed in turn.
    if (invocation.arguments.size() > 1) {
        WriteConfiguration(m_out, settings.Get(host, QxMubArray::CharArray_t(invocation.arguments[1]),
                                               SettingsOptions(invocation)));
        return;
    }
    const QxMubConfig::ConfigGroup_t group = settings.Get(host, SettingsOptions(invocation));
    for (int i = 0; i < group.GetConfigCount(); ++i) WriteConfiguration(m_out, group.GetConfig(i));
}

void PolicyTool::SettingsSet(const Invocation& invocation) {
    const String_t host(invocation.arguments[0]);
    QxMubConfig::Configuration_t config{String_t(invocation.arguments[1])};
    // The pairs start at index 2, after host and namespace. They are all checked before Set is
    // called, so one malformed pair means that nothing is sent.
    for (std::size_t i = 2; i < invocation.arguments.size(); ++i) {
        const std::string& pair = invocation.arguments[i];
        // Splits at the first '=': "path=a=b" sets path to "a=b", and "path=" sets it to an empty
        // text. "=x" has no key and is refused.
        const auto eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("'" + pair + "' is not KEY=VALUE");
        config.SetAttrValue(String_t(pair.substr(0, eq)), String_t(pair.substr(eq + 1)));
    }
    QxConfPar::SettingsForwarder().Set(host, config, SettingsOptions(invocation));
    m_out << "Set " << config.GetAttrCount() << " setting(s) of " << invocation.arguments[1] << " on " << host.Str()
          << ".\n";
}

void PolicyTool::SettingsClear(const Invocation& invocation) {
    const String_t host(invocation.arguments[0]);
    const QxMubArray::CharArray_t nameSpace(invocation.arguments[1]);
    const QxConfPar::SettingsForwarder settings;
    // A third argument narrows the clearing to that one entry; without it the call names the
    // namespace alone.
    if (invocation.arguments.size() > 2) {
        settings.Clear(host, nameSpace, QxMubArray::CharArray_t(invocation.arguments[2]), SettingsOptions(invocation));
        m_out << "Cleared " << invocation.arguments[2] << " of " << invocation.arguments[1] << " on " << host.Str()
              << ".\n";
        return;
    }
    settings.Clear(host, nameSpace, SettingsOptions(invocation));
    m_out << "Cleared " << invocation.arguments[1] << " on " << host.Str() << ".\n";
}

}  // namespace QxPolicyTool
