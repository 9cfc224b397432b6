/*
 * Serves the remote request to install a policy, given either as a single policy or as a package.
 * Process reads the arguments, checks the sender's install right, runs the chosen operation and
 * sends one answer with a return value and a text. Failures of the operation become return values
 * through the catches, so the sender learns of them in the answer. The file name sent along
 * appears in messages only; what is installed comes from the bytes in the request.
 */
#include <QxConf/RpcPolicyInstall.h>

#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxCtrl/ControlException.h>

#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

const RequestHandler::Texts kTexts{"Destructor from RpcPolicyInstall",
                                   "RpcPolicyInstall: Waiting for messages to finish."};

// The request's file name as the messages show it: the last path
// component, control characters escaped. It is never used as a path.
String_t ShownFileName(const String_t& name) {
    // A null name is treated as empty. For "a/b/p.xml" the last slash is at 3 and substr(4) gives
    // "p.xml"; without a slash the whole text stays, and a name ending in a slash gives an empty
    // one.
    const std::string text = name.IsNull() ? std::string() : name.Str();
    const std::size_t slash = text.find_last_of('/');
    return QxMubStr::EscapeControl(String_t(slash == std::string::npos ? text : text.substr(slash + 1)));
}

// Where the request's file name would lie in the incoming directory, as
// text for the general error message.
String_t ShownPath(const QxMubIo::File_t& directory, const String_t& name) {
    String_t path = directory.GetAbsolutePath();
    // The separator is added only when missing, so "/in" and "/in/" both give "/in/p.xml". Unlike
    // ShownFileName, this keeps the directories in the name.
    if (!path.EndsWith("/")) path += "/";
    return path + QxMubStr::EscapeControl(name.IsNull() ? String_t("") : name);
}

}  // namespace

RpcPolicyInstall::RpcPolicyInstall(const Services& services) : RequestHandler(kTexts, services) {
    // Used only for the text of message 156.
    m_incomingDirectory = DirectoryImpl::GetIncomingDirectory();
}

RpcPolicyInstall::~RpcPolicyInstall() = default;

void RpcPolicyInstall::Process(QxTlkRpc::RpcServerCall& call) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "PolicyHandler Process()", __FILE__, __LINE__);
    const Caller caller = GetCaller(call);
    TraceCaller(caller);
    TraceMessage(GetMessageTrace(), 17, PlainMsg(154) << caller.identity);

    // These variables receive the request's values through the argument objects below, so they
    // must be declared first and outlive them.
    String_t fileName("");
    QxMubArray::CharArray_t bytes;
    std::int32_t method = 0;
    QxTlkSoap::SOAPArgUnicodeString fileArg(RP::kPolicyInstallFilename, &fileName);
    QxTlkSoap::SOAPArgByteArray bytesArg(RP::kPolicyByteArrayName, &bytes);
    InstallOptionsSoapArg optionsArg(RP::kPolicyInstallOptions);
    QxTlkSoap::SOAPArgInt methodArg(RP::kPolicyInstallMethod, &method);
    QxTlkSoap::SOAPElement* args[] = {&fileArg, &bytesArg, &optionsArg, &methodArg};
    // The count must match the array above. The read is outside the try, so an exception from it
    // leaves Process before an answer is sent.
    call.ReadRequest(4, args);

    Outcome outcome;
    bool policyFileSet = false;
    try {
        // Asked inside the try so that an exception from the rights check is handled like one from
        // the installation.
        outcome.authorized = IsAuthorized(caller, kRightInstall);
        if (outcome.authorized) {
            Trace(GetMessageTrace(), 1, [] { return "Starting policy install operation."; });
            // The options are taken out only once the sender is authorized.
            const InstallOptionsImpl options = optionsArg.GetInstallOptions();
            Trace(GetMessageTrace(), 17, [&] { return "InstallOptionsSoapArg: " + ElementText(optionsArg); });
            Trace(GetMessageTrace(), 17, [&] {
                return "Policy Status (to-be): " + QxMubStr::NumToStr(options.GetEnableState());
            });
            if (method == RP::kInstallPolicy) {
                QxMubTrc::BlockTrace_t methodBlock(GetMessageBlockTrace(), 9, "Using policy file installation.",
                                                   __FILE__, __LINE__);
                // Set before the task starts, so that a general failure inside it is reported with
                // message 156 and the path. Failures in the options or in a package leave it false
                // and get 616.
                policyFileSet = true;
                Operations().InstallTask(caller.identity, bytes, options);
                outcome.Succeed(InfoMsg(155) << ShownFileName(fileName));
            } else if (method == RP::kInstallPackage) {
                QxMubTrc::BlockTrace_t methodBlock(GetMessageBlockTrace(), 9, "Using policy package installation.",
                                                   __FILE__, __LINE__);
                Operations().InstallPackageTask(caller.identity, bytes, options);
                // A package is answered without a file name, unlike the single policy above.
                outcome.Succeed(InfoMsg(614));
            } else {
                // A method value that is neither of the two installs nothing. The message is
                // traced here and then thrown, to leave the try through the catches below.
                const QxMubMsg::Message_t unknown = ErrorMsg(615);
                TraceMessage(GetMessageTrace(), 4, unknown, 37);
                throw ConfException(unknown);
            }
        } else {
            TraceRefusal(caller, 2, "' is not authorized for policy install operation.");
            // The refusal is recorded here, while the answer's text and value are set after the
            // try.
            AuditRefusal(caller, "install");
        }
    } catch (const PolicyOwnerError& e) {
        // Owner, version and control errors have return values of their own, so they must be
        // caught before the general Exception_t, which would report them as kReturnOtherError.
        outcome.Fail(RP::kReturnOwnerError, e);
    } catch (const PolicyVersionError& e) {
        outcome.Fail(RP::kReturnVersionError, e);
    } catch (const QxCtrl::ControlException& e) {
        outcome.Fail(RP::kReturnControlError, e);
    } catch (const QxMubMsg::Exception_t& e) {
        GeneralError(outcome, policyFileSet ? ErrorMsg(156) << ShownPath(m_incomingDirectory, fileName) : ErrorMsg(616),
                     e);
    }
    // A refused sender passes the try without an exception and with no text set, so the outcome is
    // filled here, just before the answer that all paths share.
    if (!outcome.authorized) outcome.Refuse(ErrorMsg(157) << caller.identity, 36);
    SendAnswer(call, RP::kPolicyInstallRetValue, RP::kPolicyInstallRetString, outcome);
}

}  // namespace QxConf
