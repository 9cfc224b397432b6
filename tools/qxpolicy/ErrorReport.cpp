#include "ErrorReport.h"

#include "CertificateProbe.h"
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

#include <optional>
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

// The communication library's message for a call whose connection failed.
constexpr unsigned kTlkConnectFailed = 1;

void WriteMessages(std::ostream& err, const QxMubMsg::Exception_t& e) {
    for (const auto& message : e.GetMessageList()) WriteMessage(err, message, 0);
    if (e.GetMessageList().IsEmpty()) err << "qxpolicy: " << QxMubStr::EscapeControl(std::string(e.what())) << "\n";
}

// The texts of a message and its details.
void CollectTexts(const QxMubMsg::Message_t& message, std::string& texts) {
    texts += message.GetText().Str();
    texts += "\n";
    for (const auto& detail : message.GetDetails()) CollectTexts(detail, texts);
}

// Whether the node refused the identity this system presented as one no
// remote caller may use (its fault names it with the transport's text).
bool ReservedIdentityRefused(const QxMubNet::ConnectException_t& e) {
    std::string texts;
    for (const auto& message : e.GetMessageList()) CollectTexts(message, texts);
    return texts.find("may not present the identity") != std::string::npos;
}

// Whether a broken call was the node refusing this system's certificate,
// and with which alert. The communication library may have left the alert
// in this thread's OpenSSL error queue (the call ran on this thread), or
// named it in its message; where it could tell nothing, because the
// connection just broke, the node is asked again (CertificateProbe.h).
std::optional<std::string> Refusal(const QxMubNet::ConnectException_t& e, const std::optional<std::string>& host) {
    std::optional<std::string> alert;
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error())
        if (auto reason = CertificateRefusalReason(code)) alert = reason;
    if (alert) return alert;

    std::string texts;
    for (const auto& message : e.GetMessageList()) CollectTexts(message, texts);
    if (auto named = CertificateRefusalNamedIn(texts)) return named;

    const auto& list = e.GetMessageList();
    const bool brokenConnection = !list.IsEmpty() && list[0].GetCatalogName() == QxMubStr::String_t("tlk") &&
                                  list[0].GetNumber() == kTlkConnectFailed;
    if (brokenConnection && host) return CertificateRefusal(*host);
    return std::nullopt;
}

}  // namespace

void ForgetTlsFailures() { ERR_clear_error(); }

int ReportCurrentException(std::ostream& err, const std::optional<std::string>& host) {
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
        if (ReservedIdentityRefused(e)) return kExitRefused;
        if (const auto alert = Refusal(e, host)) {
            err << "qxpolicy: the node refused this system's certificate (" << *alert << ")\n";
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
