#pragma once
// The help texts of qxpolicy: the general one (every command, the exit
// codes) and one per command (its arguments, selection and options).

#include "CommandLine.h"

#include <string>

namespace QxPolicyTool {

std::string GeneralHelp();
std::string CommandHelp(const CommandSpec& command);

}  // namespace QxPolicyTool
