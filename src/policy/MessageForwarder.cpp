/*
 * Sends policy and configuration requests to a node as SOAP calls and turns the answer into a
 * result or an exception. The Send methods share one path: check the request kind, build the
 * address, wrap the arguments, call Invoke, trace the answer, and hand a return value other than
 * success to RaiseForReturnValue. That method picks the exception by the name of the called
 * method. The messenger and configuration set by the constructor serve all calls. Arguments and
 * receivers are local objects that Invoke reaches through pointers, so they must live until it
 * returns.
 */
#include <QxConf/MessageForwarder.h>

#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/OptionsSoapArg.h>
#include <QxConf/PolicyContainerSoapArg.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/SelectionSoapArg.h>
#include <QxConf/Trace.h>
#include <QxConf/TransferException.h>
#include <QxConfPar/ConfigGroupSoapArg.h>

#include "ConfNamespaces.h"
#include "TargetHost.h"

#include <QxCtrl/ControlException.h>
#include <QxSecAuth/NotAuthorizedException.h>

#include <QxTlk/RpcCall.h>
#include <QxTlk/RpcClient.h>
#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/NumToStr.h>

#include <cctype>
#include <span>
#include <string>
#include <vector>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

// The format of the return-value messages in traces: prefix and details,
// one per line.
constexpr unsigned kAnswerFormat = 37;

String_t Quoted(const String_t& text) { return "'" + text + "'"; }

