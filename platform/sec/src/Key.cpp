/*
 * Takes over an OpenSSL key, frees it when done with and names its algorithm.
 */
#include "QxSecCore/Key.h"

#include <openssl/evp.h>

namespace QxSecCore {

// A null key gets Kind::Null, whatever kind the caller passed.
Key::Key(EVP_PKEY* key, Kind kind)
    : key_(key, [](EVP_PKEY* p) { EVP_PKEY_free(p); }), kind_(key ? kind : Kind::Null) {}

std::string Key::GetAlgorithm() const {
  if (!key_) return {};
  switch (EVP_PKEY_get_base_id(key_.get())) {
    case EVP_PKEY_RSA: return "RSA";
    case EVP_PKEY_EC: return "EC";
    default: {
      const char* name = EVP_PKEY_get0_type_name(key_.get());
      return name ? name : "unknown";
    }
  }
}

}  // namespace QxSecCore
