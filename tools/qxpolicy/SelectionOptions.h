#pragma once
// The selection a command line names with --all, --id, --name, --type,
// --category, --owner and --attribute NAME[=VALUE]: one of them, or --name
// with --type or with --owner. None selects every policy, unless the
// command needs a selection (UsageError). Texts the selection refuses raise
// its QxMubMsg::IllegalArgumentError_t (70, 71).

#include "CommandLine.h"

#include <QxConf/Selection.h>

namespace QxPolicyTool {

QxConf::Selection SelectionOf(const Invocation& invocation);

}  // namespace QxPolicyTool
