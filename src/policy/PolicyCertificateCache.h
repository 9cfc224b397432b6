#pragma once
// Every GetData checks the policy's certificate again, and the certificates
// of a node's policies are few and rarely change. Decoding a certificate
// and verifying it with its issuer's key cost more than checking a data
// file of tens of kilobytes, so both results are kept, process-wide, by the
// certificate's Base64 text as the header holds it:
//   - the DER bytes and the certificate decoded from that text
//     (certificates are never changed after decoding, so one object serves
//     every caller);
//   - that an issuer certificate verified it: asked again with the very
//     same issuer certificate (compared by content), the answer is the
//     same. Only successful verifications are kept; a failed one is tried
//     again every time.
// Nothing that failed is kept. Bounded; safe to use from many threads.

#include <QxMub/CharArray_t.h>
#include <QxSecCore/X509Certificate.h>

namespace QxConf {

class PolicyCertificateCache {
public:
    // The DER bytes and the certificate of a text kept before.
    static bool Find(const QxMubArray::CharArray_t& text, QxMubArray::CharArray_t& der,
                     QxSecCore::X509Certificate& certificate);
    // Keeps what the text decoded to.
    static void Keep(const QxMubArray::CharArray_t& text, const QxMubArray::CharArray_t& der,
                     const QxSecCore::X509Certificate& certificate);

    // True when issuer's public key verifies certificate, the one of the
    // text (what X509Certificate::Verify answers, its exceptions included).
    static bool VerifiedBy(const QxMubArray::CharArray_t& text, const QxSecCore::X509Certificate& certificate,
                           const QxSecCore::X509Certificate& issuer);
};

}  // namespace QxConf
