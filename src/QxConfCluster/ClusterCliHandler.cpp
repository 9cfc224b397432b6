/*
 * Answers the command-line tools qxclusterinfo and qxappinstance. Process picks the tool by the
 * program name and the request by the first argument; CheckOptions and its two helpers check the
 * argument count and run the request. Cluster requests construct a Cluster, which detects the
 * product, while instance requests load the configured Applications. An answer is built completely
 * before it is printed, so a failure on the way leaves no partial output. Wrong arguments end
 * either in an exception or in the usage text with kUsage, and a caller has to handle both.
 */
#include <QxConfCluster/ClusterCliHandler.h>

#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterBase.h>
#include <QxConfCluster/ClusterTexts.h>
#include <QxConfCluster/ClusterUtil.h>
#include <QxConfCluster/Instance.h>
#include <QxConfCluster/Instances.h>
#include <QxConfCluster/Strings.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/App_t.h>
#include <QxMub/BlockTrace_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>

#include <initializer_list>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

const char kLineFeed[] = "\n";

// The whole argument is one of the words, letter case included.
bool IsOneOf(const String_t& arg, std::initializer_list<const char*> words) {
    if (arg.IsNull()) return false;
    for (const char* word : words) {
        if (arg.Str() == word) return true;
    }
    return false;
}

[[noreturn]] void RaiseArgumentError(const QxMubMsg::Message_t& message) {
    throw QxMubMsg::IllegalArgumentError_t(message);
}

// Being noreturn, this can stand last in functions such as ClusterItem that must otherwise return
// a text.
[[noreturn]] void RaiseUnknownOption(const String_t& arg) { RaiseArgumentError(QxConf::ErrorMsg(357) << arg); }

// The answer is printed as the value of a placeholder, so that whatever a
// product or a file put into it is printed as it is.
void Print(const String_t& text) {
    ClusterUtil::I18N_CreateMessage(QxMubMsg::CreateMessage_t(String_t("%1")) << text, false);
}

String_t Line(const char* label, const String_t& value) { return String_t(label) + value + kLineFeed; }

// The caller supplies the word for a missing address, since its trailing blanks differ: two in
// FullReport, one in GroupItem and CollectInstances.
String_t OrNone(const String_t& address, const char* none) { return address.IsEmpty() ? String_t(none) : address; }

// The names of a node or group collection joined by the separator.
template <typename Collection>
String_t JoinNames(const Collection& items, const char* separator) {
    // The separator goes only between names: n1 and n2 with a blank give "n1 n2", and an empty
    // collection gives an empty text.
    String_t text("");
    for (int i = 0; i < items.Count(); ++i) {
        if (i > 0) text += separator;
        text += items[i].GetName();
    }
    return text;
}

String_t CollectStrings(const String_t& label, Strings strings) {
    String_t text("");
    // The label is repeated for each entry, so three start commands give three labelled lines, and
    // an empty collection gives no line at all.
    for (int i = 0; i < strings.Count(); ++i) text += label + strings[i] + kLineFeed;
    return text;
}

// "-all": the cluster, then every node, then every group.
String_t FullReport(const Cluster& cluster) {
    // Nodes and groups are fetched once and used for both the summary and the sections below, so
    // the two parts list the same items.
    const ClusterNodes nodes = cluster.GetNodes();
    const ClusterResourceGroups groups = cluster.GetGroups();
    String_t text = String_t("#Cluster") + kLineFeed;
    text += Line("type         ", ClusterTypeText(cluster.GetType()));
    text += Line("name         ", cluster.GetName());
    text += Line("status       ", ClusterStateText(cluster.GetState()));
    text += Line("nodes        ", JoinNames(nodes, " "));
    text += Line("groups       ", JoinNames(groups, " "));
    for (int i = 0; i < nodes.Count(); ++i) {
        const ClusterNode node = nodes[i];
        text += "#Node " + node.GetName() + kLineFeed;
        text += Line("state        ", NodeStateText(node.GetState()));
        text += Line("id           ", QxMubStr::NumToStr(node.GetId()));
    }
    for (int i = 0; i < groups.Count(); ++i) {
        const ClusterResourceGroup group = groups[i];
        text += "#Group " + group.GetName() + kLineFeed;
        text += Line("state        ", RGStateText(group.GetState()));
        // The nodes of a group come from a separate query by name, so the report makes one more
        // query per group.
        text += Line("nodes        ", JoinNames(cluster.GetGroupNodes(group.GetName()), " "));
        text += Line("local state  ", RGStateText(group.GetLocalState()));
        text += Line("virtual IP   ", OrNone(group.GetVirtualIP(), "None  "));
        text += Line("active node  ", group.GetActiveNode().GetName());
    }
    return text;
}

