/*
 * Connects a PolicyOperation to recorders and to a temporary data root, so that tests can see all
 * it does from outside. The constructor writes the settings, builds the audit log over a recording
 * log and only then makes the operation, which receives plain pointers to fixture members. A test
 * usually installs policies, runs an operation chosen by a Selection, and then compares audit
 * numbers, cached headers, recorded triggers or a Files snapshot taken before and after. The order
 * of the members is part of the design, since it settles what outlives the operation.
 */
#pragma once
// A policy operation object of its own for each test: a fresh data root,
// a recording control service and settings worker, an audit log that keeps
// its records, and helpers to install, look at and list policy files.

#include <QxConf/AuditLog.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/Selection.h>

#include <QxMub/ConfigBase_t.h>

#include "PolicyFixture.h"
#include "PolicyOperationTestAccess.h"
#include "RecordingControl.h"
#include "RecordingLog.h"
#include "RecordingSettingsWorker.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace OpsTest {

namespace fs = std::filesystem;

// Audit record numbers: per policy (ok, failed) and per request.
namespace Audit {
// The numbers run in pairs: the even one is success and the odd one after it failure, as in 626
// and 627 for an install.
constexpr unsigned kInstallOk = 626, kInstallFailed = 627, kRemoveOk = 628, kRemoveFailed = 629;
constexpr unsigned kEnableOk = 630, kEnableFailed = 631, kDisableOk = 632, kDisableFailed = 633;
constexpr unsigned kOwnerOk = 634, kOwnerFailed = 635, kCategoryOk = 636, kCategoryFailed = 637;
constexpr unsigned kAttributeOk = 638, kAttributeFailed = 639;
// The same even and odd rule holds for requests, though not every pair is listed in full.
constexpr unsigned kInstallRequestFailed = 641, kNotifyRequestOk = 642;
constexpr unsigned kRemoveRequestOk = 646, kEnableRequestOk = 648, kDisableRequestOk = 650;
constexpr unsigned kOwnerRequestOk = 652, kCategoryRequestOk = 654, kCategoryRequestFailed = 655;
constexpr unsigned kAttributeRequestOk = 656, kAttributeRequestFailed = 657;
}  // namespace Audit

using QxTest::RecordingLog;

class OperationTest : public ::testing::Test {
protected:
    OperationTest() {
        const fs::path config = QxMubConfig::ConfigBase_t::GetConfigDirectory().Str();
        fs::create_directories(config);
        // AUDIT_LOGGING is switched on before the audit log and the operation are built.
        std::ofstream(config / "default_settings.ini") << "[conf.server]\nAUDIT_LOGGING = true\n";
        auto log = std::make_unique<RecordingLog>();
        // Taken before the move, which leaves log null. m_audit only looks at the object;
        // ownership passes to the AuditLog.
        m_audit = log.get();
        m_auditLog = std::make_unique<QxConf::AuditLog>(std::move(log));
        m_op = QxConf::PolicyOperationTestAccess::Make({&m_control, &m_worker, m_auditLog.get()});
    }
    // The destructor body runs before any member is destroyed, so Reset still finds the operation,
    // the recorders and the data root in place.
    ~OperationTest() override { QxConf::PolicyOperationTestAccess::Reset(); }

    QxConf::PolicyOperation& Op() { return *m_op; }
    QxConf::PolicyContainerImpl& Cache() { return QxConf::PolicyOperationTestAccess::Cache(*m_op); }
    QxConf::NotifyStore& Store() { return QxConf::PolicyOperationTestAccess::Store(*m_op); }

    // The default for Install, so that setting up policies does not ask for notifications that a
    // test would then have to tell apart from its own.
    static QxConf::InstallOptionsImpl Quiet() {
        QxConf::InstallOptionsImpl options;
        options.SetNotify(false);
        return options;
    }
    static QxConf::PolicyForwarder::OptionsImpl Notify(bool on) {
        QxConf::PolicyForwarder::OptionsImpl options;
        options.SetNotify(on);
        return options;
    }

