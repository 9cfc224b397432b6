#pragma once
// The private keys of the key entries that messengers present. Reading a
// private key costs more than the handshake it serves, and every
// messenger loads its identity again (a client makes one per package or
// forwarder). The key a key file gave is kept with the file's mode and the
// digest of its bytes, and serves while the file reads the same before and
// after it was loaded and still reads so; a file that changed in any way
// is loaded, and checked, again. The key's text itself is not kept.

#include <QxMub/String_t.h>
#include <QxSecCore/Key.h>
#include <QxSecCore/KeyStore.h>

namespace QxTlkMsg {

class PrivateKeyCache {
public:
    // The private key of the key entry alias, as KeyStore::GetPrivateKey
    // reads it (and raising what it raises).
    static QxSecCore::Key Load(const QxSecCore::KeyStore& store, const QxMubStr::String_t& alias);
};

}  // namespace QxTlkMsg
