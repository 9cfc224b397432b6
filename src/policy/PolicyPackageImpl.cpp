#include <QxConf/PolicyPackageImpl.h>

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyUtil.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include "ForwarderTransport.h"
#include "PolicyPackageReader.h"

#include <QxMub/BlockTrace_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/DataOutputStream_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/MutexLock_t.h>

#include <algorithm>
#include <utility>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

// The format of the package's state errors in traces.
constexpr unsigned kStateFormat = 37;

// The policy count in front of the arrays (a data stream int32).
constexpr std::size_t kCountSize = 4;

// The package's room: at first, what a thousand typical policies take
// (only the pages written are memory); grown fourfold (by at most
// kMaxStep) when less than kHeadroom, a few policies, is left.
constexpr std::size_t kFirstRoom = 8u << 20;
constexpr std::size_t kMaxStep = 256u << 20;
constexpr std::size_t kHeadroom = 64u << 10;

[[noreturn]] void RaiseState(unsigned number) {
    const QxMubMsg::Message_t message = ErrorMsg(number);
    TraceMessage(GetMessageTrace(), 4, message, kStateFormat);
    throw QxMubMsg::IllegalStateError_t(message);
}

}  // namespace

PolicyPackageImpl::PolicyPackageImpl() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating policy package forwarder transfer client object.",
                                 __FILE__, __LINE__);
    m_transport = NewForwarderTransport();
}

// The caller's messenger is taken over directly: a messenger of our own
// that would only be dropped is never built.
PolicyPackageImpl::PolicyPackageImpl(const QxTlkMsg::Messenger& messenger) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9,
                                 "Creating policy package client object using existing messenger.", __FILE__,
                                 __LINE__);
    m_transport = NewForwarderTransport(messenger);
}

PolicyPackageImpl::PolicyPackageImpl(std::shared_ptr<const RequestTransport> transport)
    : m_transport(std::move(transport)) {}

PolicyPackageImpl::~PolicyPackageImpl() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Destroying policy package client object", __FILE__,
                                 __LINE__);
}

QxTlkMsg::Messenger PolicyPackageImpl::GetTlkMessenger() const { return m_transport->GetTlkMessenger(); }

// The arrays are written behind room for the count, where the package
// keeps them: packing copies nothing. A policy that fails half-way is
// taken back by the reader, which leaves the package as it was.
void PolicyPackageImpl::StartAppending() {
    if (m_packed) RaiseState(612);
    if (m_package.IsEmpty()) m_package.Resize(kCountSize);
    MakeRoom();
}

void PolicyPackageImpl::AddPolicy(const QxMubIo::File_t& headerFile) {
    StartAppending();
    PolicyUtil::ReadPolicyInMemory(headerFile, m_package);
    ++m_policyCount;
    m_hasPolicies = true;
}

// The arrays are read on a few threads while nothing of their reading is
// traced; with traces on, they are read one by one, so that the trace
// shows each policy's lines in order.
void PolicyPackageImpl::AddPolicies(const std::vector<QxMubIo::File_t>& headerFiles) {
    if (headerFiles.size() < 2 || !PolicyPackageReader::IsQuiet()) {
        for (const QxMubIo::File_t& file : headerFiles) AddPolicy(file);
        return;
    }
    StartAppending();
    // The messenger makes ready meanwhile what the install's call would
    // start with (its identity, the TLS library).
    const QxTlkMsg::Messenger messenger = m_transport->GetTlkMessenger();
    const PolicyPackageReader::Outcome outcome =
        PolicyPackageReader::Append(headerFiles, m_package, [messenger] { messenger.PrepareToSend(); });
    m_policyCount += static_cast<std::int32_t>(outcome.added);
    if (outcome.added > 0) m_hasPolicies = true;
    if (outcome.failure) std::rethrow_exception(outcome.failure);
}

// Room that is reserved but never written costs no memory; growing
// fourfold ahead of the arrays spares most of the copies (and the first
// touch of each copy's pages) that doubling on demand would make.
void PolicyPackageImpl::MakeRoom() {
    const std::size_t capacity = m_package.Vector().capacity();
    if (capacity - m_package.Size() >= kHeadroom) return;
    m_package.Reserve(capacity + std::clamp(3 * capacity, kFirstRoom, kMaxStep));
}

const QxMubArray::CharArray_t& PolicyPackageImpl::Pack() {
    QxMubThread::MutexLock_t lock(m_packMutex);
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Finish policy package for install operation.", __FILE__,
                                 __LINE__);
    if (m_packed) {
        Trace(GetMessageTrace(), 25, [] { return "Policy data already copyed."; });
        return m_package;
    }
    Trace(GetMessageTrace(), 25, [] { return "Copying policy data to array."; });
    QxMubIo::CharArrayOutputStream_t count;
    {
        QxMubIo::DataOutputStream_t data(count);
        data.WriteInt32(m_policyCount);
    }
    std::copy_n(count.ToCharArray().Data(), kCountSize, m_package.Data());
    m_packed = true;
    return m_package;
}

void PolicyPackageImpl::Install(const String_t& host, const InstallOptionsImpl& options) {
    const char* const what = "Creating install request (policy package";
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, what, __FILE__, __LINE__);
    Trace(GetMessageTrace(), 1, [&] { return what; });
    if (!m_hasPolicies) RaiseState(613);

    // The bytes stay as they are until Clear, which no other thread calls
    // while this one installs.
    const QxMubArray::CharArray_t& package = Pack();
    PolicyUtil::TracePackage(GetMessageTrace(), package);
    m_transport->SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, host, String_t(""), package, options,
                                    RP::kInstallPackage);
    Trace(GetMessageTrace(), 1, [] { return "Installing policy package successful."; });
}

void PolicyPackageImpl::Clear() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Clear all data.", __FILE__, __LINE__);
    m_package = QxMubArray::CharArray_t();
    m_hasPolicies = false;
    m_packed = false;
    m_policyCount = 0;
}

}  // namespace QxConf
