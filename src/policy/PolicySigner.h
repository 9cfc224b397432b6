#pragma once
// Signs a policy: one signature for each data file listed in a header file,
// made with a private key of the node's key store, stored with the matching
// certificate in the header, which is then rewritten. The data files are
// those beside the header file, wherever it lies. What this writes is what
// the data checks (PolicyDataAccess) verify.
//
// The header file is replaced, never written in place: the new header goes
// to a temporary file in the header's own directory, which is renamed over
// the old one once it is complete, so an interruption leaves the old header
// or the new one. Nothing is kept between calls and no lock is taken; the
// caller must not sign a header file that is being read or written.

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>

namespace QxConf {

class PolicySigner {
public:
    // With the key store entry named by "CORE_ID" of "sec.core".
    static void SignData(const QxMubIo::File_t& headerFile);
    // With the key store entry of the alias (its bytes are the alias text).
    static void SignData(const QxMubIo::File_t& headerFile, const QxMubArray::CharArray_t& alias);
};

}  // namespace QxConf
