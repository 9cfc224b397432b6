/*
 * Answers a remote request to list policies. Process reads one selection from the call, checks the
 * caller's list right, fetches the matching headers through Operations() and sends them back as an
 * extra SOAP element beside the return value and text. Success, refusal and failure are gathered
 * in one Outcome, so the answer is sent from a single place. Around this, ListInFlight counts the
 * requests under way in process-wide atomics, and the request that brings the count to zero gives
 * freed heap memory back after a large list.
 */
#include <QxConf/RpcPolicyList.h>

#include <QxConf/ConfException.h>
#include <QxConf/PolicyContainerSoapArg.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Selection.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/SelectionSoapArg.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/NumToStr.h>

#include <malloc.h>

#include <atomic>

namespace QxConf {

namespace RP = RemoteProtocol;

namespace {

const RequestHandler::Texts kTexts{"Destructor from RpcPolicyList", "RpcPolicyList: Waiting for messages to finish."};

// A list of this many headers leaves tens of MB of copies and XML freed in
// the heap; they go back to the system once no list is being answered any
// more (trimming while other lists run would only make them fault the same
// pages in again).
constexpr int kTrimAfterHeaders = 1000;

class ListInFlight {
public:
    ListInFlight() { ++s_count; }
    ~ListInFlight() {
        // The order of the two tests matters: a request that leaves others running must not take
        // the flag, and exchange clears it so that the next idle moment does not trim again. If a
        // list of 1500 headers ends while a second request runs, the count goes from 2 to 1 and
        // the flag stays set; the second then reaches 0 and trims.
        if (--s_count == 0 && s_trimPending.exchange(false)) ::malloc_trim(0);
    }
    // A copy would lower the count at its end without having raised it.
    ListInFlight(const ListInFlight&) = delete;
    ListInFlight& operator=(const ListInFlight&) = delete;
    static void TrimWhenIdle() { s_trimPending = true; }

private:
    static inline std::atomic<int> s_count{0};
    static inline std::atomic<bool> s_trimPending{false};
};

}  // namespace

RpcPolicyList::RpcPolicyList(const Services& services) : RequestHandler(kTexts, services) {}

RpcPolicyList::~RpcPolicyList() = default;

void RpcPolicyList::Process(QxTlkRpc::RpcServerCall& call) {
    // Ends after everything below has been freed.
    const ListInFlight inFlight;
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Policy List Handler Process()", __FILE__, __LINE__);
    const Caller caller = GetCaller(call);
    TraceCaller(caller);
    TraceMessage(GetMessageTrace(), 17, PlainMsg(173) << caller.identity);

    SelectionSoapArg selectionArg(RP::kPolicySelection);
    QxTlkSoap::SOAPElement* args[] = {&selectionArg};
    call.ReadRequest(1, args);

    Outcome outcome;
    PolicyContainer result;
    try {
        outcome.authorized = IsAuthorized(caller, kRightList);
        if (outcome.authorized) {
            Trace(GetMessageTrace(), 1, [] { return "Starting policy list operation."; });
            Selection selection;
            selection.GetImpl() = selectionArg.GetSelection();
            result = Operations().GetPolicyContainer(caller.identity, selection);
            Trace(GetMessageTrace(), 1, [&] {
                return "Number of policies for the selection: '" + QxMubStr::NumToStr(result.GetCount()) + "'.";
            });
            outcome.Succeed(InfoMsg(174));
        } else {
            TraceRefusal(caller, 4, "' is not authorized for policy list operation.");
            AuditRefusal(caller, "list");
        }
    } catch (const NoPoliciesInstalledError& e) {
        outcome.Fail(RP::kReturnNoPoliciesInstalled, e);
    } catch (const PolicyNotFoundError& e) {
        outcome.Fail(RP::kReturnPolicyNotFound, e);
    } catch (const QxMubMsg::Exception_t& e) {
        GeneralError(outcome, ErrorMsg(175), e);
    }
    if (!outcome.authorized) outcome.Refuse(ErrorMsg(176) << caller.identity, 37);
    // Only a successful call answers headers.
    if (outcome.value != RP::kReturnSuccess) result = PolicyContainer();

    // A failed or refused call has had its result replaced by a default container, hence the test
    // for an implementation before the count is asked. A list of 1000 headers sets the flag, one
    // of 999 does not. The trim itself waits until inFlight is destroyed.
    if (result.GetImpl() != nullptr && result.GetCount() >= kTrimAfterHeaders) ListInFlight::TrimWhenIdle();

    PolicyContainerSoapArg containerArg(RP::kPolicyContainer);
    containerArg.SetPolicyContainer(result);
    Trace(GetMessageTrace(), 25, [&] { return "soapContainer contents: " + ElementText(containerArg); });
    QxTlkSoap::SOAPElement* extra[] = {&containerArg};
    SendAnswer(call, RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString, outcome, 1, extra);
}

}  // namespace QxConf