bool IsHostNameChar(char c) {
    // Explicit ASCII ranges do not depend on the locale, so letters outside ASCII are refused
    // everywhere.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an
// optional ":port": nothing that could add a path, a query, a user or a
// second host to the address built around it.
bool IsHostText(const std::string& host) {
    // Ends up just past the host part, where only the end of the text or a port may follow. For
    // "node1:8080" it becomes 5, the index of the colon.
    std::size_t end = 0;
    if (!host.empty() && host[0] == '[') {
        end = host.find(']');
        // A missing closing bracket, or one directly after the opening bracket as in "[]", leaves
        // no address to check.
        if (end == std::string::npos || end == 1) return false;
        for (std::size_t i = 1; i < end; ++i) {
            const char c = host[i];
            // The dot admits the IPv4 tail that an IPv6 address may have. The cast is needed
            // because isxdigit is not defined for negative char values.
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        // Steps over the bracket: in "[::1]:80" it sits at 4, so the port's colon is looked for at
        // 5.
        ++end;
    } else {
        while (end < host.size() && IsHostNameChar(host[end])) ++end;
        // Empty text ends here, and so does text without a host part, such as ":80" or "/x".
        if (end == 0) return false;
    }
    if (end == host.size()) return true;
    // After the host only a colon with something behind it may follow, so "node1/x" and "node1:"
    // are both refused.
    if (host[end] != ':' || end + 1 == host.size()) return false;
    // Digits are required up to the very end, so "node1:80/x" fails at the slash.
    for (std::size_t i = end + 1; i < host.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(host[i]))) return false;
    return true;
}

// The message of a return value: traced, given the node's text as details,
// thrown as E.
template <typename E>
[[noreturn]] void RaiseAnswer(QxMubMsg::Message_t message, unsigned level, const String_t& returnText) {
    // A null text from the answer becomes an empty detail, so the message has its details part
    // either way.
    message.AddDetails(QxMubMsg::CreateMessage_t(returnText.IsNull() ? String_t("") : returnText));
    // Traced before the throw, so the answer appears in the trace even when a caller catches the
    // exception and goes on.
    TraceMessage(GetMessageTrace(), level, message, kAnswerFormat);
    throw E(message);
}

[[noreturn]] void RaiseInstallAnswer(std::int32_t installMethod, std::int32_t value, const String_t& text,
                                     const String_t& host, const String_t& fileName) {
    // Decides the wording. For a single policy the messages name the file; otherwise 607 to 609
    // are used, of which only 609 takes an argument, the host. RaiseAnswer does not return, so the
    // cases below need no break.
    const bool onePolicy = installMethod == RP::kInstallPolicy;
    switch (value) {
        case RP::kReturnOwnerError:
            RaiseAnswer<PolicyOwnerError>(onePolicy ? ErrorMsg(131) << fileName : ErrorMsg(607), 18, text);
        case RP::kReturnVersionError:
            RaiseAnswer<PolicyVersionError>(onePolicy ? ErrorMsg(132) << fileName : ErrorMsg(608), 2, text);
        // This case and the next concern the node rather than a file, so they name the host
        // whatever the install method is.
        case RP::kReturnNotAuthorized:
            RaiseAnswer<QxSecAuth::NotAuthorizedException>(ErrorMsg(133) << host, 4, text);
        case RP::kReturnControlError:
            RaiseAnswer<QxCtrl::ControlException>(ErrorMsg(134) << host, 2, text);
        // Also catches values that have no case here, so an unfamiliar code from a node ends as a
        // remote exception and is not mistaken for success.
        default:
            RaiseAnswer<PolicyRemoteException>(onePolicy ? ErrorMsg(135) << fileName : ErrorMsg(609) << host, 4,
                                               text);
    }
}

[[noreturn]] void RaiseSelectionAnswer(std::int32_t value, const String_t& text, const String_t& host) {
    // The first three outcomes carry warning messages but are thrown like the errors, so a caller
    // that accepts "nothing to do" has to catch them.
    switch (value) {
        case RP::kReturnNoPoliciesInstalled:
            RaiseAnswer<NoPoliciesInstalledError>(WarnMsg(137) << host, 2, text);
        case RP::kReturnPolicyNotFound:
            RaiseAnswer<PolicyNotFoundError>(WarnMsg(138) << host, 2, text);
        case RP::kReturnNoOperation:
            // 139 has no placeholder; the host is its argument all the same.
            RaiseAnswer<NoPolicyOperation>(WarnMsg(139) << host, 2, text);
        case RP::kReturnNotAuthorized:
            RaiseAnswer<QxSecAuth::NotAuthorizedException>(ErrorMsg(140) << host, 4, text);
        case RP::kReturnControlError:
            RaiseAnswer<QxCtrl::ControlException>(ErrorMsg(134) << host, 2, text);
        default:
            RaiseAnswer<PolicyRemoteException>(ErrorMsg(141) << host, 4, text);
    }
}

[[noreturn]] void RaiseListAnswer(std::int32_t value, const String_t& text, const String_t& host) {
    // Has no case for a control error or for no operation; those values take the default and
    // become a PolicyRemoteException, unlike in RaiseSelectionAnswer.
    switch (value) {
        case RP::kReturnNoPoliciesInstalled:
            RaiseAnswer<NoPoliciesInstalledError>(
                QxMubMsg::CreateError_t(String_t("No policies are installed on host '%1'.")) << host, 2, text);
        case RP::kReturnPolicyNotFound:
            RaiseAnswer<PolicyNotFoundError>(
                QxMubMsg::CreateError_t(String_t("No policies found for host '%1'.")) << host, 2, text);
        case RP::kReturnNotAuthorized:
            RaiseAnswer<QxSecAuth::NotAuthorizedException>(ErrorMsg(143) << host, 4, text);
        default:
            RaiseAnswer<PolicyRemoteException>(ErrorMsg(141) << host, 4, text);
    }
}

[[noreturn]] void RaiseConfigAnswer(std::int32_t value, const String_t& text, const String_t& host) {
    // Only a refused authorization is told apart for configuration requests; any other value
    // becomes a SettingsRemoteException naming the host.
    if (value == RP::kReturnNotAuthorized)
        RaiseAnswer<QxSecAuth::NotAuthorizedException>(ErrorMsg(145) << host, 2, text);
    RaiseAnswer<SettingsRemoteException>(ErrorMsg(146) << host, 4, text);
}

// A request kind other than the operation's own: nothing is sent.
void CheckRequestKind(std::int32_t kind, RP::RequestKind expected, unsigned number) {
    // Runs before an address or argument is built. The number selects the message of the calling
    // operation: 130 for install, 136 for selection, 142 for list and 144 for configuration.
    if (kind != expected) Raise<QxMubMsg::IllegalStateError_t>(GetMessageTrace(), ErrorMsg(number), 20);
}

String_t Trimmed(const String_t& host) {
    // Trim changes the string in place, so it works on a copy. A null host becomes empty, which
    // GetTargetUri then refuses.
    String_t trimmed = host.IsNull() ? String_t("") : host;
    trimmed.Trim();
    return trimmed;
}

// The return value and text of an answer, and the receivers for them.
struct AnswerReceivers {
    // The receivers are given the addresses of value and text in this same object. It must
    // therefore not be copied or moved: the receivers of a copy would still point into the
    // original.
    AnswerReceivers(const char* valueName, const char* textName)
        : valueArg(valueName, &value), textArg(textName, &text) {}

    // Declared before the receivers, and so initialized before them: the defaults 0 and "" are in
    // place when the receivers are built on these two members.
    std::int32_t value = 0;
    String_t text = String_t("");
    QxTlkSoap::SOAPArgInt valueArg;
    QxTlkSoap::SOAPArgUnicodeString textArg;
};

void TraceReceived(const AnswerReceivers& answer) {
    Trace(GetMessageTrace(), 25, [&] {
        return "Received return value: '" + QxMubStr::NumToStr(answer.value) + "' and string: " +
               Quoted(answer.text) + ".";
    });
}

// One call of method with the request arguments; the answer fills the
// receivers (the return value and text first, then the further ones).
void Invoke(const QxTlkMsg::Messenger& messenger, const QxMubConfig::Configuration_t& configuration,
                   const QxMubNet::URI_t& target, const String_t& targetId, const String_t& method,
                   std::vector<QxTlkSoap::SOAPElement*> args, AnswerReceivers& answer,
                   std::vector<QxTlkSoap::SOAPElement*> further = {}) {
    QxTlkRpc::RpcCall::Options options;
    // A null target id is sent as an empty one, so callers may leave it out.
    options.SetTargetID(targetId.IsNull() ? String_t("") : targetId);
    const QxTlkRpc::RpcClient client(configuration, messenger);
    QxTlkRpc::RpcCall call = client.CreateCall(target, options);
    call.SetMethod(method);
    // The call gets a pointer into the vector. args is a parameter of this function, so its
    // storage lasts until after the call has been made.
    call.SetArgs(static_cast<int>(args.size()), args.data());
    std::vector<QxTlkSoap::SOAPElement*> receivers{&answer.valueArg, &answer.textArg};
    // Further receivers go behind the two fixed ones, so an operation that expects a container or
    // a group gets it as the third.
    receivers.insert(receivers.end(), further.begin(), further.end());
    // The results arrive through the receivers; the response object itself is not read.
    const QxTlkRpc::RpcResponse response =
        call.Invoke(static_cast<int>(receivers.size()), receivers.data(), RP::kEncoding);
    (void)response;
}

}  // namespace

