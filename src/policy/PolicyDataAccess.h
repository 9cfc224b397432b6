#pragma once
// Hands out the content of a policy's data file only after the policy's
// signature has been checked against the node's key store:
//   - the header must come from a policy cache;
//   - the header's certificate must be valid now, its subject must hold the
//     right to sign policies for the node, and its issuer must be a trusted
//     authority of the key store that signed it;
//   - the signature the header lists for the data file must verify over
//     the file's bytes.
// The data file is the one installed for the policy (policy directory,
// type name, data file name), whatever file the header was read from; both
// names come from the header file and must be plain names.
//
// A failed security check still puts the bytes into the output before it
// raises QxSecCore::SecCoreException (catalog 33, or 32 when the key store
// cannot be read): the settings component relies on that. Every other
// failure leaves the output as it was.

#include <QxMub/CharArray_t.h>
#include <QxMub/String_t.h>

namespace QxConf {

class PolicyHeaderImpl;

class PolicyDataAccess {
public:
    static void GetData(const PolicyHeaderImpl& header, int index, QxMubArray::CharArray_t& out);

    // Raises PolicyHeaderException unless name is a data file name that may
    // form a path (PlainName::IsDataFileName); where names the header.
    static void CheckDataFileName(const QxMubStr::String_t& name, const QxMubStr::String_t& where);
};

}  // namespace QxConf
