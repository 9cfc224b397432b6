#pragma once
// How qxpolicy reports a failure: one line per message on the error
// stream ("qxpolicy: " + the message's prefix and text; details indented
// below the message they explain), and the exit code the failure stands
// for (ExitCode.h).

#include <exception>
#include <optional>
#include <ostream>
#include <string>

namespace QxPolicyTool {

// Writes the lines of the failure in flight and answers its exit code.
// Call it from a catch clause only. host is the node the failed call went
// to, if any: a connection that broke may be a refusal of this system's
// certificate, which is then found out (CertificateProbe.h).
int ReportCurrentException(std::ostream& err, const std::optional<std::string>& host = std::nullopt);

// Forgets TLS failures of earlier calls on this thread, so that a refusal
// is told from what happened before (see ReportCurrentException).
void ForgetTlsFailures();

}  // namespace QxPolicyTool