MessageForwarder::MessageForwarder() {
    Trace(GetMessageTrace(), 17, [] { return "Creating message forwarder object."; });
    QxTlkMsg::Messenger::Options options;
    // This object only sends requests and takes the answers of its own calls, so the messenger is
    // neither registered nor set up to receive.
    options.RegisterWithCb(false).SendOnly(true);
    // Opened before the next line, which builds the messenger from it.
    m_configuration = ConfNamespaces::TlkHttpExtConf().Open();
    m_messenger = QxTlkMsg::Messenger(m_configuration, options);
}

// Uses the given messenger with the options it already has. The configuration is still opened
// here, because Invoke needs it to create the client.
MessageForwarder::MessageForwarder(const QxTlkMsg::Messenger& messenger) : m_messenger(messenger) {
    Trace(GetMessageTrace(), 17, [] { return "Creating message forwarder object with existing messenger."; });
    m_configuration = ConfNamespaces::TlkHttpExtConf().Open();
}

MessageForwarder::~MessageForwarder() {
    Trace(GetMessageTrace(), 17, [] { return "Deleting message forwarder object."; });
}

QxTlkMsg::Messenger MessageForwarder::GetTlkMessenger() const { return m_messenger; }

QxMubNet::URI_t MessageForwarder::GetTargetUri(const String_t& host, const String_t& path) const {
    const String_t trimmed = Trimmed(host);
    // The host is checked before it becomes part of an address. A null or blank one is empty after
    // trimming and raises the same error as a malformed one.
    if (trimmed.IsEmpty() || !IsHostText(trimmed.Str()))
        Raise<QxMubMsg::IllegalArgumentError_t>(GetMessageTrace(), ErrorMsg(129));

    String_t scheme;
    // Plain http is chosen only when both parts hold: the node is local and the installed key is
    // false. For another node the && stops early, so the certificate configuration is not opened
    // and https is used.
    if (TargetHost::IsLocalNode(trimmed) &&
        !ConfNamespaces::SecCmCertificates().Open().GetBool(ConfBase::Get_g_SecCmCertInstalledKey())) {
        Trace(GetMessageTrace(), 25, [] { return "Certificate is not installed on the localhost, using http"; });
        scheme = "http://";
    } else {
        Trace(GetMessageTrace(), 25, [] {
            return "Target node is not localhost or certificate is installed on the localhost, using SSL";
        });
        scheme = "https://";
    }
    // The parts are joined without separators: the scheme, a host such as node1:8080, the message
    // path and the RPC path. The paths must bring their own slashes.
    const String_t address = scheme + trimmed + path + ConfBase::GetrpcPath();
    Trace(GetMessageTrace(), 25, [&] { return "Target uri for request: " + Quoted(address); });
    return QxMubNet::URI_t(address);
}

