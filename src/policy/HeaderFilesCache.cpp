#include "HeaderFilesCache.h"

#include <QxConf/PolicyHeaderImpl.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QxConf {

using QxMubArray::CharArray_t;

namespace {

// The documents kept, in bytes: far more than the headers of the largest
// packages (a header is a few kilobytes); reaching it starts the cache over.
constexpr std::size_t kMaxBytes = 64u << 20;

struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
};

std::mutex g_mutex;
std::unordered_map<std::string, std::shared_ptr<const HeaderFilesCache::Entry>, Hash, std::equal_to<>> g_entries;
std::size_t g_bytes = 0;

std::string_view View(const CharArray_t& bytes) { return {bytes.Chars(), bytes.Size()}; }

}  // namespace

std::shared_ptr<const HeaderFilesCache::Entry> HeaderFilesCache::Find(const CharArray_t& document) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_entries.find(View(document));
    return found == g_entries.end() ? nullptr : found->second;
}

std::shared_ptr<const HeaderFilesCache::Entry> HeaderFilesCache::Keep(const CharArray_t& document,
                                                                      const PolicyHeaderImpl& header) {
    auto entry = std::make_shared<Entry>();
    entry->name = header.GetName();
    entry->containerId = header.GetContainerId();
    const int count = header.GetDataFileCount();
    entry->dataFiles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) entry->dataFiles.push_back(header.GetDataFile(i));

    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_bytes + document.Size() > kMaxBytes) {
        g_entries.clear();
        g_bytes = 0;
    }
    if (document.Size() <= kMaxBytes && g_entries.insert_or_assign(std::string(View(document)), entry).second)
        g_bytes += document.Size();
    return entry;
}

void HeaderFilesCache::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
    g_bytes = 0;
}

}  // namespace QxConf
