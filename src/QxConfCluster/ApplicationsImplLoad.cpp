// The application configuration loader: "kvoinfo.xml" and the
// applications' ".kvo.xml" files into an Applications collection.

#include <QxConfCluster/ApplicationsImpl.h>

#include <QxConfCluster/ApplicationImpl.h>
#include <QxConfCluster/ClusterXmlDataTree.h>
#include <QxConfCluster/InstanceImpl.h>
#include <QxConfCluster/InstancesImpl.h>

#include "ClusterConfig.h"

#include <QxConf/ClusterException.h>
#include <QxConf/PlainName.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/Dir_t.h>
#include <QxMub/File_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/InetAddress_t.h>

#include <optional>

namespace QxConfCluster {

using QxMubIo::File_t;
using QxMubStr::String_t;
using RGState = ClusterResourceGroup::RGState;
using IState = Instance::InstanceState;

namespace {

// Stands at both ends of a name list and between its names. An empty list is one separator, and
// adding A and B gives "~@$#%~A~@$#%~B~@$#%~".
const String_t kSeparator("~@$#%~");
constexpr int kInstallDirKey = QxMubRuntime::Dir_t::Install;

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

File_t CommonFile() { return File_t(QxMubRuntime::Dir_t::Path(kInstallDirKey, "conf/conf/") + "kvoinfo.xml"); }

// The name is appended directly to the directory, which is why the sub-paths passed in end with a
// slash.
File_t ApplicationFile(const char* subPath, const String_t& application) {
    return File_t(QxMubRuntime::Dir_t::Path(kInstallDirKey, subPath) + application + ".kvo.xml");
}

// How this node is known to the cluster. Without a configured name the
// platform's address of this machine stands for it.
struct LocalNode {
    String_t host;
    bool configured = false;
    // Holds a value exactly when configured is false; IsActiveHere relies on that when it
    // dereferences it.
    std::optional<QxMubNet::InetAddress_t> address;

    static LocalNode Determine() {
        LocalNode local;
        local.host = ClusterConfig::Value("CLUSTER_LOCAL_NODENAME");
        local.configured = !local.host.IsEmpty();
        if (!local.configured) {
            local.address = QxMubNet::InetAddress_t::GetLocalHost();
            local.host = local.address->GetHostName();
        }
        return local;
    }

    bool IsActiveHere(RGState groupState, const String_t& activeNode) const {
        // With a configured name the group must be Online and the names must agree as text.
        // Without one, addresses are compared instead, so a different spelling of this host's name
        // can still match, and the group's state is not consulted.
        if (configured) return groupState == RGState::Online && host == activeNode;
        // A group online nowhere reports an empty active node: there is no
        // name to resolve, and it is not this node.
        if (activeNode.IsEmpty()) return false;
        return *address == QxMubNet::InetAddress_t(activeNode);
    }
};

// A name list of the loader: the separator, then each name followed by it.
class NameList {
public:
    NameList() { m_list.SetSeparator(kSeparator); Reset(); }
    // Takes over a list's text as it stands, so it must already have its separators at both ends.
    explicit NameList(const String_t& list) : NameList() { m_list.SetDuplicateList(list); }