// Returns normally only when the node answered success; any other return value ends in an
// exception chosen by RaiseInstallAnswer when the method is the install method.
void MessageForwarder::SendInstallRequest(const String_t& method, std::int32_t requestKind, const String_t& host,
                                          const String_t& fileName, const QxMubArray::CharArray_t& bytes,
                                          const InstallOptionsImpl& options, std::int32_t installMethod) const {
    CheckRequestKind(requestKind, RP::kInstallRequest, 130);
    // Kept for the error messages; GetTargetUri trims the host again for itself.
    const String_t trimmedHost = Trimmed(host);
    const QxMubNet::URI_t target = GetTargetUri(host, ConfBase::GetconfMsgPath());

    QxTlkSoap::SOAPArgUnicodeString fileArg(RP::kPolicyInstallFilename, fileName.IsNull() ? String_t("") : fileName);
    // The caller's bytes go into the envelope as they are, not copied first.
    QxTlkSoap::SOAPArgByteArray bytesArg(RP::kPolicyByteArrayName,
                                         std::span<const std::uint8_t>(bytes.Data(), bytes.Size()));
    InstallOptionsSoapArg optionsArg(RP::kPolicyInstallOptions);
    optionsArg.SetInstallOptions(options);
    QxTlkSoap::SOAPArgInt methodArg(RP::kPolicyInstallMethod, installMethod);
    // The name is traced for a single policy only, the same case in which the error messages use
    // it.
    if (installMethod == RP::kInstallPolicy)
        Trace(GetMessageTrace(), 25, [&] { return "filename: " + Quoted(fileName); });

    AnswerReceivers answer(RP::kPolicyInstallRetValue, RP::kPolicyInstallRetString);
    // bytesArg is a view of the caller's array, so the array must stay unchanged until this call
    // is over. The target id comes from the install options, not from a parameter of its own.
    Invoke(m_messenger, m_configuration, target, options.GetTargetID(), method,
           {&fileArg, &bytesArg, &optionsArg, &methodArg}, answer);
    Trace(GetMessageTrace(), 25, [&] {
        return "Return string: " + Quoted(answer.text) + " with value: '" + QxMubStr::NumToStr(answer.value) + "'";
    });
    TraceReceived(answer);
    if (answer.value != RP::kReturnSuccess)
        RaiseForReturnValue(method, installMethod, answer.value, answer.text, trimmedHost, fileName);
}

// One method serves several operations: mode travels as the first argument and tells the node
// which one is meant, while the selection names the policies.
void MessageForwarder::SendSelectionRequest(const String_t& method, std::int32_t requestKind, std::int32_t mode,
                                            const String_t& host, const String_t& string1,
                                            const SelectionImpl& selection,
                                            const PolicyForwarder::OptionsImpl& options) const {
    CheckRequestKind(requestKind, RP::kSelectionRequest, 136);
    const String_t trimmedHost = Trimmed(host);
    const QxMubNet::URI_t target = GetTargetUri(host, ConfBase::GetconfMsgPath());

    QxTlkSoap::SOAPArgInt modeArg(RP::kPolicyOperationMode, mode);
    QxTlkSoap::SOAPArgUnicodeString string1Arg(RP::kPolicyString1, string1.IsNull() ? String_t("") : string1);
    SelectionSoapArg selectionArg(RP::kPolicySelection);
    // The trimmed host goes along with the selection, the same text that the error messages use.
    selectionArg.SetSelection(selection, trimmedHost);
    OptionsSoapArg optionsArg(RP::kPolicyOptions);
    optionsArg.SetOptions(options);
    // The type attributes have to be requested before Invoke, where the arguments are handed to
    // the call.
    modeArg.SetTypeAttribute();
    string1Arg.SetTypeAttribute();

    AnswerReceivers answer(RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString);
    Invoke(m_messenger, m_configuration, target, options.GetTargetID(), method,
           {&modeArg, &string1Arg, &selectionArg, &optionsArg}, answer);
    TraceReceived(answer);
    // Only the install branch of RaiseForReturnValue uses the install method and the file name, so
    // 0 and an empty string stand in for them.
    if (answer.value != RP::kReturnSuccess)
        RaiseForReturnValue(method, 0, answer.value, answer.text, trimmedHost, String_t(""));
}

