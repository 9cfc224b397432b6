// qxpolicy: the management tool over the library's remote clients.
#include "PolicyTool.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A node that drops the connection must end in an error line and an
    // exit code, not in a silent death by SIGPIPE while TLS writes.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    QxPolicyTool::PolicyTool tool(std::cout, std::cerr);
    const int code = tool.Run(args);
    std::cout.flush();
    return code;
}
