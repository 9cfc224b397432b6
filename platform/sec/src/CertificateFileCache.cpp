/*
 * Keeps parsed certificates for the whole process, keyed by file path. ReadCertificateFile reads
 * the file on each call and reuses the parsed object only when the PEM text is unchanged;
 * otherwise it parses and remembers anew.
 */
#include "CertificateFileCache.h"

#include "EntryFile.h"
#include "OpenSsl.h"
#include "SecMessages.h"
#include "QxSecCore/SecCoreException.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace QxSecCore {

namespace {

struct Parsed {
  std::string pem;
  X509Certificate certificate;
};

// A key store holds a handful of certificates; the bound only keeps a
// process that visits many stores (tests) from growing without end.
constexpr std::size_t kMaxEntries = 256;

// Guards cache, but is not held while parsing: two threads may parse the same file, and the later
// result stays.
std::mutex cacheMutex;
std::unordered_map<std::string, Parsed> cache;

std::optional<X509Certificate> Lookup(const std::string& path, const std::string& pem) {
  std::lock_guard lock(cacheMutex);
  auto it = cache.find(path);
  if (it == cache.end() || it->second.pem != pem) return std::nullopt;
  return it->second.certificate;
}

void Remember(const std::string& path, std::string pem, const X509Certificate& certificate) {
  std::lock_guard lock(cacheMutex);
  // At the bound everything goes, not just the oldest entry; the files are simply parsed again
  // when next read.
  if (cache.size() >= kMaxEntries) cache.clear();
  cache.insert_or_assign(path, Parsed{std::move(pem), certificate});
}

}  // namespace

std::optional<X509Certificate> ReadCertificateFile(const std::filesystem::path& path) {
  std::optional<EntryFile> file = EntryFile::Open(path);
  if (!file) return std::nullopt;
  std::string pem = file->ReadAll();
  const std::string key = path.string();
  if (std::optional<X509Certificate> known = Lookup(key, pem)) return known;

  Ossl::X509Ptr cert = Ossl::CertificateFromPem(pem);
  // Raised before Remember, so a failed parse is never cached.
  if (!cert) Raise<KeyStoreException>(Msg::kNoCertificate, key, Ossl::TakeErrors());
  X509Certificate certificate = X509Certificate::Adopt(cert.release());
  Remember(key, std::move(pem), certificate);
  return certificate;
}

}  // namespace QxSecCore
