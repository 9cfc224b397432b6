#pragma once
// Services of the cluster component shared by the monitor, the adapters,
// the command-line tools and the policy install.

#include <QxConfCluster/Cmd.h>

#include <QxMub/Export.h>
#include <QxMub/Message_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <vector>

namespace QxConf {
class PolicyHeaderImpl;
}

namespace QxConfCluster {

class QX_EXPORT ClusterUtil {
public:
    ClusterUtil() = delete;

    // The prefix of a formatted output text: "INFO:", "NOTE:", "WARNING:",
    // "ERROR:"; a value outside these has none.
    enum class MsgType : std::int32_t { Info = 0, Note = 1, Warning = 2, Error = 3 };

    // The command runner every cluster product command goes through. The
    // command runs with LANG=C added to its environment, its standard input
    // and error on the null device, and the limits of CommandLimits.h (60 s,
    // 16 MiB and 262144 lines of output, counted over all of it: GetOut
    // reads and drops the rest before the wait). GetOut answers the first
    // line of its standard output, GetOutColl every line in order. A command
    // that cannot be started, that ends with an exit code other than 0
    // (error 334 among the details), that runs or prints past a limit (it is
    // stopped), whose output does not fit in memory, or, for GetOut, that
    // prints nothing, raises QxConf::ClusterException 335 with the failure
    // as details. An empty command raises 335 too.
    static QxMubStr::String_t GetOut(const Cmd& cmd);
    static std::vector<QxMubStr::String_t> GetOutColl(const Cmd& cmd);

    // "MONITOR_MODE" of "conf.cluster" as a Boolean; false when unset or
    // not a Boolean word, as the monitor reads it.
    static bool IsMonitorMode();

    // The input after the type's prefix, padded with blanks to indent
    // characters and wrapped at blanks and line feeds so that no line is
    // longer than maxWidth; continuation lines start with indent blanks; a
    // word too long for a line is cut at the right margin. maxWidth is meant to
    // be greater than indent (ClusterBase offers 10 and 80); a smaller one
    // is taken as indent + 1.
    static QxMubStr::String_t FormatOutputString(const QxMubStr::String_t& input, int indent, int maxWidth,
                                                 MsgType type);

    // Prints the message's text with its details (format flags 49) to
    // standard error when bError is true, else to standard output, followed
    // by a line feed unless the text ends with one; an empty text prints
    // nothing.
    static void I18N_CreateMessage(const QxMubMsg::Message_t& message, bool bError);

    // Sets the status of a policy header about to be installed from its
    // "HARG:<group>" attributes: enabled when one names "noHARG" or a group
    // online on this node, disabled when all name groups that are not (or
    // that the cluster does not know); untouched without such attributes
    // or while no cluster environment was detected in this process. A
    // failing cluster query ends the walk with the status reached so far;
    // failures outside the cluster family (name resolution) pass on.
    QX_NO_EXPORT static void ChangeHeader(QxConf::PolicyHeaderImpl* header);
};

}  // namespace QxConfCluster
