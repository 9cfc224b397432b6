// qxconfd: serves the node's configuration server until SIGTERM or SIGINT.
//
//   qxconfd [--data-dir DIR] [--cluster-monitor]
//
// Exit codes: 0 stopped on a signal (or --help, --version), 1 the server
// could not be built, started or stopped, 2 a usage error.

#include "AllocatorTuning.h"
#include "DescriptorLimit.h"

#include <QxConf/ConfigServer.h>
#include <QxConfCluster/ClusterMonitorHost.h>

#include <QxMub/App_t.h>
#include <QxMub/ConfigNamespace_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/MessageList_t.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The caller picks the stream: main passes standard output for --help, where the text is the
// answer, and standard error after a bad argument, where it follows the message of ParseArguments.
void PrintUsage(std::ostream& out) {
    out << "Usage: qxconfd [--data-dir DIR] [--cluster-monitor]\n"
           "Serves the node's configuration server (policy install, policy operations,\n"
           "list, settings) until it receives SIGTERM or SIGINT.\n"
           "\n"
           "  --data-dir DIR     data root of the node (default: QX_DATA_DIR, else /var/opt/qxconf)\n"
           "  --cluster-monitor  also run the cluster monitor in this process: it enables the\n"
           "                     policies of the resource groups and applications active on\n"
           "                     this node and disables the others. The node needs the keys of\n"
           "                     \"conf.cluster\" (CLUSTER_TYPE, CLUSTER_LOCAL_NODENAME, ...), the\n"
           "                     cluster product's programs, and QX_SUDO when they need it\n"
           "                     (e.g. QX_SUDO=\"sudo -n\"). Its keys are written back to this\n"
           "                     node's settings inside the process, never over the network.\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n";
}

// dataDir stays empty unless --data-dir was given; main then leaves QX_DATA_DIR as the process
// inherited it.
struct Arguments {
    std::optional<std::string> dataDir;
    bool help = false;
    bool version = false;
    bool clusterMonitor = false;
};

// False (after a message on standard error) for arguments it cannot use.
bool ParseArguments(int argc, char** argv, Arguments& args) {
    // Reading goes on after --help and --version, so "--help --bogus" is still a usage error. When
    // --data-dir is given twice, the later one counts.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (arg == "--version") {
            args.version = true;
        } else if (arg == "--cluster-monitor") {
            args.clusterMonitor = true;
        } else if (arg == "--data-dir" || arg.rfind("--data-dir=", 0) == 0) {
            std::string value;
            // Both spellings end in value: "--data-dir /srv/a" takes the next word and moves i
            // past it, "--data-dir=/srv/a" takes what follows the equals sign. The next word is
            // taken whatever it looks like, even when it starts with dashes.
            if (arg == "--data-dir") {
                if (i + 1 >= argc) {
                    std::cerr << "qxconfd: --data-dir needs a directory\n";
                    return false;
                }
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--data-dir="));
            }
            // Catches "--data-dir=" as well as an empty next word, so a dataDir that is set is
            // never empty.
            if (value.empty()) {
                std::cerr << "qxconfd: --data-dir needs a directory\n";
                return false;
            }
            args.dataDir = value;
        } else {
            std::cerr << "qxconfd: unknown argument '" << arg << "'\n";
            return false;
        }
    }
    return true;
}

void PrintMessages(const QxMubMsg::MessageList_t& messages) {
    std::cerr << "qxconfd: " << messages.Format(37).Str() << "\n";
}

// Serves until SIGTERM or SIGINT; the signals are blocked in every thread
// and taken here.
int Serve(const sigset_t& signals, bool clusterMonitor) {
    // Declared before the monitor below, so that when an exception leaves this function the
    // monitor is destroyed first and the server after it.
    QxConf::ConfigServer server;
    server.Start();
    // Start can return although parts failed; those failures are fetched here and have to be
    // looked at before the listening line is printed.
    const QxMubMsg::MessageList_t failures = server.GetStartFailures();
    if (!failures.IsEmpty()) {
        PrintMessages(failures);
        // The start failures are already printed, so an exception from Stop only adds its own
        // messages, and the exit code stays 1 either way.
        try {
            server.Stop();
        } catch (const QxMubMsg::Exception_t& e) {
            PrintMessages(e.GetMessageList());
        }
        return kExitFailure;
    }
    // One line once both servers are served, for whoever started us.
    const char* address = "127.0.0.1";
    // Lives outside the block below because address may point into its text, which has to last
    // until the line is printed.
    QxMubStr::String_t configured;
    if (server.IsSecure()) {
        configured = QxMubConfig::ConfigNamespace_t(QxMubStr::String_t("tlk.http.ext.conf"))
                         .Open()
                         .GetValue("SERVER_ADDRESS", QxMubStr::String_t(address));
        address = configured.c_str();
    }
    // std::endl flushes, so a parent process reading a pipe sees the line at once and not when the
    // buffer fills.
    std::cout << "qxconfd: listening on " << (server.IsSecure() ? "https://" : "http://") << address << ":"
              << server.GetListenPort() << std::endl;

    // After the server, which builds the policy operation object the monitor
    // shares; stopped before it.
    std::optional<QxConfCluster::ClusterMonitorHost> monitor;
    // An optional, so that without --cluster-monitor no monitor object is built at all; the stop
    // below tests the same optional.
    if (clusterMonitor) {
        monitor.emplace();
        monitor->Start();
        std::cout << "qxconfd: cluster monitor started" << std::endl;
    }

    // sigwait takes one pending signal and needs the set to be blocked already, which main sees
    // to. A second SIGTERM during the shutdown stays pending and does not cut it short.
    int received = 0;
    if (sigwait(&signals, &received) != 0) {
        std::cerr << "qxconfd: waiting for signals failed\n";
        received = 0;
    }
    if (monitor) {
        monitor->Stop();
        std::cout << "qxconfd: cluster monitor stopped" << std::endl;
    }
    // An exception from here goes to main, which prints it and exits with 1 instead of 0.
    server.Stop();
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    QxConfd::TuneAllocator();
    QxConfd::RaiseDescriptorLimit();
    QxMubRuntime::App_t::Init(argc, argv);
    Arguments args;
    // The reason was printed by ParseArguments; the usage text follows it on the same stream.
    if (!ParseArguments(argc, argv, args)) {
        PrintUsage(std::cerr);
        return kExitUsage;
    }
    // Tested before the version, so --help wins when both are given.
    if (args.help) {
        PrintUsage(std::cout);
        return kExitOk;
    }
    if (args.version) {
        std::cout << "qxconfd " << QXCONFD_VERSION << "\n";
        return kExitOk;
    }
    // Has to come before Serve builds the server, and before threads run, since setenv is not safe
    // beside threads that read the environment. The 1 replaces an inherited value: with
    // QX_DATA_DIR=/srv/b and "--data-dir /srv/a", /srv/a counts.
    if (args.dataDir) ::setenv("QX_DATA_DIR", args.dataDir->c_str(), 1);

    // Blocked before any thread starts, so that every thread inherits it
    // and only sigwait takes the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Going on without the block would let SIGTERM end the process by its default action, with
    // neither the monitor nor the server stopped.
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        std::cerr << "qxconfd: cannot block signals\n";
        return kExitFailure;
    }

    try {
        return Serve(signals, args.clusterMonitor);
    } catch (const QxMubMsg::Exception_t& e) {
        // Caught apart from the standard exceptions because it carries a whole list of messages,
        // not one text.
        PrintMessages(e.GetMessageList());
    } catch (const std::exception& e) {
        std::cerr << "qxconfd: " << e.what() << "\n";
    }
    return kExitFailure;
}
