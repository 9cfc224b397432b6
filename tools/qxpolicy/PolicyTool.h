#pragma once
// qxpolicy's commands over the library's remote clients: the policy
// forwarder, the policy package, the settings client, and the signing of
// policy files. One Run per command line; answers go to out, failures to
// err (one line per message), and the result is the exit code (ExitCode.h).
//
//   QxPolicyTool::PolicyTool tool(std::cout, std::cerr);
//   int code = tool.Run({"disable", "node7", "--name", "Disk"});

#include "CommandLine.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace QxPolicyTool {

class PolicyTool {
public:
    PolicyTool(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    int Run(const std::vector<std::string>& args);

private:
    void Dispatch(const Invocation& invocation);
    void Install(const Invocation& invocation);
    void SelectionOperation(const Invocation& invocation);
    void List(const Invocation& invocation);
    void Sign(const Invocation& invocation);
    void SettingsGet(const Invocation& invocation);
    void SettingsSet(const Invocation& invocation);
    void SettingsClear(const Invocation& invocation);

    std::ostream& m_out;
    std::ostream& m_err;
    std::optional<std::string> m_host;  // the node of the command, when it has one
};

}  // namespace QxPolicyTool
