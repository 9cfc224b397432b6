// The factory's daemon-file rule builds the command-line adapters.

#include "AdapterTestSupport.h"

#include <gtest/gtest.h>

namespace QxClusterTest {
namespace {

using T = Cluster::ClusterType;

class AdapterFactoryTest : public ClusterTest {
protected:
    AdapterFactoryTest() {
        // The index into LibraryCreators() is the numeric value of the cluster type, so every type
        // gets back the creator the library registered for it.
        for (std::size_t i = 0; i < LibraryCreators().size(); ++i) {
            ClusterAdapters::SetCreator(static_cast<T>(i), LibraryCreators()[i]);
        }
        ClusterAdapters::SetRule(ClusterAdapters::Rule::Unix);
        // No CLUSTER_TYPE is written, unlike in AdapterTest::Configure, so the type has to come
        // from the files found.
        WriteDefaults("[conf.cluster]\nCLUSTER_LOCAL_NODENAME = n1\n");
    }
    QxTest::FakeLauncher m_launcher;
    QxTest::ScopedEnv m_sudo{"QX_SUDO", std::nullopt};
};

TEST_F(AdapterFactoryTest, TheProductWhoseDaemonFileIsThereIsBuilt) {
    const struct {
        T type;
        std::vector<std::string> files;  // the daemon first
        Argv nameCommand;
        std::string output;
    } cases[] = {
        {T::HACMP,
         {"/usr/es/sbin/cluster/clstrmgr", "/usr/es/sbin/cluster/clstat"},
         {"/usr/es/sbin/cluster/clstat", "-o"},
         "Cluster: aixcl (1)\n"},
        {T::PRV, {"/usr/lbin/prvd"}, {"/usr/sbin/prvview", "-l", "cluster"}, "\nCLUSTER STATUS\nprvcl up\n"},
        {T::SC, {"/usr/cluster/lib/sc/clexecd"}, {"/usr/cluster/bin/scha_cluster_get", "-O", "CLUSTERNAME"}, "sccl\n"},
        {T::ZCR, {"/usr/sbin/zebd"}, {"/usr/sbin/zeb_get_info", "-raw"}, "cluster:zebcl\n"},
        {T::RHAS,
         {"/sbin/clusvcmgrd", "/etc/redhat-release", "/usr/sbin/cman_tool", "/etc/cluster/cluster.conf"},
         {"/usr/sbin/cman_tool", "status"},
         "Cluster Name: rhcl\n"},
    };
    for (const auto& c : cases) {
        const std::string product = QxConfCluster::ClusterTypeText(c.type).Str();
        SCOPED_TRACE(product);
        // A new root for each product keeps the daemon file of one case from being found in the
        // next.
        QxTest::TempDir root("qxcluster-root");
        QxConfCluster::ClusterFiles::SetRoot(String_t(root.Path().string()));
        for (const auto& file : c.files) {
            // The leading slash is cut off because appending an absolute path with "/" would
            // replace the temporary root and write to the real file system.
            std::filesystem::path path = root.Path() / file.substr(1);
            std::filesystem::create_directories(path.parent_path());
            // Opening the stream is enough to create the file; most of them stay empty, and only
            // the two RHAS files below need content.
            std::ofstream out(path);
            if (file == "/etc/redhat-release") out << "Red Hat Enterprise Linux Server release 5.3 (Tikanga)\n";
            if (file == "/etc/cluster/cluster.conf") out << "<cluster/>\n";
        }
        // The canned answer must be in place before the cluster is asked for its name.
        m_launcher.Answer(c.nameCommand, c.output);
        Cluster cluster;
        EXPECT_EQ(cluster.GetType(), c.type);
        // Only a non-empty name is required here, which shows that the chosen adapter ran its own
        // name command and understood the answer.
        EXPECT_FALSE(cluster.GetName().IsEmpty());
    }
}

}  // namespace
}  // namespace QxClusterTest