// Returns the container the node sent for the selection. There are no options here, so the target
// id is a parameter of its own.
PolicyContainer MessageForwarder::SendListRequest(const String_t& method, std::int32_t requestKind,
                                                  const String_t& host, const String_t& targetId,
                                                  const SelectionImpl& selection) const {
    CheckRequestKind(requestKind, RP::kListRequest, 142);
    const String_t trimmedHost = Trimmed(host);
    const QxMubNet::URI_t target = GetTargetUri(host, ConfBase::GetconfMsgPath());

    SelectionSoapArg selectionArg(RP::kPolicySelection);
    selectionArg.SetSelection(selection, trimmedHost);

    AnswerReceivers answer(RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString);
    PolicyContainerSoapArg containerArg(RP::kPolicyContainer);
    // The container is the third receiver, behind the return value and the text.
    Invoke(m_messenger, m_configuration, target, targetId, method, {&selectionArg}, answer, {&containerArg});
    // Taken before the return value counts: an answer without the
    // container fails with 153 whatever it says.
    PolicyContainer result = containerArg.GetPolicyContainer();
    TraceReceived(answer);
    // On a failure the container already taken is dropped and the exception is the only result.
    if (answer.value != RP::kReturnSuccess)
        RaiseForReturnValue(method, 0, answer.value, answer.text, trimmedHost, String_t(""));
    return result;
}

// Sends a configuration group together with a mode and a package name, and returns the group found
// in the answer.
QxMubConfig::ConfigGroup_t MessageForwarder::SendConfigRequest(const String_t& method, std::int32_t requestKind,
                                                               std::int32_t mode, const String_t& host,
                                                               const String_t& targetId, const String_t& package,
                                                               const QxMubConfig::ConfigGroup_t& group) const {
    CheckRequestKind(requestKind, RP::kConfigRequest, 144);
    const String_t trimmedHost = Trimmed(host);
    const QxMubNet::URI_t target = GetTargetUri(host, ConfBase::GetconfMsgPath());

    QxTlkSoap::SOAPArgInt modeArg(RP::kPolicyOperationMode, mode);
    QxTlkSoap::SOAPArgUnicodeString packageArg(RP::kConfigPackageName, package.IsNull() ? String_t("") : package);
    QxConfPar::ConfigGroupSoapArg groupArg(RP::kConfigGroupName);
    groupArg.SetConfigGroup(group);
    modeArg.SetTypeAttribute();
    packageArg.SetTypeAttribute();
    groupArg.SetTypeAttribute();

    AnswerReceivers answer(RP::kConfigReturnValue, RP::kConfigReturnString);
    // Request and answer use the same element name but separate objects, so the answer does not
    // overwrite the group that was sent.
    QxConfPar::ConfigGroupSoapArg resultArg(RP::kConfigGroupName);
    Invoke(m_messenger, m_configuration, target, targetId, method, {&modeArg, &packageArg, &groupArg}, answer,
           {&resultArg});
    // Taken before the return value is looked at, as in the list request, so an exception from
    // GetConfigGroup would come ahead of the one for the return value.
    QxMubConfig::ConfigGroup_t result = resultArg.GetConfigGroup();
    TraceReceived(answer);
    if (answer.value != RP::kReturnSuccess)
        RaiseForReturnValue(method, 0, answer.value, answer.text, trimmedHost, String_t(""));
    return result;
}

// Does not return: each function it calls ends in a throw, so no branch needs an else. The method
// name is compared first because one value can mean different exceptions: kReturnNoOperation is a
// NoPolicyOperation for a selection but a PolicyRemoteException for a list.
void MessageForwarder::RaiseForReturnValue(const String_t& method, std::int32_t installMethod,
                                           std::int32_t returnValue, const String_t& returnText,
                                           const String_t& host, const String_t& fileName) {
    if (method == String_t(RP::kInstallMethod))
        RaiseInstallAnswer(installMethod, returnValue, returnText, host, fileName);
    if (method == String_t(RP::kListMethod)) RaiseListAnswer(returnValue, returnText, host);
    if (method == String_t(RP::kConfigOpMethod)) RaiseConfigAnswer(returnValue, returnText, host);
    // Whatever is not an install, list or configuration method is judged as a selection request,
    // including a method name not known here.
    RaiseSelectionAnswer(returnValue, returnText, host);
}

}  // namespace QxConf
