/*
 * Keeps decoded certificates and the issuers that verified them in one map, guarded by one mutex.
 * Keep fills an entry, Find copies it out, and VerifiedBy asks the entry first and adds an issuer
 * after a successful check.
 */
#include "PolicyCertificateCache.h"

#include <openssl/x509.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxSecCore::X509Certificate;

namespace {

// Far more than the certificates of a node's policies; reaching it means
// many different certificates come by, and the cache starts over.
constexpr std::size_t kMaxEntries = 64;

struct Entry {
    CharArray_t der;
    X509Certificate certificate;
    // Issuers that verified the certificate (held, so they stay comparable).
    std::vector<X509Certificate> verifiedBy;
};

std::mutex g_mutex;
std::map<std::string, Entry> g_entries;

// The shared native pointer is the quick case; otherwise X509_cmp returns 0 for equal
// certificates.
bool Same(const X509Certificate& a, const X509Certificate& b) {
    return a.Native() == b.Native() || X509_cmp(a.Native(), b.Native()) == 0;
}

// The caller must hold g_mutex. With 64 entries present the whole map is emptied first, even if
// the key is among them. Replacing an entry also drops its list of issuers.
Entry& Insert(std::string key, const CharArray_t& der, const X509Certificate& certificate) {
    if (g_entries.size() >= kMaxEntries) g_entries.clear();
    return g_entries.insert_or_assign(std::move(key), Entry{der, certificate, {}}).first->second;
}

}  // namespace

bool PolicyCertificateCache::Find(const CharArray_t& text, CharArray_t& der, X509Certificate& certificate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_entries.find(text.ToStdString());
    if (found == g_entries.end()) return false;
    der = found->second.der;
    certificate = found->second.certificate;
    return true;
}

void PolicyCertificateCache::Keep(const CharArray_t& text, const CharArray_t& der,
                                  const X509Certificate& certificate) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Insert(text.ToStdString(), der, certificate);
}

bool PolicyCertificateCache::VerifiedBy(const CharArray_t& text, const X509Certificate& certificate,
                                        const X509Certificate& issuer) {
    std::string key = text.ToStdString();
    if (!issuer.IsNull()) {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto found = g_entries.find(key);
        if (found != g_entries.end() && Same(found->second.certificate, certificate))
            for (const X509Certificate& known : found->second.verifiedBy)
                if (Same(known, issuer)) return true;
    }
    // Runs without the lock, so a slow verification does not hold up other threads.
    if (!certificate.Verify(issuer.GetPublicKey())) return false;

    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_entries.find(key);
    // The entry may have been dropped or replaced while the lock was free; the answer still holds
    // and is just not recorded.
    if (found == g_entries.end() || !Same(found->second.certificate, certificate)) return true;
    if (found->second.verifiedBy.size() < kMaxEntries) found->second.verifiedBy.push_back(issuer);
    return true;
}

}  // namespace QxConf
