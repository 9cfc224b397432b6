#pragma once
// The file seam of the cluster component: the products' files (daemons,
// release and configuration files) are named by their absolute paths and
// looked up below a root, "/" unless set otherwise, so that tests and
// staged installations can stand a fixture tree in for the system.

#include <QxMub/String_t.h>

#include <string>
#include <vector>

namespace QxConfCluster {

class ClusterFiles {
public:
    ClusterFiles() = delete;

    static QxMubStr::String_t GetRoot();
    // Answers the root it replaces.
    static QxMubStr::String_t SetRoot(const QxMubStr::String_t& root);

    // Where the product path lies below the root.
    static std::string PathOf(const QxMubStr::String_t& productPath);
    static bool Exists(const QxMubStr::String_t& productPath);
    // The file's lines without their line ends; false when it cannot be read.
    static bool ReadLines(const QxMubStr::String_t& productPath, std::vector<QxMubStr::String_t>& lines);
};

}  // namespace QxConfCluster
