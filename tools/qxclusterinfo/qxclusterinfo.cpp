// qxclusterinfo: answers questions about the cluster, its nodes and its resource groups.
// The arguments and answers are those of QxConfCluster::ClusterCliHandler;
// "qxclusterinfo -help" prints them.

#include <ClusterToolMain.h>

int main(int argc, char** argv) { return QxClusterTool::Run(argc, argv, QX_TOOL_VERSION); }
