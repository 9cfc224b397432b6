#include <QxConfCluster/ClusterFiles.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

std::mutex g_rootMutex;
String_t g_root("/");

}  // namespace

String_t ClusterFiles::GetRoot() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    return g_root;
}

String_t ClusterFiles::SetRoot(const String_t& root) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    String_t previous = g_root;
    g_root = root.IsEmpty() ? String_t("/") : root;
    return previous;
}

std::string ClusterFiles::PathOf(const String_t& productPath) {
    std::filesystem::path relative = std::filesystem::path(productPath.Str()).relative_path();
    return (std::filesystem::path(GetRoot().Str()) / relative).string();
}

bool ClusterFiles::Exists(const String_t& productPath) {
    if (productPath.IsEmpty()) return false;
    std::error_code ec;
    return std::filesystem::exists(PathOf(productPath), ec);
}

bool ClusterFiles::ReadLines(const String_t& productPath, std::vector<String_t>& lines) {
    lines.clear();
    if (productPath.IsEmpty()) return false;
    std::ifstream in(PathOf(productPath));
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.emplace_back(line);
    }
    return !in.bad();
}

}  // namespace QxConfCluster