    // Writes the policy into a source directory of its own and installs it.
    void Install(const TestPolicy& p, const QxConf::InstallOptionsImpl& options = Quiet()) {
        Op().InstallTask("mgmt01", ArrayFor(p), options);
    }
    // The counter gives src1, src2 and so on, so files of an earlier policy are not picked up with
    // a later one. Files relies on the "src" prefix to leave these directories out.
    QxMubArray::CharArray_t ArrayFor(const TestPolicy& p) {
        return ArrayOf(m_root / ("src" + std::to_string(++m_sources)), p);
    }

    fs::path PolicyDir() const { return QxConf::DirectoryImpl::GetPolicyDirectory().GetPath().Str(); }
    fs::path IncomingDir() const { return QxConf::DirectoryImpl::GetIncomingDirectory().GetPath().Str(); }
    // Type "snmp" and id "a" give snmp/a_header.xml below the policy directory.
    fs::path HeaderPath(const std::string& type, const std::string& id) const {
        return PolicyDir() / type / (id + "_header.xml");
    }

    QxConf::PolicyHeaderImpl* Cached(const std::string& id) { return Cache().Find(id); }

    // Every file below the data root outside the source directories, with
    // its content: to show what an operation changed.
    std::map<std::string, std::string> Files(bool withIncoming = true) const {
        std::map<std::string, std::string> files;
        const fs::path incoming = fs::relative(IncomingDir(), m_root.Path());
        for (const auto& entry : fs::recursive_directory_iterator(m_root.Path())) {
            const fs::path rel = fs::relative(entry.path(), m_root.Path());
            const std::string text = rel.string();
            // rfind with position 0 tests for a prefix. It is applied to the path relative to the
            // root, so any top-level name that begins with src, log or conf is left out along with
            // all below it.
            if (text.rfind("src", 0) == 0 || text.rfind("log", 0) == 0 || text.rfind("conf", 0) == 0) continue;
            if (!withIncoming && text.rfind(incoming.string(), 0) == 0) continue;
            // Directories get a marker as content, so a comparison also shows an empty directory
            // that was created or removed.
            files[text] = entry.is_regular_file() ? Slurp(entry.path()) : std::string("<dir>");
        }
        return files;
    }
    std::set<std::string> IncomingNames() const {
        std::set<std::string> names;
        // directory_iterator throws on a missing directory; here that counts as no names.
        if (!fs::exists(IncomingDir())) return names;
        for (const auto& entry : fs::directory_iterator(IncomingDir())) names.insert(entry.path().filename().string());
        return names;
    }

    QxTest::TempDir m_root{"qxops"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    QxTest::ScopedEnv m_install{"QX_INSTALL_DIR", m_root.Path().string()};
    QxTest::RecordingControl m_control;
    QxTest::RecordingSettingsWorker m_worker;
    RecordingLog* m_audit = nullptr;
    std::unique_ptr<QxConf::AuditLog> m_auditLog;
    // Declared after the recorders and the audit log and therefore destroyed before them, while
    // the pointers handed to Make are still valid.
    QxConf::PolicyOperationTestAccess::Owned m_op;
    int m_sources = 0;
};

inline QxConf::Selection ById(const std::string& id) {
    QxConf::Selection s;
    s.SetPolicyId(id);
    return s;
}
inline QxConf::Selection ByType(const std::string& type) {
    QxConf::Selection s;
    s.SetPolicyTypeName(type);
    return s;
}
// With no criterion set, the selection is not narrowed to an id or a type.
inline QxConf::Selection All() { return QxConf::Selection(); }

inline std::vector<std::string> Categories(const QxConf::PolicyHeaderImpl& h) {
    std::vector<std::string> out;
    for (int i = 0; i < h.GetCategoryCount(); ++i) out.push_back(h.GetCategory(i).Str());
    return out;
}
// Each entry reads name=value, in the order the header holds them, so a test can compare with a
// plain list of strings.
inline std::vector<std::string> Attributes(const QxConf::PolicyHeaderImpl& h) {
    std::vector<std::string> out;
    for (int i = 0; i < h.GetAttributesCount(); ++i)
        out.push_back(h.GetAttribute(i)->GetName().Str() + "=" + h.GetAttribute(i)->GetValue().Str());
    return out;
}

}  // namespace OpsTest