String_t ClusterItem(const Cluster& cluster, const String_t& item) {
    if (IsOneOf(item, {"-type", "-tp"})) return ClusterTypeText(cluster.GetType());
    if (IsOneOf(item, {"-name", "-nm"})) return cluster.GetName();
    if (IsOneOf(item, {"-state", "-st"})) return ClusterStateText(cluster.GetState());
    // Joined by line feeds, each name gets its own line, with none after the last; FullReport
    // joins the same names with blanks.
    if (IsOneOf(item, {"-nodes", "-nds"})) return JoinNames(cluster.GetNodes(), kLineFeed);
    if (IsOneOf(item, {"-groups", "-rgs"})) return JoinNames(cluster.GetGroups(), kLineFeed);
    RaiseUnknownOption(item);
}

String_t NodeItem(const Cluster& cluster, const String_t& name, const String_t& item) {
    // The item is matched before the node is looked up, so a wrong item is reported as an unknown
    // option even when the node name is wrong too. GroupItem behaves the same way.
    if (IsOneOf(item, {"-id"})) return QxMubStr::NumToStr(cluster.GetNodes()[name].GetId());
    if (IsOneOf(item, {"-state", "-st"})) return NodeStateText(cluster.GetNodes()[name].GetState());
    RaiseUnknownOption(item);
}

String_t GroupItem(const Cluster& cluster, const String_t& name, const String_t& item) {
    if (IsOneOf(item, {"-id"})) return QxMubStr::NumToStr(cluster.GetGroups()[name].GetId());
    if (IsOneOf(item, {"-state", "-st"})) return RGStateText(cluster.GetGroups()[name].GetState());
    if (IsOneOf(item, {"-localState", "-ls"})) return RGStateText(cluster.GetGroups()[name].GetLocalState());
    // The adapter is asked with the name as typed.
    if (IsOneOf(item, {"-nodes", "-nds"})) return JoinNames(cluster.GetGroupNodes(name), kLineFeed);
    if (IsOneOf(item, {"-virtualIPAddress", "-vip"})) return OrNone(cluster.GetGroups()[name].GetVirtualIP(), "None ");
    if (IsOneOf(item, {"-activeNode", "-an"})) return cluster.GetGroups()[name].GetActiveNode().GetName();
    RaiseUnknownOption(item);
}

// The short form -an means the namespace here but the active node in GroupItem. The two do not
// clash because they belong to different tools.
bool IsNamespaceOption(const String_t& arg) { return IsOneOf(arg, {"-appNamespace", "-an"}); }

// The applications of the configuration files, the groups read from a
// newly detected cluster.
Applications LoadApplications() {
    Applications apps;
    apps.LoadConfig();
    return apps;
}

// The collection's lookup, its miss reported as error 367.
Application FindApplication(const Applications& apps, const String_t& appNamespace) {
    try {
        return apps[appNamespace];
    } catch (const QxConf::ClusterApplicationException&) {
        // The exception type stays the same, so callers catch it as before; only the message is
        // replaced, and the caught one is dropped.
        throw QxConf::ClusterApplicationException(QxConf::ErrorMsg(367) << appNamespace);
    }
}

}  // namespace

// The argument count includes the program name, so "-node n1 -id" gives 4. m_argIndex points at
// the first argument after that name, and ArgAt counts from there: offset 0 is the option, 1 the
// word behind it.
ClusterCliHandler::ClusterCliHandler()
    : m_argCount(QxMubRuntime::App_t::GetArgCount()), m_argIndex(1), m_toolName(QxMubRuntime::App_t::GetName()) {}

ClusterCliHandler::~ClusterCliHandler() = default;

String_t ClusterCliHandler::ArgAt(std::int32_t offset) const {
    return QxMubRuntime::App_t::GetArg(m_argIndex + offset);
}