    void Reset() { m_list.SetDuplicateList(kSeparator); }
    bool Holds(const String_t& name) const { return m_list.Holds(name); }
    // The list already ends with a separator, so only the name and one closing separator are
    // added.
    void Add(const String_t& name) { m_list.SetDuplicateList(m_list.GetDuplicateList() + name + kSeparator); }
    const String_t& Text() const { return m_list.GetDuplicateList(); }

private:
    DuplicateNameList m_list;
};

// Adds the name to the list held by the body unless the list holds it.
void AddOnce(DuplicateNameList& list, const String_t& name) {
    // Works on a copy of the list's text and writes it back only when the name is new, so repeated
    // calls with one name leave a single entry.
    NameList names(list.GetDuplicateList());
    if (names.Holds(name)) return;
    names.Add(name);
    list.SetDuplicateList(names.Text());
}

// Marked noreturn, since callers go on after it as if the tag had been accepted.
[[noreturn]] void RaiseUnknownTag(const String_t& tag, const File_t& file) {
    QxConf::Raise<QxConf::ClusterParserException>(Trc(), QxConf::ErrorMsg(347) << tag << file.GetAbsolutePath(), 20);
}

XmlDataNode LoadRoot(XmlDataTree& tree, const File_t& file) {
    QxConf::Trace(Trc(), 25, [&] { return "Loading config from file: '" + file.GetAbsolutePath() + "'."; });
    tree.Load(file);
    return tree[0];
}

// The application file's root element, from its first place or else its
// second; file is set to the place read.
XmlDataNode LoadApplicationRoot(XmlDataTree& tree, const String_t& application, File_t& file) {
    // Set before the load, so that the caller's error messages name the place that was really
    // read.
    file = ApplicationFile("bin/instrumentation/conf/", application);
    try {
        return LoadRoot(tree, file);
    } catch (const QxMubIo::FileNotFoundException_t&) {
        QxConf::Trace(Trc(), 28, [&] { return "Could not find file: " + file.GetAbsolutePath(); });
    }
    file = ApplicationFile("bin/instrumentation/", application);
    XmlDataTree second;
    XmlDataNode root = LoadRoot(second, file);
    return root;
}

// The lists of the application file appended to the application.
void ReadApplicationFile(ApplicationImpl& application) {
    XmlDataTree tree;
    File_t file;
    XmlDataNode root = LoadApplicationRoot(tree, application.GetName(), file);
    if (root.GetName() != "KVOApplicationConfiguration") {
        QxConf::Raise<QxConf::ClusterParserException>(Trc(), QxConf::ErrorMsg(348) << file.GetAbsolutePath(), 28);
    }
    // Only the root's first child is read, and it must be the Application element.
    XmlDataNode element = root[0];
    if (element.GetName() != "Application") RaiseUnknownTag(element.GetName(), file);
    for (int i = 0; i < element.ChildrenCount(); ++i) {
        const XmlDataNode& child = element[i];
        const String_t tag = child.GetName();
        const String_t value = child.GetValue();
        QxConf::Trace(Trc(), 25, [&] { return "Tag '" + tag + "' with value '" + value + "'."; });
        // Accepted but not used, because the application already has its name from the common
        // file.
        if (tag == "Name") continue;
        if (tag == "Template") {
            application.AddTemplate(value);
        } else if (tag == "Subagent") {
            application.AddCustomAgent(value);
        } else if (tag == "StartCommand") {
            application.AddStartAction(value);
        } else if (tag == "StopCommand") {
            application.AddStopAction(value);
        } else {
            // Stricter than the common file: an unknown tag here ends the whole load, whereas an
            // application's children there are skipped unless they are "Instance".
            RaiseUnknownTag(tag, file);
        }
    }
}

// One load: the lists that span the whole common file.
class Loader {
public:
    // Keeps references to the collection and the groups, so both must outlive the loader. The
    // local node is determined once, and all instances of a load are measured against the same
    // one.
    Loader(ApplicationsImpl& applications, const ClusterResourceGroups& groups)
        : m_applications(applications), m_groups(groups), m_local(LocalNode::Determine()) {}

    void Run() {
        XmlDataTree tree;
        XmlDataNode root = LoadRoot(tree, m_common);
        if (root.GetName() != "KVOClusterConfiguration") {
            QxConf::Raise<QxConf::ClusterParserException>(Trc(), QxConf::ErrorMsg(346) << m_common.GetAbsolutePath(),
                                                          28);
        }
        // Has to come before the elements are read, since ReadInstance tests and extends the
        // collection's list of duplicate names.
        m_applications.SetSeparator(kSeparator);
        m_applications.SetDuplicateList(kSeparator);
        for (int i = 0; i < root.ChildrenCount(); ++i) ReadApplicationElement(root[i]);
    }

private:
    // Reads one application in a fixed order: check the name, find or create the application, read
    // its own file, then its instances. The name check must precede ReadApplicationFile, which
    // builds a path from the name.
    void ReadApplicationElement(const XmlDataNode& element) {
        if (element.GetName() != "Application") RaiseUnknownTag(element.GetName(), m_common);
        const String_t name = element[String_t("Name")].GetValue();
        QxConf::Trace(Trc(), 25, [&] { return "Application name: '" + name + "'."; });
        // The name becomes part of the application file's path.
        if (!QxConf::PlainName::IsPlain(name)) {
            QxMubMsg::CreateError_t detail(String_t("Application name '%1' is not a plain file name."));
            detail << name;
            QxConf::Raise<QxConf::ClusterParserException>(Trc(), QxConf::ErrorMsg(351).AddDetails(detail), 28);
        }

        // The common file may name an application in more than one element. A later element
        // continues with the application found here, and only a new one is added to the collection
        // at the end.
        std::optional<Application> earlier = Find(name);
        Application application = earlier.value_or(Application());
        ApplicationImpl& impl = *application.GetImpl();
        impl.SetName(name);
        InstancesImpl& instances = *impl.GetInstances().GetImpl();
        instances.SetSeparator(kSeparator);
        // Duplicates recorded by an earlier element of the same application must survive, so the
        // list is started only for a new one.
        if (!earlier) instances.SetDuplicateList(kSeparator);

        ReadApplicationFile(impl);

        // Begins with the instances that earlier elements brought, so a name repeated across two
        // elements of one application is noticed too.
        NameList applicationNames;
        for (const Instance& instance : instances.GetElements()) applicationNames.Add(instance.GetName());
        for (int i = 0; i < element.ChildrenCount(); ++i) {
            QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("Running through all instances."),
                                         __FILE__, __LINE__);
            const XmlDataNode& child = element[i];
            if (child.GetName() != "Instance") continue;
            // ReadInstance tests the name before the instance joins the list, so an instance is
            // never compared with itself.
            impl.AddInstance(ReadInstance(child, instances, applicationNames));
        }
        if (!earlier) m_applications.Add(application);
    }

