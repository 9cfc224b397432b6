#include "ErrorReport.h"

#include "CommandLine.h"
#include "ExitCode.h"

#include <QxConf/ConfException.h>

#include <QxSecAuth/NotAuthorizedException.h>

#include <QxMub/ConnectException_t.h>
#include <QxMub/Exception_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/Message_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/TextEscape.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sstream>
#include <string>

namespace QxPolicyTool {

namespace {

// A text of the node's stays on the lines it had, each made safe to show.
void WriteLines(std::ostream& err, const std::string& indent, const std::string& head, const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line) || first) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        err << "qxpolicy: " << indent << (first ? head : std::string()) << QxMubStr::EscapeControl(line) << "\n";
        first = false;
        line.clear();
    }
}

void WriteMessage(std::ostream& err, const QxMubMsg::Message_t& message, int depth) {
    const std::string indent(2 * static_cast<std::size_t>(depth), ' ');
    if (!message.IsList()) {
        const std::string prefix = message.GetPrefix().Str();
        WriteLines(err, indent, prefix.empty() ? std::string() : prefix + ": ", message.GetText().Str());
    }
    const int next = message.IsList() ? depth : depth + 1;
    for (const auto& detail : message.GetDetails()) WriteMessage(err, detail, next);
}

void WriteMessages(std::ostream& err, const QxMubMsg::Exception_t& e) {
    for (const auto& message : e.GetMessageList()) WriteMessage(err, message, 0);
    if (e.GetMessageList().IsEmpty()) err << "qxpolicy: " << QxMubStr::EscapeControl(std::string(e.what())) << "\n";
}

// The alert by which a TLS peer refuses the certificate this side showed:
// the node did not trust it, found it expired or revoked, or wanted one.
bool IsCertificateRefusal(int reason) {
    switch (reason) {
        case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
        case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
        case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
        case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
        case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
        case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
        case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
        case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
            return true;
        default:
            return false;
    }
}

// The communication library reports a connection the node closed on us
// without saying why; the TLS alert that closed it is still in this
// thread's OpenSSL error queue (the call ran on this thread).
bool NodeRefusedOurCertificate(std::string& alert) {
    bool refused = false;
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        if (ERR_GET_LIB(code) == ERR_LIB_SSL && IsCertificateRefusal(ERR_GET_REASON(code))) {
            refused = true;
            const char* text = ERR_reason_error_string(code);
            alert = text ? text : "certificate refused";
        }
    }
    return refused;
}

}  // namespace

void ForgetTlsFailures() { ERR_clear_error(); }

int ReportCurrentException(std::ostream& err) {
    try {
        throw;
    } catch (const UsageError& e) {
        err << "qxpolicy: " << e.what() << "\n";
        return kExitUsage;
    } catch (const QxSecAuth::NotAuthorizedException& e) {
        WriteMessages(err, e);
        return kExitRefused;
    } catch (const QxConf::NoPoliciesInstalledError& e) {
        WriteMessages(err, e);
        return kExitNotFound;
    } catch (const QxConf::PolicyNotFoundError& e) {
        WriteMessages(err, e);
        return kExitNotFound;
    } catch (const QxConf::NoPolicyOperation& e) {
        WriteMessages(err, e);
        return kExitNothingToDo;
    } catch (const QxMubNet::ConnectException_t& e) {
        WriteMessages(err, e);
        std::string alert;
        if (NodeRefusedOurCertificate(alert)) {
            err << "qxpolicy: the node refused this system's certificate (" << alert << ")\n";
            return kExitRefused;
        }
        return kExitFailed;
    } catch (const QxMubMsg::IllegalArgumentError_t& e) {
        WriteMessages(err, e);
        return kExitUsage;
    } catch (const QxMubMsg::Exception_t& e) {
        WriteMessages(err, e);
        return kExitFailed;
    } catch (const std::exception& e) {
        err << "qxpolicy: " << QxMubStr::EscapeControl(std::string(e.what())) << "\n";
        return kExitFailed;
    } catch (...) {
        err << "qxpolicy: an unknown failure\n";
        return kExitFailed;
    }
}

}  // namespace QxPolicyTool