std::int32_t ClusterCliHandler::Process() {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterCliHandler::Process()"),
                                 __FILE__, __LINE__);
    const String_t option = ArgAt(0);
    // A count of 1 means that no argument was given, which asks for help whatever ArgAt(0)
    // returned.
    const bool help = IsOneOf(option, {"-help", "-h"}) || m_argCount == 1;
    const bool version = IsOneOf(option, {"-version"});
    if (m_toolName == ClusterBase::Get_qxclusterinfo_cli()) {
        const eCli cli = eCli::qxclusterinfo;
        if (help) return CheckOptions(cli, eArg::help);
        if (version) return CheckOptions(cli, eArg::version);
        if (IsOneOf(option, {"-all", "-a"})) return CheckOptions(cli, eArg::all);
        if (IsOneOf(option, {"-cluster", "-c"})) return CheckOptions(cli, eArg::cluster);
        if (IsOneOf(option, {"-node", "-n"})) return CheckOptions(cli, eArg::node);
        if (IsOneOf(option, {"-group", "-g"})) return CheckOptions(cli, eArg::group);
        RaiseUnknownOption(option);
    }
    if (m_toolName == ClusterBase::Get_qxappinstance_cli()) {
        const eCli cli = eCli::qxappinstance;
        if (help) return CheckOptions(cli, eArg::help);
        if (version) return CheckOptions(cli, eArg::version);
        if (IsOneOf(option, {"-instance", "-i"})) return CheckOptions(cli, eArg::instance);
        if (IsOneOf(option, {"-instances", "-is"})) return CheckOptions(cli, eArg::instances);
        if (IsOneOf(option, {"-activeInstances", "-ai"})) return CheckOptions(cli, eArg::activeInstances);
        if (IsOneOf(option, {"-verifyConfig", "-vc"})) return CheckOptions(cli, eArg::verifyConfig);
        RaiseUnknownOption(option);
    }
    // Reached only when the program name matches neither tool, as both branches above return or
    // throw.
    RaiseArgumentError(QxConf::ErrorMsg(358) << m_toolName);
}

void ClusterCliHandler::CheckTrailingOptions() {
    // Two words are the program name and the option itself. With "-all extra" the count is 3, and
    // the error names -all, not the surplus word. A count of 1, the help without arguments,
    // passes.
    if (m_argCount > 2) RaiseArgumentError(QxConf::ErrorMsg(361) << ArgAt(0));
}

// Every count is checked before the cluster is detected or a file read.
std::int32_t ClusterCliHandler::CheckOptions(eCli cli, eArg arg) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ClusterCliHandler::CheckOptions(eCli cli, eArg arg)"), __FILE__, __LINE__);
    // Inside this switch a break stands for a wrong argument count and leads to the usage text at
    // the end; every finished request returns from its own case.
    switch (arg) {
        case eArg::help:
            CheckTrailingOptions();
            Usage(cli);
            return kUsage;
        case eArg::version:
            CheckTrailingOptions();
            // Nothing is printed for the version here; the caller learns of the request from the
            // return code.
            return kVersion;
        case eArg::all: {
            CheckTrailingOptions();
            // Constructing the Cluster runs the detection and throws when there is none, before
            // any output.
            const Cluster cluster;
            Print(FullReport(cluster));
            return kDone;
        }
        case eArg::cluster: {
            if (m_argCount != 3) break;
            const Cluster cluster;  // a missing cluster is reported before a wrong item
            Print(ClusterItem(cluster, ArgAt(1)));
            return kDone;
        }
        case eArg::node: {
            if (m_argCount != 4) break;
            const Cluster cluster;
            Print(NodeItem(cluster, ArgAt(1), ArgAt(2)));
            return kDone;
        }
        case eArg::group: {
            if (m_argCount != 4) break;
            const Cluster cluster;
            Print(GroupItem(cluster, ArgAt(1), ArgAt(2)));
            return kDone;
        }
        case eArg::instance:
            return CheckInstanceOptions();
        case eArg::instances:
            return CheckInstancesOptions(false);
        case eArg::activeInstances:
            return CheckInstancesOptions(true);
        case eArg::verifyConfig: {
            CheckTrailingOptions();
            String_t text(" ");
            // Without duplicates nothing is printed and kDone alone reports the result. Otherwise
            // text, passed to the check, becomes the value in the message, and kDuplicates is
            // returned.
            if (!LoadApplications().AreAmbiguousInstancesPresent(text)) return kDone;
            ClusterUtil::I18N_CreateMessage(QxConf::PlainMsg(667) << text, false);
            return kDuplicates;
        }
    }
    Usage(cli);
    return kUsage;
}

std::int32_t ClusterCliHandler::CheckInstanceOptions() {
    // Four words are the program name, -instance, the instance name and -state or -host; six add
    // -appNamespace and its value. Five would leave that option without its value, so they give
    // the usage text.
    if (m_argCount != 4 && m_argCount != 6) {
        Usage(eCli::qxappinstance);
        return kUsage;
    }
    const String_t instanceName = ArgAt(1);
    const String_t request = ArgAt(2);
    bool isState = false;
    // In this position -h means -host; Process takes it for the help only as the first argument.
    if (IsOneOf(request, {"-state", "-st"})) {
        isState = true;
    } else if (!IsOneOf(request, {"-host", "-h"})) {
        Usage(eCli::qxappinstance);
        return kUsage;
    }
    // This relies on a default-constructed String_t being null: GetInstance takes null, not empty,
    // to mean that all applications are searched.
    String_t appNamespace;
    if (m_argCount == 6) {
        if (!IsNamespaceOption(ArgAt(3))) RaiseUnknownOption(ArgAt(3));
        appNamespace = ArgAt(4);
    }
    Print(GetInstance(LoadApplications(), appNamespace, instanceName, isState));
    return kDone;
}

