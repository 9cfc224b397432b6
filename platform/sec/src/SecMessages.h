// The security library's own messages (catalog "sec") and the one way they
// are raised. Private to qxsec.
#pragma once

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/MessageCatalog_t.h>

#include <string>

namespace QxSecCore {

// One catalog serves the whole library; it is built on the first call, so no order of static
// initialization matters.
const QxMubMsg::MessageCatalog_t& SecCatalog();

namespace Msg {
// Callers pass one argument for each placeholder in text, in the order of the placeholder numbers.
struct Text {
  unsigned number;
  const char* text;
};
// Key store messages use 1 to 7, certificates 20 to 23, keys and signatures 40 to 49. No number is
// used twice.
inline constexpr Text kStoreUnreadable{1, "The key store '%1' cannot be read: %2."};
inline constexpr Text kEntryNotFound{2, "The key store entry '%1' does not exist in '%2'."};
inline constexpr Text kFileUnreadable{3, "The key store file '%1' cannot be read: %2."};
inline constexpr Text kNoCertificate{4, "The key store file '%1' holds no PEM certificate: %2."};
inline constexpr Text kNoPrivateKey{5, "The key store file '%1' holds no usable unencrypted PEM private key: %2."};
inline constexpr Text kKeyFileMode{6, "The private key file '%1' may be accessed by other users; its mode must be 0600."};
inline constexpr Text kTrustStore{7, "The trusted certificates could not be collected: %1."};
inline constexpr Text kCertificateBytes{20, "The bytes do not form one X.509 certificate: %1."};
inline constexpr Text kNullCertificate{21, "The certificate is not initialized."};
inline constexpr Text kCertificateKey{22, "The public key of the certificate cannot be read: %1."};
inline constexpr Text kCertificateEncode{23, "The certificate cannot be encoded: %1."};
inline constexpr Text kNullKey{40, "The key is not initialized."};
inline constexpr Text kNotPrivateKey{41, "A public key cannot sign."};
inline constexpr Text kKeyAlgorithm{42, "Keys of type '%1' cannot sign with SHA-256."};
inline constexpr Text kKeyInit{43, "The signature engine cannot be initialized with this key: %1."};
inline constexpr Text kUnknownAlgorithm{44, "Unknown signature algorithm %1."};
inline constexpr Text kNotInitialized{45, "The signature engine is not initialized."};
inline constexpr Text kNotInitializedSign{46, "The signature engine is not initialized for signing."};
inline constexpr Text kNotInitializedVerify{47, "The signature engine is not initialized for verification."};
inline constexpr Text kEngineFailed{48, "The signature engine failed: %1."};
// With offset 3 and count 9 on 8 bytes only 5 remain after the offset, so the text reads: Offset 3
// and count 9 lie outside the 8 bytes given.
inline constexpr Text kUpdateRange{49, "Offset %1 and count %2 lie outside the %3 bytes given."};
}  // namespace Msg

// The comma fold runs left to right, so the first argument goes in first, as %1.
template <class... Args>
QxMubMsg::Message_t SecError(Msg::Text text, const Args&... args) {
  QxMubMsg::CreateError_t message(SecCatalog(), text.number, text.text);
  ((message << args), ...);
  return message;
}

// The caller names the exception type, which must be constructible from a Message_t.
template <class Exception, class... Args>
[[noreturn]] void Raise(Msg::Text text, const Args&... args) {
  throw Exception(SecError(text, args...));
}

// For a bad argument from the caller, such as a range outside the bytes given, rather than a
// failing file or engine.
template <class... Args>
[[noreturn]] void RaiseIllegalArgument(Msg::Text text, const Args&... args) {
  Raise<QxMubMsg::IllegalArgumentError_t>(text, args...);
}

}  // namespace QxSecCore
