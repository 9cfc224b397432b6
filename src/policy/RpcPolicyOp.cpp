/*
 * Carries out the remote request that changes policies or their cache, given as a mode number, a
 * free string, a selection and options. Process finds the mode's row in kModes, which supplies the
 * right to check, the texts for traces and refusal records and the success message; Run then turns
 * the same number into a call on Operations(). Exceptions from that call become return values in
 * an Outcome. A removal that failed because files could not be deleted gets a second step,
 * RebuildAfterMissingFiles, which can turn the outcome into success before it is sent.
 */
#include <QxConf/RpcPolicyOp.h>

#include <QxConf/ConfException.h>
#include <QxConf/OptionsSoapArg.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/SelectionSoapArg.h>
#include <QxConf/Trace.h>

#include <QxCtrl/ControlException.h>

#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/TextEscape.h>

#include <string>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

const RequestHandler::Texts kTexts{"Destructor from RpcPolicyOp", "RpcPolicyOp: Waiting for messages to finish."};

// One mode of "policyOp": its right, what a refusal record names, its
// success message and its traces. In the order the modes are tested.
struct ModeRow {
    // Compared with the number from the request; Run needs a case for the same value.
    std::int32_t mode;
    // Modes can share a right: changes to categories, attributes and the owner, as well as the
    // cache rebuild, ask for kRightModify, while notify asks for kRightInstall.
    AuthorizationRight right;
    const char* auditName;
    unsigned successNumber;
    const char* startTrace;
    const char* refusalTraceEnd;
    // Ends in an opening quote that Process closes after the string. Null means that Run does not
    // use the string in this mode, so it is not traced either.
    const char* string1Trace;  // what "PolicyString1" is, for the modes that use it
};

constexpr ModeRow kModes[] = {
    {RP::kModeRemove, kRightRemove, "remove", 159, "Starting policy remove operation.",
     "' is not authorized for policy remove operation.", nullptr},
    {RP::kModeEnable, kRightEnable, "enable", 160, "Starting policy enable operation.",
     "' is not authorized for policy enable operation.", nullptr},
    {RP::kModeNotify, kRightInstall, "notify", 161, "Starting policy notify operation.",
     "' is not authorized for policy notify operation.", nullptr},
    {RP::kModeDisable, kRightDisable, "disable", 162, "Starting policy disable operation.",
     "' is not authorized for policy disable operation.", nullptr},
    {RP::kModeAddCategory, kRightModify, "add category", 163, "Starting policy add category operation.",
     "' is not authorized for policy add category operation.", "Using category: '"},
    {RP::kModeRemoveCategory, kRightModify, "remove category", 164, "Starting policy remove category operation.",
     "' is not authorized for policy remove category operation.", "Using category: '"},
    {RP::kModeRemoveAllCategories, kRightModify, "remove all categories", 165,
     "Starting remove all policy categories operation.",
     "' is not authorized for remove all policy categories operation.", nullptr},
    {RP::kModeSetOwner, kRightModify, "set owner", 166, "Starting set policy owner operation.",
     "' is not authorized for set policy owner operation.", "Using owner: '"},
    {RP::kModeAddAttribute, kRightModify, "add attribute", 167, "Starting add policy attribute operation.",
     "' is not authorized for add policy attribute operation.", "Using attribute(s): '"},
    {RP::kModeRemoveAttribute, kRightModify, "remove attribute", 168, "Starting remove policy attribute operation.",
     "' is not authorized for remove policy attribute operation.", "Using attribute(s): '"},
    {RP::kModeRemoveAllAttributes, kRightModify, "remove all attributes", 169,
     "Starting remove all policy attributes operation.",
     "' is not authorized for remove all policy attributes operation.", nullptr},
    {RP::kModeReinitCache, kRightModify, "reinit cache", 170, "Starting reinitialize policy cache operation.",
     "' is not authorized for reinitialize policy cache operation.", nullptr},
};

// Returns a pointer into the static table, so the row outlives the request, or null for a number
// without a row. Process then runs no operation and checks no right.
const ModeRow* FindMode(std::int32_t mode) {
    for (const ModeRow& row : kModes)
        if (row.mode == mode) return &row;
    return nullptr;
}

// What the delete messages of a removal say when policy files could not
// be deleted.
constexpr const char* kCannotDelete = "Cannot delete policy";

}  // namespace

RpcPolicyOp::RpcPolicyOp(const Services& services) : RequestHandler(kTexts, services) {}

RpcPolicyOp::~RpcPolicyOp() = default;

