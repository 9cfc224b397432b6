#include "QxSecCore/SecCoreException.h"

#include "SecMessages.h"

namespace QxSecCore {

const QxMubMsg::MessageCatalog_t& SecCatalog() {
  static const QxMubMsg::MessageCatalog_t catalog("sec");
  return catalog;
}

// Out of line so that each class's type information lives in this library.
SecCoreException::~SecCoreException() = default;
KeyStoreException::~KeyStoreException() = default;
EntryNotFoundException::~EntryNotFoundException() = default;
CertificateException::~CertificateException() = default;
InvalidKeyException::~InvalidKeyException() = default;
SignatureException::~SignatureException() = default;

}  // namespace QxSecCore
