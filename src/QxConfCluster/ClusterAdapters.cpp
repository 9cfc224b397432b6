/*
 * Keeps one process-wide table of the functions that create adapters, indexed by cluster type, and
 * the rule by which a product is detected. Every access takes the mutex. The setters swap the new
 * value in and return the old one, so a caller can restore it.
 */
#include <QxConfCluster/ClusterAdapters.h>

#include <array>
#include <mutex>

namespace QxConfCluster {

namespace {

struct Table {
    std::mutex mutex;
    std::array<ClusterAdapters::Creator, 8> creators;
#ifdef _WIN32
    ClusterAdapters::Rule rule = ClusterAdapters::Rule::Windows;
#else
    ClusterAdapters::Rule rule = ClusterAdapters::Rule::Unix;
#endif
};

// Adapters register from their static objects, so the table must exist
// before the first of them, whatever the order of initialisation.
Table& TheTable() {
    static Table table;
    return table;
}

std::size_t Slot(Cluster::ClusterType type) {
    auto i = static_cast<std::size_t>(type);
    // Values of 8 or more, and negative ones, which turn huge in the cast, share slot 7, so the
    // index stays inside the array.
    return i < 8 ? i : 7;
}

}  // namespace

ClusterAdapters::Creator ClusterAdapters::SetCreator(Cluster::ClusterType type, Creator creator) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::swap(t.creators[Slot(type)], creator);
    return creator;
}

ClusterAdapters::Creator ClusterAdapters::GetCreator(Cluster::ClusterType type) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.creators[Slot(type)];
}

ClusterAdapters::Rule ClusterAdapters::GetRule() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.rule;
}

ClusterAdapters::Rule ClusterAdapters::SetRule(Rule rule) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::swap(t.rule, rule);
    return rule;
}

}  // namespace QxConfCluster
