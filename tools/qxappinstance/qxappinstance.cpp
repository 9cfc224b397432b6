// qxappinstance: answers questions about the application instances of the cluster's applications.
// The arguments and answers are those of QxConfCluster::ClusterCliHandler;
// "qxappinstance -help" prints them.

#include <ClusterToolMain.h>

int main(int argc, char** argv) { return QxClusterTool::Run(argc, argv, QX_TOOL_VERSION); }
