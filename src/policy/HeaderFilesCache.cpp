/*
 * Remembers what header parses found in one process-wide hash map, guarded by a single mutex. A
 * caller builds a key with KeyOf, tries Find, and after a miss parses the document and hands the
 * result to Keep under the same key. A lookup works on a borrowed view of the bytes; they are
 * copied when an entry is stored. Entries are shared and constant, so one already handed out stays
 * valid after the map is emptied.
 */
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

using Key = HeaderFilesCache::Key;

// A kept document: its bytes and their hash.
struct Stored {
    std::string bytes;
    std::size_t hash;
};

// Being transparent, as Equal is too, lets find take a Key directly, so a lookup does not have to
// build a Stored with its own copy of the bytes.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(const Stored& stored) const { return stored.hash; }
    std::size_t operator()(const Key& key) const { return key.hash; }
};

struct Equal {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        // The hashes are compared first, so the long byte comparison runs only for documents that
        // hash alike.
        return a.hash == b.hash && std::string_view(a.bytes) == std::string_view(b.bytes);
    }
};

std::mutex g_mutex;
std::unordered_map<Stored, std::shared_ptr<const HeaderFilesCache::Entry>, Hash, Equal> g_entries;
std::size_t g_bytes = 0;

}  // namespace

Key HeaderFilesCache::KeyOf(const CharArray_t& document) {
    const std::string_view bytes(document.Chars(), document.Size());
    return Key{bytes, std::hash<std::string_view>()(bytes)};
}

std::shared_ptr<const HeaderFilesCache::Entry> HeaderFilesCache::Find(const Key& document) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_entries.find(document);
    return found == g_entries.end() ? nullptr : found->second;
}

std::shared_ptr<const HeaderFilesCache::Entry> HeaderFilesCache::Keep(const Key& document,
                                                                      const PolicyHeaderImpl& header) {
    auto entry = std::make_shared<Entry>();
    entry->name = header.GetName();
    entry->containerId = header.GetContainerId();
    const int count = header.GetDataFileCount();
    entry->dataFiles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) entry->dataFiles.push_back(header.GetDataFile(i));

    const std::size_t size = document.bytes.size();
    // A document larger than the whole limit could not fit even in an empty map; the caller still
    // gets its entry.
    if (size > kMaxBytes) return entry;
    Stored stored{std::string(document.bytes), document.hash};
    std::lock_guard<std::mutex> lock(g_mutex);
    // With 60 MiB held, a 5 MiB document empties the map and then goes in alone.
    if (g_bytes + size > kMaxBytes) {
        g_entries.clear();
        g_bytes = 0;
    }
    // Two threads may parse the same document at the same time. The second insert then replaces
    // the entry and answers false, so the bytes are not counted twice.
    if (g_entries.insert_or_assign(std::move(stored), entry).second) g_bytes += size;
    return entry;
}

void HeaderFilesCache::Clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
    g_bytes = 0;
}

}  // namespace QxConf
