#pragma once
// The whole logic of the two cluster command-line tools. A tool constructs
// one handler, calls Process once and ends with its result:
//
//   qxclusterinfo   the cluster, its nodes and its resource groups
//   qxappinstance   the application instances of the application
//                   configuration files
//
// The tool's name and arguments come from the process object
// (QxMubRuntime::App_t). Answers and usage texts go to standard output;
// the handler never writes to standard error. Argument errors leave
// Process as QxMubMsg::IllegalArgumentError_t (catalog 357 to 361) with
// nothing printed; a wrong argument count prints the usage text instead.
// Every failure of the cluster, the application loader or a query passes
// unchanged, and nothing of its answer is printed.

#include <QxConfCluster/Application.h>
#include <QxConfCluster/Applications.h>

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <cstdint>

namespace QxConfCluster {

class QX_EXPORT ClusterCliHandler {
public:
    // The tool; the names are ClusterBase::Get_qxclusterinfo_cli and
    // Get_qxappinstance_cli.
    enum class eCli : std::int32_t { qxclusterinfo = 0, qxappinstance = 1 };

    // Exit codes of Process.
    static constexpr std::int32_t kDone = 0;         // answered, or nothing to answer
    static constexpr std::int32_t kUsage = 2;        // the usage text was printed
    static constexpr std::int32_t kVersion = 3;      // the version was asked for (nothing printed)
    static constexpr std::int32_t kDuplicates = 4;   // "-verifyConfig" found duplicate instance names

    // Takes the argument count and the tool name; detects nothing.
    ClusterCliHandler();
    ~ClusterCliHandler();
    ClusterCliHandler(const ClusterCliHandler&) = delete;
    ClusterCliHandler& operator=(const ClusterCliHandler&) = delete;

    // Checks the arguments, runs the query, prints its answer; answers the
    // exit code.
    std::int32_t Process();

    // Prints the tool's usage text (message 363 or 364); another value
    // prints nothing.
    static void Usage(eCli cli);

private:
    // The main option.
    enum class eArg : std::int32_t {
        help = 0,
        version = 1,
        all = 2,
        cluster = 3,
        node = 4,
        group = 5,
        instance = 6,
        instances = 7,
        activeInstances = 8,
        verifyConfig = 9
    };

    std::int32_t CheckOptions(eCli cli, eArg arg);
    // Error 361 when anything follows the main option.
    void CheckTrailingOptions();
    // Argument m_argIndex + offset; null when it was not given.
    QxMubStr::String_t ArgAt(std::int32_t offset) const;

    std::int32_t CheckInstanceOptions();
    std::int32_t CheckInstancesOptions(bool activeOnly);

    // The answer of "-instance": the virtual address of the instance's
    // group ("None " without one) or its state, "Online" or "Offline".
    // appNamespace is null when none was given.
    QxMubStr::String_t GetInstance(Applications apps, QxMubStr::String_t appNamespace,
                                   QxMubStr::String_t instanceName, bool isInstanceState);
    // The "#Application" block; empty with activeOnly when no instance of
    // the application is online here.
    static QxMubStr::String_t CollectApplication(Application app, bool activeOnly);
    // The "#Instance" blocks of the application, with activeOnly only those
    // online here.
    static QxMubStr::String_t CollectInstances(Application app, bool activeOnly);

    std::int32_t m_argCount;  // the program name included
    std::int32_t m_argIndex;  // of the main option; always 1
    QxMubStr::String_t m_toolName;
};

}  // namespace QxConfCluster
