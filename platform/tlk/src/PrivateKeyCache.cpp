/*
 * Loads private keys and keeps up to 16 of them in a process-wide map under their file paths. Load
 * compares the key file's present state with the kept one and goes to the KeyStore only when they
 * differ or nothing is kept. The mutex guards the map alone and is not held during file work, so
 * two threads may load the same key at once; the later insert replaces the earlier.
 */
#include "PrivateKeyCache.h"

#include <QxMub/Exception_t.h>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace QxTlkMsg {

namespace {

struct KeyFileState {
    mode_t mode = 0;
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};

    bool operator==(const KeyFileState& other) const = default;
};

// Far larger than a key file.
constexpr off_t kMaxKeyFile = 1 << 20;

std::optional<KeyFileState> StateOf(const std::filesystem::path& path) {
    // A symbolic link as the last path part fails here, and a FIFO cannot block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<KeyFileState> state;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxKeyFile) {
        // The spare byte shows growth after fstat: for a size of 1000 the buffer holds 1001, and a
        // read of 1001 gives no state.
        std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        if (got == info.st_size) {
            state.emplace();
            state->mode = info.st_mode;
            SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(got),
                   state->digest.data());
        }
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    ::close(fd);
    return state;
}

struct KeptKey {
    KeyFileState state;
    QxSecCore::Key key;
};

// Far more than the key entries a process presents.
constexpr std::size_t kMaxKeptKeys = 16;

std::mutex g_keysMutex;
std::map<std::filesystem::path, KeptKey> g_keys;

}  // namespace

QxSecCore::Key PrivateKeyCache::Load(const QxSecCore::KeyStore& store, const QxMubStr::String_t& alias) {
    std::filesystem::path path;
    std::optional<KeyFileState> before;
    try {
        path = store.GetPrivateKeyPath(alias);
        before = StateOf(path);
    } catch (const QxMubMsg::Exception_t&) {
        // No such entry: GetPrivateKey says so.
    }
    if (before) {
        std::lock_guard<std::mutex> lock(g_keysMutex);
        const auto kept = g_keys.find(path);
        if (kept != g_keys.end() && kept->second.state == *before) return kept->second.key;
    }
    QxSecCore::Key key;
    store.GetPrivateKey(alias, key);
    // If the file changed during the load, it is unclear which content the key came from, so the
    // key is returned but not kept.
    if (before && StateOf(path) == before) {
        std::lock_guard<std::mutex> lock(g_keysMutex);
        if (g_keys.size() >= kMaxKeptKeys) g_keys.clear();
        g_keys.insert_or_assign(path, KeptKey{*before, key});
    }
    return key;
}

}  // namespace QxTlkMsg
