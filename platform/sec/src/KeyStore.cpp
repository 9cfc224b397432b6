/*
 * Looks up certificates and private keys in a directory of files. Trusted certificates are matched
 * by the common name inside them, while key entries are found by file name, alias.crt beside
 * alias.key. The methods here keep no list of entries, only the directory path, so each call looks
 * at the files as they are now. A name that is not plain never becomes a path: KeyEntryFile
 * answers it with an empty one, which its callers must test before use.
 */
#include "QxSecCore/KeyStore.h"

#include "CertificateFileCache.h"
#include "EntryFile.h"
#include "OpenSsl.h"
#include "SecMessages.h"
#include "QxSecCore/SecCoreException.h"

#include <QxMub/Dir_t.h>
#include <QxMub/PlainName.h>

#include <openssl/x509_vfy.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace QxSecCore {

void X509StoreFree::operator()(X509_STORE* store) const { X509_STORE_free(store); }

namespace {

namespace fs = std::filesystem;

// Entry names become file names: only plain names can name an entry.
using QxMubStr::IsPlainName;

// Listing needs R_OK and opening files inside needs X_OK, so both are asked for. A link to a
// directory passes, because stat follows it.
void CheckReadableDirectory(const fs::path& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0)
    Raise<KeyStoreException>(Msg::kStoreUnreadable, directory.string(), std::strerror(errno));
  if (!S_ISDIR(info.st_mode))
    Raise<KeyStoreException>(Msg::kStoreUnreadable, directory.string(), "not a directory");
  if (::access(directory.c_str(), R_OK | X_OK) != 0)
    Raise<KeyStoreException>(Msg::kStoreUnreadable, directory.string(), std::strerror(errno));
}

// The *.crt files of the trusted directory in name order; none when the
// directory does not exist.
std::vector<fs::path> TrustedFiles(const fs::path& directory) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(directory, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return files;
    Raise<KeyStoreException>(Msg::kStoreUnreadable, directory.string(), error.message());
  }
  // On failure increment(error) turns the iterator into the end iterator, so the loop stops, and
  // only the check after it tells a failed listing from a finished one.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".crt") files.push_back(it->path());
  }
  if (error) Raise<KeyStoreException>(Msg::kStoreUnreadable, directory.string(), error.message());
  // Directory order is arbitrary; sorting makes the scan pick the same file each time when two
  // hold the same CN.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

KeyStore::KeyStore() : KeyStore(DefaultDirectory()) {}

KeyStore::KeyStore(const std::filesystem::path& directory) : directory_(directory) {
  CheckReadableDirectory(directory_);
}

std::filesystem::path KeyStore::DefaultDirectory() {
  return std::filesystem::path(QxMubRuntime::Dir_t::DataRoot().Str()) / "ks";
}

std::filesystem::path KeyStore::KeyEntryFile(const QxMubStr::String_t& alias, const char* suffix) const {
  if (!IsPlainName(alias.Str())) return {};
  return directory_ / (alias.Str() + suffix);
}

bool KeyStore::FindTrusted(const QxMubStr::String_t& name, X509Certificate* out) const {
  // A certificate without a CN reports an empty one, so an empty name would match it if it got
  // past here.
  if (name.IsEmpty()) return false;
  const fs::path trusted = TrustedDirectory();
  auto take = [&](const X509Certificate& cert) {
    if (cert.GetSubjectCN() != name) return false;
    if (out) *out = cert;
    return true;
  };
  // The file named after the CN is the common case and needs no scan; a
  // file whose name matches but whose CN does not is not that entry.
  fs::path named;
  if (IsPlainName(name.Str())) {
    named = trusted / (name.Str() + ".crt");
    if (std::optional<X509Certificate> cert = ReadCertificateFile(named); cert && take(*cert))
      return true;
  }
  for (const fs::path& file : TrustedFiles(trusted)) {
    // This file was already tried above and gave no match.
    if (file == named) continue;
    // One broken file must not hide the other trusted entries; skipping it
    // can only withhold trust, never grant it.
    try {
      if (std::optional<X509Certificate> cert = ReadCertificateFile(file); cert && take(*cert))
        return true;
    } catch (const KeyStoreException&) {
      continue;
    }
  }
  return false;
}