void RpcPolicyOp::Process(QxTlkRpc::RpcServerCall& call) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "PolicyOp Handler Process()", __FILE__, __LINE__);
    const Caller caller = GetCaller(call);
    TraceMessage(GetMessageTrace(), 17, PlainMsg(158) << caller.identity);

    std::int32_t mode = 0;
    String_t string1("");
    // The first two elements are given the addresses of the locals above, and ReadRequest fills
    // the locals through them. The locals must therefore live as long as the elements, and they
    // have the caller's values only after the read.
    QxTlkSoap::SOAPArgInt modeArg(RP::kPolicyOperationMode, &mode);
    QxTlkSoap::SOAPArgUnicodeString string1Arg(RP::kPolicyString1, &string1);
    SelectionSoapArg selectionArg(RP::kPolicySelection);
    OptionsSoapArg optionsArg(RP::kPolicyOptions);
    QxTlkSoap::SOAPElement* args[] = {&modeArg, &string1Arg, &selectionArg, &optionsArg};
    // The count has to match the length of args.
    call.ReadRequest(4, args);

    Selection selection;
    selection.GetImpl() = selectionArg.GetSelection();
    const PolicyForwarder::OptionsImpl options = optionsArg.GetOptions();
    Trace(GetMessageTrace(), 25, [&] { return "Options SOAP: " + ElementText(optionsArg); });
    Trace(GetMessageTrace(), 25, [&] { return "Selection SOAP: " + ElementText(selectionArg); });

    Outcome outcome;
    String_t errorText("");
    const ModeRow* row = FindMode(mode);
    try {
        if (row != nullptr) {
            outcome.authorized = IsAuthorized(caller, row->right);
            if (outcome.authorized) {
                Trace(GetMessageTrace(), 1, [&] { return row->startTrace; });
                // The string comes from the request, so it goes through EscapeControl before it
                // reaches the trace.
                if (row->string1Trace != nullptr)
                    Trace(GetMessageTrace(), 25,
                          [&] { return row->string1Trace + QxMubStr::EscapeControl(string1) + "'"; });
                // Run reports failure by throwing, so the success message is set only when it has
                // returned.
                Run(mode, caller.identity, string1, selection, options);
                outcome.Succeed(InfoMsg(row->successNumber));
            } else {
                TraceRefusal(caller, 4, row->refusalTraceEnd);
                AuditRefusal(caller, row->auditName);
            }
        }
    } catch (const NoPoliciesInstalledError& e) {
        outcome.Fail(RP::kReturnNoPoliciesInstalled, e);
    } catch (const PolicyNotFoundError& e) {
        outcome.Fail(RP::kReturnPolicyNotFound, e);
    } catch (const NoPolicyOperation& e) {
        outcome.Fail(RP::kReturnNoOperation, e);
    } catch (const QxCtrl::ControlException& e) {
        outcome.Fail(RP::kReturnControlError, e);
    } catch (const QxMubMsg::Exception_t& e) {
        // The general type is caught last because handlers are tried in order and it would also
        // take exceptions derived from it. The formatted text is kept in this handler alone, so a
        // failure caught by one of the handlers above does not lead to a rebuild.
        GeneralError(outcome, ErrorMsg(171), e);
        errorText = e.GetMessageList().Format(37);
    }

    // Undeletable policy files are recognised by words in the formatted message, so kCannotDelete
    // has to stay in step with the text of that message. The step must come before the answer is
    // sent because it can replace the failure by success.
    if (mode == RP::kModeRemove && outcome.authorized && errorText.Find(kCannotDelete) != String_t::npos)
        RebuildAfterMissingFiles(caller, outcome);
    if (!outcome.authorized) outcome.Refuse(ErrorMsg(172) << caller.identity, 36);
    SendAnswer(call, RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString, outcome);
}

// Maps a mode to one operation and the arguments that operation takes. Every row of kModes needs
// its case here: a mode with a row but no case would reach default, do nothing and still be
// answered with the row's success message.
void RpcPolicyOp::Run(std::int32_t mode, const String_t& originator, const String_t& string1,
                      const Selection& selection, const PolicyForwarder::OptionsImpl& options) {
    PolicyOperations_i& op = Operations();
    switch (mode) {
        case RP::kModeRemove: return op.Remove(originator, selection, options);
        // Enable and disable share SetStatus and differ in the flag alone. Adding and removing are
        // paired in the same way for categories and for attributes.
        case RP::kModeEnable: return op.SetStatus(originator, selection, PolicyOperations_i::kEnable, options);
        // Notify, like the cache rebuild further down, acts without the selection and the options
        // of the request.
        case RP::kModeNotify: return op.SendNotify(originator);
        case RP::kModeDisable: return op.SetStatus(originator, selection, PolicyOperations_i::kDisable, options);
        case RP::kModeAddCategory:
            return op.ModifyCategory(originator, string1, selection, options, PolicyOperations_i::kAddCategory);
        case RP::kModeRemoveCategory:
            return op.ModifyCategory(originator, string1, selection, options, PolicyOperations_i::kRemoveCategory);
        case RP::kModeRemoveAllCategories: return op.RemoveAllCategories(originator, selection, options);
        case RP::kModeSetOwner: return op.SetOwner(originator, string1, selection, options);
        case RP::kModeAddAttribute:
            return op.ModifyAttributes(originator, string1, selection, options, PolicyOperations_i::kAddAttribute);
        case RP::kModeRemoveAttribute:
            return op.ModifyAttributes(originator, string1, selection, options,
                                       PolicyOperations_i::kRemoveAttribute);
        case RP::kModeRemoveAllAttributes: return op.RemoveAllAttributes(originator, selection, options);
        case RP::kModeReinitCache: return op.ReinitCache(originator);
        default: return;
    }
}

// Called after a removal whose error text speaks of undeletable files. It rebuilds the cache in
// the caller's name and then replaces the result set by GeneralError with success, even if the
// rebuild raised a QxMubMsg exception. The message number 159 is that of the remove row in kModes,
// so the two have to be changed together.
void RpcPolicyOp::RebuildAfterMissingFiles(const Caller& caller, Outcome& outcome) {
    Trace(GetMessageTrace(), 1, [] {
        return "Starting reinitialize policy cache operation since policy file(s) was/were missing.";
    });
    try {
        Operations().ReinitCache(caller.identity);
    } catch (const QxMubMsg::Exception_t&) {
        // The exception ends here so that a failed rebuild does not keep the removal from being
        // reported as done. Exceptions of unrelated types still leave the method.
        Trace(GetMessageTrace(), 1, [] { return "Policy cache reinit failed, ignoring it !"; });
    }
    // The removal itself is done; the general error with the delete
    // messages stays in the application log.
    outcome.Succeed(InfoMsg(159));
}

}  // namespace QxConf
