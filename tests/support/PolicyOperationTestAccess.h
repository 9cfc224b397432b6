#pragma once
// For tests only: policy operation objects over fakes and a temporary data
// root, and the process's object replaced between test cases.
//
//     QxTest::TempDir root;
//     QxTest::ScopedEnv data("QX_DATA_DIR", root.Path().string());
//     QxTest::RecordingControl control;
//     QxTest::RecordingSettingsWorker worker;
//     QxConf::AuditLog audit(std::make_unique<MyRecordingLog>());
//     auto op = QxConf::PolicyOperationTestAccess::Make({&control, &worker, &audit});
//
// Code under test that fetches PolicyOperation::GetInstance gets a fresh
// object after Reset({...}); call Reset() again at the end of the test so
// that no later test meets an object over services that are gone. Always
// pass a settings worker: the process's real one starts only once.

#include <QxConf/PolicyOperation.h>

#include <QxMub/MutexLock_t.h>

#include <memory>

namespace QxConf {

class PolicyOperationTestAccess {
public:
    struct Deleter {
        void operator()(PolicyOperation* op) const { delete op; }
    };
    using Owned = std::unique_ptr<PolicyOperation, Deleter>;

    // A new object, not the process's one, built as GetInstance builds it.
    static Owned Make(const PolicyOperation::Services& services) { return Owned(new PolicyOperation(services)); }

    // Deletes the process's object; the next GetInstance builds one over
    // the services given.
    static void Reset(const PolicyOperation::Services& services = {}) {
        QxMubThread::MutexLock_t lock(PolicyOperation::s_creationMutex);
        delete PolicyOperation::s_instance;
        PolicyOperation::s_instance = nullptr;
        PolicyOperation::s_services = services;
    }

    static PolicyContainerImpl& Cache(PolicyOperation& op) { return *op.m_cache; }
    static NotifyStore& Store(PolicyOperation& op) { return op.m_notifyStore; }
    static QxMubThread::Mutex_t& OperationMutex(PolicyOperation& op) { return op.m_operationMutex; }
    static const QxMubArray::CharArray_t& InstallHeaderBytes(PolicyOperation& op) { return op.m_installHeaderBytes; }
    static void SendAllIgnoringControlFailure(PolicyOperation& op) { op.SendAllIgnoringControlFailure(); }
};

}  // namespace QxConf
