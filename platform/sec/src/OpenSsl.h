// Small RAII handles and error text for the OpenSSL objects the security
// layer owns. Private to qxsec.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace QxSecCore::Ossl {

struct BioFree { void operator()(BIO* p) const { BIO_free(p); } };
struct X509Free { void operator()(X509* p) const { X509_free(p); } };
struct PkeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct MdCtxFree { void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); } };
struct StoreFree { void operator()(X509_STORE* p) const { X509_STORE_free(p); } };

using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Drains the calling thread's OpenSSL error queue into one line, so that a
// failure leaves no stale entries behind for the next call to trip over.
std::string TakeErrors();

// A memory BIO reading the given bytes (not copied; they must outlive it).
BioPtr ReadOnlyBio(const void* data, std::size_t size);

// The first PEM certificate in text, or null when there is none.
X509Ptr CertificateFromPem(const std::string& pem);

// A private key from PEM text; encrypted keys are refused (no password is
// ever asked for or built in). Null when the text holds no usable key.
PkeyPtr PrivateKeyFromPem(const std::string& pem);

// UTF-8 text of the first common name of an X.509 name; empty when none.
std::string CommonName(const X509_NAME* name);

}  // namespace QxSecCore::Ossl