bool KeyStore::IsTrustedCertEntry(const QxMubStr::String_t& name) const {
  return FindTrusted(name, nullptr);
}

bool KeyStore::IsKeyEntry(const QxMubStr::String_t& alias) const {
  fs::path file = KeyEntryFile(alias, ".crt");
  std::error_code error;
  // The .crt file alone decides. The overload with an error code does not throw, so a failing
  // status query counts as no entry.
  return !file.empty() && fs::is_regular_file(file, error);
}

void KeyStore::GetCertificate(const QxMubStr::String_t& name, X509Certificate& out) const {
  // A trusted certificate wins over a key entry of the same name. The caller's out is written only
  // once a certificate has been found.
  if (FindTrusted(name, &out)) return;
  fs::path file = KeyEntryFile(name, ".crt");
  std::optional<X509Certificate> cert;
  if (!file.empty()) cert = ReadCertificateFile(file);
  if (!cert) Raise<EntryNotFoundException>(Msg::kEntryNotFound, name.Str(), directory_.string());
  out = *cert;
}

void KeyStore::GetPrivateKey(const QxMubStr::String_t& alias, Key& out) const {
  fs::path path = KeyEntryFile(alias, ".key");
  std::optional<EntryFile> file = path.empty() ? std::nullopt : EntryFile::Open(path);
  if (!file) Raise<EntryNotFoundException>(Msg::kEntryNotFound, alias.Str(), directory_.string());
  // The mode comes from the open descriptor, so it describes the very file read below. Any group
  // or other bit refuses it: 0640 leaves 0040 under the mask, while 0600 leaves 0.
  if ((file->Info().st_mode & (S_IRWXG | S_IRWXO)) != 0)
    Raise<KeyStoreException>(Msg::kKeyFileMode, path.string());
  Ossl::PkeyPtr key = Ossl::PrivateKeyFromPem(file->ReadAll());
  // The PEM text may hold key material: only the OpenSSL reason is passed on.
  if (!key) Raise<KeyStoreException>(Msg::kNoPrivateKey, path.string(), Ossl::TakeErrors());
  // Key takes over the reference that release gives up, so exactly one owner frees it.
  out = Key(key.release(), Key::Kind::Private);
}

std::filesystem::path KeyStore::ExistingKeyEntryFile(const QxMubStr::String_t& alias,
                                                     const char* suffix) const {
  fs::path file = KeyEntryFile(alias, suffix);
  std::error_code error;
  if (file.empty() || !fs::is_regular_file(file, error))
    Raise<EntryNotFoundException>(Msg::kEntryNotFound, alias.Str(), directory_.string());
  return file;
}

std::filesystem::path KeyStore::GetCertificatePath(const QxMubStr::String_t& alias) const {
  return ExistingKeyEntryFile(alias, ".crt");
}

std::filesystem::path KeyStore::GetPrivateKeyPath(const QxMubStr::String_t& alias) const {
  return ExistingKeyEntryFile(alias, ".key");
}

std::vector<X509Certificate> KeyStore::GetTrustedCertificates() const {
  std::vector<X509Certificate> certs;
  for (const fs::path& file : TrustedFiles(TrustedDirectory())) {
    // A file that vanished since the listing is skipped, but an unreadable one ends the call with
    // an exception instead of giving a shorter list.
    if (std::optional<X509Certificate> cert = ReadCertificateFile(file)) certs.push_back(*cert);
  }
  return certs;
}

X509StorePtr KeyStore::NewTrustStore() const {
  std::vector<X509Certificate> certs = GetTrustedCertificates();
  X509StorePtr store(X509_STORE_new());
  if (!store) Raise<KeyStoreException>(Msg::kTrustStore, Ossl::TakeErrors());
  for (const X509Certificate& cert : certs) {
    // X509_STORE_add_cert takes its own reference.
    if (X509_STORE_add_cert(store.get(), cert.Native()) != 1) {
      // The exception frees the store, so no partly filled one reaches the caller.
      Raise<KeyStoreException>(Msg::kTrustStore, Ossl::TakeErrors());
    }
  }
  return store;
}

}  // namespace QxSecCore