std::int32_t ClusterCliHandler::CheckInstancesOptions(bool activeOnly) {
    // With three words the value of the namespace option is missing or the option itself is, and
    // each case has its own error instead of the usage text: "-instances -an" raises 360,
    // "-instances foo" raises 359.
    if (m_argCount == 3) {
        if (IsNamespaceOption(ArgAt(1))) RaiseArgumentError(QxConf::ErrorMsg(360));
        RaiseArgumentError(QxConf::ErrorMsg(359) << "-an" << "-appNamespace");
    }
    if (m_argCount != 2 && m_argCount != 4) {
        Usage(eCli::qxappinstance);
        return kUsage;
    }
    String_t appNamespace;
    if (m_argCount == 4) {
        if (!IsNamespaceOption(ArgAt(1))) RaiseUnknownOption(ArgAt(1));
        appNamespace = ArgAt(2);
    }
    const Applications apps = LoadApplications();
    String_t text("");
    if (appNamespace.IsNull()) {
        for (int i = 0; i < apps.Count(); ++i) {
            // Both methods apply activeOnly on their own. For an application with no instance
            // online, the first returns an empty text and the second skips each instance, so the
            // application leaves no trace in the output.
            text += CollectApplication(apps[i], activeOnly) + CollectInstances(apps[i], activeOnly);
        }
    } else {
        // The collection is indexed directly, so an unknown namespace surfaces as the exception of
        // that lookup, not as error 367 from FindApplication.
        const Application app = apps[appNamespace];
        text += CollectApplication(app, activeOnly) + CollectInstances(app, activeOnly);
    }
    // With no applications, or none active, the text is empty and the request still ends with
    // kDone.
    Print(text);
    return kDone;
}

// Searches one application when a namespace is given, else all of them, testing each for an
// ambiguous name before its instances are examined. A state request folds the matches into one
// state, while a host request appends an entry for each match.
String_t ClusterCliHandler::GetInstance(Applications apps, String_t appNamespace, String_t instanceName,
                                        bool isInstanceState) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ClusterCliHandler::GetInstance(Applications apps,     String_t appNamespace, "
                                          "String_t instanceName, bool isInstanceState)"),
                                 __FILE__, __LINE__);
    String_t result("");
    bool found = false;
    bool online = false;
    // The lambda writes to result, found and online by reference, so matches add up over the calls
    // for several applications.
    const auto examine = [&](const Application& app) {
        const Instances instances = app.GetInstances();
        for (int i = 0; i < instances.Count(); ++i) {
            const Instance instance = instances[i];
            if (instance.GetName() != instanceName) continue;
            found = true;
            if (isInstanceState) {
                // The flag is set but not cleared again, so one online match decides: Offline
                // followed by Online gives Online. Any state other than Online ends up reported as
                // Offline.
                if (instance.GetState() == Instance::InstanceState::Online) online = true;
            } else {
                const String_t address = instance.GetResourceGroup().GetVirtualIP();
                result += address.IsEmpty() ? String_t("None ") : address + kLineFeed;
            }
        }
    };

    if (!appNamespace.IsNull()) {
        const Application app = FindApplication(apps, appNamespace);
        if (app.IsInstanceAmbiguous(instanceName)) {
            throw QxConf::AmbiguousInstanceNamesException(QxConf::ErrorMsg(668) << instanceName << appNamespace);
        }
        examine(app);
    } else {
        // The count is tested first so that an empty collection is not asked about the name; the
        // loop then does nothing and error 366 follows.
        if (apps.Count() > 0 && apps.IsInstanceAmbiguous(instanceName)) {
            throw QxConf::AmbiguousInstanceNamesException(QxConf::ErrorMsg(669) << instanceName);
        }
        for (int i = 0; i < apps.Count(); ++i) {
            const Application app = apps[i];
            // Testing each application by itself lets the error name the one concerned, which
            // error 669 above cannot do. If a later application throws here, whatever was
            // collected from earlier ones is discarded, as result is returned only at the end.
            if (app.IsInstanceAmbiguous(instanceName)) {
                throw QxConf::AmbiguousInstanceNamesException(QxConf::ErrorMsg(668) << instanceName << app.GetName());
            }
            examine(app);
        }
    }
    // A separate flag is needed because result is still empty at this point for every state
    // request, found or not.
    if (!found) {
        if (!appNamespace.IsNull()) {
            throw QxConf::ClusterInstanceException(QxConf::ErrorMsg(365) << instanceName << appNamespace);
        }
        throw QxConf::ClusterInstanceException(QxConf::ErrorMsg(366) << instanceName);
    }
    if (isInstanceState) {
        result += InstanceStateText(static_cast<std::int32_t>(online ? Instance::InstanceState::Online
                                                                     : Instance::InstanceState::Offline));
        result += kLineFeed;
    }
    return result;
}

