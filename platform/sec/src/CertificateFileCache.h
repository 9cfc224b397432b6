// Certificates of key store files, parsed once per content of the file.
// Parsing a certificate costs far more than reading its few bytes, and the
// data checks look up the same issuer on every call. The file is read on
// every lookup and its bytes compared with those last parsed, so an edit
// shows at once, however quickly it follows. Private keys are never cached.
// Private to qxsec.
#pragma once

#include "QxSecCore/X509Certificate.h"

#include <filesystem>
#include <optional>

namespace QxSecCore {

// The first PEM certificate of the file; nothing when the file does not
// exist; KeyStoreException when it cannot be read or holds none.
// Safe to call from several threads at once.
std::optional<X509Certificate> ReadCertificateFile(const std::filesystem::path& path);

}  // namespace QxSecCore
