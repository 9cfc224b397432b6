#pragma once
// Tells whether a node refuses this system's certificate.
//
// Over TLS 1.3 a node judges the client's certificate only after the
// client has finished its handshake, so a refused client learns of it as a
// connection that breaks while it sends or reads its request - which a
// node that merely went away looks like too. When a call over HTTPS breaks
// so, the tool asks again with one TLS 1.2 handshake, in which the node's
// verdict on the certificate is part of the handshake itself, using the key
// store entry the calls use ("CORE_ID" of "sec.core"). Nothing is sent
// over it. The node's own certificate is not checked here: the probe only
// learns the node's answer, it trusts nothing it hears.

#include <optional>
#include <string>

namespace QxPolicyTool {

// The TLS alert with which the node at host ("name", "name:port" or
// "[v6]:port"; without a port, "REMOTE_PORT" of "tlk.http.ext.conf")
// refuses the certificate; nothing when it accepts it, or when the
// handshake fails for another reason or cannot be made.
std::optional<std::string> CertificateRefusal(const std::string& host);

// The alert's reason text when an OpenSSL error code is a peer's alert
// that refuses the certificate this side showed.
std::optional<std::string> CertificateRefusalReason(unsigned long errorCode);
// The reason text of such an alert when a text (a message of the
// communication library) names one.
std::optional<std::string> CertificateRefusalNamedIn(const std::string& text);

}  // namespace QxPolicyTool