String_t ClusterCliHandler::CollectApplication(Application app, bool activeOnly) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ClusterCliHandler::CollectApplication(Application app, bool activeOnly)"),
                                 __FILE__, __LINE__);
    // The header is left out together with its command and policy lines, so the active list shows
    // no application without instances under it.
    if (activeOnly && app.GetOnlineInstancesCount() == 0) return String_t("");
    String_t text = "#Application " + app.GetName() + kLineFeed;
    text += CollectStrings(String_t("start command  "), app.GetStartActions());
    text += CollectStrings(String_t("stop command   "), app.GetStopActions());
    text += CollectStrings(String_t("custom agent   "), app.GetCustomAgents());
    text += CollectStrings(String_t("policy         "), app.GetPolicyNames());
    return text;
}

String_t ClusterCliHandler::CollectInstances(Application app, bool activeOnly) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ClusterCliHandler::CollectInstances(Application app, bool activeOnly)"),
                                 __FILE__, __LINE__);
    String_t text("");
    const Instances instances = app.GetInstances();
    for (int i = 0; i < instances.Count(); ++i) {
        const Instance instance = instances[i];
        // The state is checked before the group and the active node are queried, so skipped
        // instances cost no further lookups.
        if (activeOnly && instance.GetState() != Instance::InstanceState::Online) continue;
        text += "#Instance " + instance.GetName() + kLineFeed;
        text += Line("virtual IP   ", OrNone(instance.GetResourceGroup().GetVirtualIP(), "None "));
        text += Line("state          ", InstanceStateText(static_cast<std::int32_t>(instance.GetState())));
        text += Line("active node    ", instance.GetActiveNode().GetName());
    }
    return text;
}

void ClusterCliHandler::Usage(eCli cli) {
    // The values fill the placeholders of the catalog message in this order, which is why words
    // such as -st and -state are repeated for each place they appear in. Inserting, removing or
    // moving one shifts all values after it, so the text of message 363 must change along with
    // this table, and message 364 with the next one.
    static const char* const kClusterInfo[] = {
        "Usage", "qxclusterinfo", "-h", "-help", "-version", "-a", "-all",
        "-c", "-cluster", "-tp", "-type", "-nm", "-name", "-st", "-state", "-nds", "-nodes", "-rgs", "-groups",
        "-n", "-node", "<node>", "-id", "-st", "-state",
        "-g", "-group", "<group>", "-id", "-st", "-state", "-ls", "-localState", "-nds", "-nodes",
        "-vip", "-virtualIPAddress", "-an", "-activeNode"};
    // Here -h is listed twice with different meanings, first beside -help and later beside -host,
    // so the second is no duplicate to remove.
    static const char* const kAppInstance[] = {
        "Usage", "qxappinstance", "-h", "-help", "-version",
        "-i", "-instance", "<instance>", "-st", "-state", "-an", "-appNamespace", "<appNamespace>",
        "-i", "-instance", "<instance>", "-h", "-host", "-an", "-appNamespace", "<appNamespace>",
        "-is", "-instances", "-an", "-appNamespace", "<appNamespace>",
        "-ai", "-activeInstances", "-an", "-appNamespace", "<appNamespace>",
        "-vc", "-verifyConfig"};
    QxMubMsg::Message_t usage;
    if (cli == eCli::qxclusterinfo) {
        usage = QxConf::PlainMsg(363);
        for (const char* value : kClusterInfo) usage << value;
    } else if (cli == eCli::qxappinstance) {
        usage = QxConf::PlainMsg(364);
        for (const char* value : kAppInstance) usage << value;
    } else {
        return;
    }
    // The usage is itself a catalog message with its values filled in, so it is passed on
    // directly, not as the value of a placeholder as in Print.
    ClusterUtil::I18N_CreateMessage(usage, false);
}

}  // namespace QxConfCluster
