#pragma once
// The exit codes of qxpolicy.

namespace QxPolicyTool {

enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,       // any failure not named below
    kExitUsage = 2,        // the command line, or an argument the tool refuses
    kExitRefused = 3,      // the node refused: rights, or this system's certificate
    kExitNotFound = 4,     // no policy installed, or none selected
    kExitNothingToDo = 5,  // the selected policies already are as asked
};

}  // namespace QxPolicyTool
