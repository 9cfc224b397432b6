/*
 * Turns PEM text and X.509 names into owned OpenSSL objects or plain strings. The PEM readers
 * report failure as null and leave any OpenSSL reasons in the calling thread's queue. Callers
 * fetch them with TakeErrors, which empties the queue as well.
 */
#include "OpenSsl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>

namespace QxSecCore::Ossl {

std::string TakeErrors() {
  std::string text;
  char buffer[256];
  while (unsigned long code = ERR_get_error()) {
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text.empty() ? std::string("no further detail") : text;
}

BioPtr ReadOnlyBio(const void* data, std::size_t size) {
  // BIO_new_mem_buf takes an int, and a negative one would make it measure the data as a C string.
  if (size > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return BioPtr(BIO_new_mem_buf(data, static_cast<int>(size)));
}

X509Ptr CertificateFromPem(const std::string& pem) {
  BioPtr bio = ReadOnlyBio(pem.data(), pem.size());
  if (!bio) return nullptr;
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

namespace {
// Answering "no password" keeps OpenSSL from prompting on a terminal.
int NoPassword(char*, int, int, void*) { return 0; }
}  // namespace

PkeyPtr PrivateKeyFromPem(const std::string& pem) {
  BioPtr bio = ReadOnlyBio(pem.data(), pem.size());
  if (!bio) return nullptr;
  return PkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr));
}

std::string CommonName(const X509_NAME* name) {
  if (name == nullptr) return {};
  // -1 starts the search before the first entry; passing 0 would skip that entry.
  int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
  unsigned char* utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) {
    // The returned text is dropped; the call is here to empty the queue.
    TakeErrors();
    return {};
  }
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace QxSecCore::Ossl
