#pragma once
// The object behind PolicyPackage handles: the package bytes (the policy
// arrays collected behind room for the count, which packing fills in) and
// the request transport. See PolicyPackage.h
// for the operations and their failures.
//
// States: collecting (from construction, and after Clear) until the first
// Install packs the arrays into the package bytes; packed from then on.

#include <QxTlk/Messenger.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/String_t.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace QxConf {

class InstallOptionsImpl;
class RequestTransport;

class PolicyPackageImpl : public QxMubRef::RefCounted_t {
public:
    // With a send-only messenger of its own.
    PolicyPackageImpl();
    // Sends through the caller's messenger.
    explicit PolicyPackageImpl(const QxTlkMsg::Messenger& messenger);
    // Sends through transport (a test's recording transport).
    explicit PolicyPackageImpl(std::shared_ptr<const RequestTransport> transport);
    ~PolicyPackageImpl() override;

    PolicyPackageImpl(const PolicyPackageImpl&) = delete;
    PolicyPackageImpl& operator=(const PolicyPackageImpl&) = delete;

    QxTlkMsg::Messenger GetTlkMessenger() const;

    void AddPolicy(const QxMubIo::File_t& headerFile);
    void AddPolicies(const std::vector<QxMubIo::File_t>& headerFiles);
    void Install(const QxMubStr::String_t& host, const InstallOptionsImpl& options);
    void Clear();
    bool IsInit() const { return m_hasPolicies; }

private:
    // Before arrays are appended: refuses a packed package (612), makes
    // room for the count and for the next arrays.
    void StartAppending();
    // Reserves room for the next arrays ahead of need.
    void MakeRoom();
    // Packs the collected arrays once; answers the package bytes.
    const QxMubArray::CharArray_t& Pack();

    std::shared_ptr<const RequestTransport> m_transport;
    bool m_hasPolicies = false;
    std::atomic<bool> m_packed{false};
    std::int32_t m_policyCount = 0;
    QxMubThread::Mutex_t m_packMutex;
    QxMubArray::CharArray_t m_package;
};

}  // namespace QxConf
