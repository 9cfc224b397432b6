// qxpolicy: the management tool over the library's remote clients.
#include "PolicyTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    QxPolicyTool::PolicyTool tool(std::cout, std::cerr);
    const int code = tool.Run(args);
    std::cout.flush();
    return code;
}
