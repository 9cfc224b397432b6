#pragma once
// The file seam of the cluster component: the products' files (daemons,
// release and configuration files) are named by their absolute paths and
// looked up below a root, "/" unless set otherwise, so that tests and
// staged installations can stand a fixture tree in for the system.

#include <QxMub/String_t.h>

#include <cstddef>
#include <functional>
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
    // At most this much of one product file is read.
    static constexpr std::size_t kMaxFileBytes = std::size_t(1) << 20;

    // The file's lines without their line ends; false when it is no regular
    // file, cannot be read, or is longer than kMaxFileBytes.
    static bool ReadLines(const QxMubStr::String_t& productPath, std::vector<QxMubStr::String_t>& lines);
    // Hands the file's lines, without their line ends, to visit in order
    // until it answers true, reading no further than that line and never
    // more than maxBytes. True when visit answered true. Only a regular
    // file is read: a FIFO or a device (a path a product's output names
    // may be anything) is refused without blocking.
    static bool VisitLines(const QxMubStr::String_t& productPath, std::size_t maxBytes,
                           const std::function<bool(const QxMubStr::String_t&)>& visit);
};

}  // namespace QxConfCluster