    // The application of that name (exact text) already in the collection.
    std::optional<Application> Find(const String_t& name) const {
        for (const Application& application : m_applications.GetElements()) {
            if (application.GetName() == name) return application;
        }
        return std::nullopt;
    }

    // Records duplicate names at two levels, then fills the instance from its resource group. The
    // instances argument holds the names repeated within this application, m_applications those
    // shared between applications.
    Instance ReadInstance(const XmlDataNode& element, InstancesImpl& instances, NameList& applicationNames) {
        Instance instance;
        const String_t name = element[String_t("Name")].GetValue();
        const String_t package = element[String_t("Package")].GetValue();
        QxConf::Trace(Trc(), 25, [&] { return "Instance '" + name + "' in package '" + package + "'."; });

        // The first sighting within the application only notes the name; the second makes it a
        // duplicate, and AddOnce keeps a third from listing it again.
        if (applicationNames.Holds(name)) {
            AddOnce(instances, name);
        } else {
            applicationNames.Add(name);
        }
        // Finds names already used elsewhere in this load. If A and B both have "db", reading B's
        // puts "db" in the collection's list. If A alone has "db" twice, the step above has just
        // put it in A's own list, so the collection's stays unchanged; that step must therefore
        // run first.
        if (!m_allNames.Holds(name)) {
            m_allNames.Add(name);
        } else if (!instances.Holds(name) && !m_applications.Holds(name)) {
            AddOnce(m_applications, name);
        }

        InstanceImpl& impl = *instance.GetImpl();
        impl.SetName(name);
        ClusterResourceGroup group = GroupOf(package);
        impl.SetResourceGroup(group);
        ClusterNode activeNode = group.GetActiveNode();
        impl.SetActiveNode(activeNode);
        // The state depends on both the group's state and the name of its active node, so the
        // active node is fetched first.
        impl.SetState(StateOf(group.GetState(), activeNode.GetName()));
        if (impl.GetState() == IState::Online) {
            QxConf::Trace(Trc(), 25, [&] { return "Instance '" + name + "' is active on this node."; });
        }
        // This node's name is stored whether or not the instance is active here.
        impl.SetLocalHost(m_local.host);
        return instance;
    }

    // A package without a cluster group ends the load with a message that names the common file
    // and the package.
    ClusterResourceGroup GroupOf(const String_t& package) const {
        try {
            return m_groups[package];
        } catch (const QxConf::ClusterNoGroupException&) {
            QxConf::Raise<QxConf::ClusterParserException>(
                Trc(), QxConf::ErrorMsg(349) << m_common.GetAbsolutePath() << package, 20);
        }
    }

    IState StateOf(RGState groupState, const String_t& activeNode) const {
        // Tested first, because otherwise an unknown state could be reported as Offline or, by the
        // address comparison, as Online. Every other state becomes Online only when the group is
        // active on this node, so a group running on another node is Offline here.
        if (groupState == RGState::Unknown) return IState::Unknown;
        return m_local.IsActiveHere(groupState, activeNode) ? IState::Online : IState::Offline;
    }

    ApplicationsImpl& m_applications;
    const ClusterResourceGroups& m_groups;
    const File_t m_common = CommonFile();
    const LocalNode m_local;
    // Instance names met so far in all applications of this load; it starts with a lone separator.
    NameList m_allNames;
};

}  // namespace

// Replaces the collection's applications with those of the configuration files. Applications are
// added as they are read, so after an exception the collection holds those completed before it.
void ApplicationsImpl::LoadKVOConfig(Cluster cluster, ClusterResourceGroups groups) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ApplicationsImpl::LoadKVOConfig(QxConfCluster::Cluster     cluster, "
                                          "QxConfCluster::ClusterResourceGroups clusterGroups)"),
                                 __FILE__, __LINE__);
    (void)cluster;  // the groups carry everything the load reads
    // Must happen before the load: Find would otherwise take an application of a previous load for
    // an earlier element and extend it.
    GetElements().clear();
    try {
        Loader(*this, groups).Run();
    } catch (const QxConf::ClusterParserException&) {
        throw;
    } catch (const QxConf::ClusterXmlDataTreeException&) {
        throw;
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        // The new exception has the same type, so callers can still tell a missing file from a bad
        // one; the original messages travel along as details.
        QxMubMsg::Message_t message = QxConf::InfoMsg(666);
        message.AddDetails(e.GetMessageList());
        throw QxMubIo::FileNotFoundException_t(message);
    } catch (const QxMubMsg::Exception_t& e) {
        // Other library errors, such as one raised while a host name is resolved, reach the caller
        // as a parser exception that wraps the original.
        QxConf::RaiseWrapped<QxConf::ClusterParserException>(Trc(), QxConf::ErrorMsg(351), e, 28);
    }
}

}  // namespace QxConfCluster
