#include <QxConf/PolicyOperation.h>

#include <QxConf/AuditLog.h>
#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/Selection.h>

#include "ExpectMessage.h"
#include "PolicyOperationTestAccess.h"
#include "RecordingLog.h"
#include "RecordingControl.h"
#include "RecordingSettingsWorker.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QxCtrl/ControlException.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/ConfigBase_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxConf::AuditLog;
using QxConf::PolicyOperation;
using QxConf::PolicyOperationTestAccess;
using QxMubStr::String_t;
using QxTest::RecordingControl;
using QxTest::RecordingSettingsWorker;

using QxTest::RecordingLog;

// The application log of the process, replaced for one test.
class ApplicationLogCapture : public RecordingLog {
public:
    // The capture is in force from here until the destructor puts the previous log back, so it
    // must be created before the call whose warnings a test wants to see.
    ApplicationLogCapture() : m_previous(QxMubLog::SetApplicationLog(this)) {}
    ~ApplicationLogCapture() override { QxMubLog::SetApplicationLog(m_previous); }

private:
    // Borrowed, never deleted here.
    QxMubLog::Log_t* m_previous;
};

// Audit record numbers of the requests these operations write.
constexpr unsigned kListOk = 644;
constexpr unsigned kNotifyOk = 642;
constexpr unsigned kNotifyFailed = 643;
constexpr unsigned kReinitOk = 658;
constexpr unsigned kReinitFailed = 659;

// The values in which installed policies differ. The type is used twice, as the type name in the
// header and as the name of the subdirectory the file goes into.
struct Policy {
    std::string id;
    std::string name;
    std::string type;
};

// The destructor body runs before the members are destroyed, so Reset is called while the control,
// the worker and the audit log lent through Services still exist.
class PolicyOperationTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so QX_DATA_DIR already names the
    // temporary directory when the config directory is asked for.
    PolicyOperationTest() {
        fs::path config = QxMubConfig::ConfigBase_t::GetConfigDirectory().Str();
        fs::create_directories(config);
        // The unnamed stream closes at the end of this statement, so the settings file is complete
        // on disk before the AuditLog is constructed.
        std::ofstream(config / "default_settings.ini") << "[conf.server]\nAUDIT_LOGGING = true\n";
        auto log = std::make_unique<RecordingLog>();
        // The pointer is taken before the move, which leaves log empty. The recorder then belongs
        // to m_auditLog, and m_audit stays valid as long as that lives.
        m_audit = log.get();
        m_auditLog = std::make_unique<AuditLog>(std::move(log));
    }
    ~PolicyOperationTest() override { PolicyOperationTestAccess::Reset(); }

    // Lends plain pointers and hands over no ownership, so whatever is built from them must not be
    // used after the fixture is gone.
    PolicyOperation::Services Services() { return {&m_control, &m_worker, m_auditLog.get()}; }
    PolicyOperationTestAccess::Owned Make() { return PolicyOperationTestAccess::Make(Services()); }

    fs::path PolicyDir() const { return QxConf::DirectoryImpl::GetPolicyDirectory().GetPath().Str(); }

    // An installed policy header file, as the install leaves it.
    void Install(const Policy& p) {
        // The remaining fields are derived from the three given ones. For {"id1", "Disk",
        // "logfile"} the version id is "v-id1", the type id "t-logfile" and the file
        // logfile/id1_header.xml below the policy directory.
        QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
        header->SetContainerId(p.id);
        header->SetVersionId("v-" + p.id);
        header->SetName(p.name);
        header->SetVersion("1.0");
        header->SetDescription("test policy");
        header->SetOwner("admin");
        header->SetTypeId("t-" + p.type);
        header->SetTypeName(p.type);
        header->SetTypeVersion("1");
        fs::create_directories(PolicyDir() / p.type);
        QxConf::PolicyHeaderImpl::Write(QxMubIo::File_t(String_t((PolicyDir() / p.type / (p.id + "_header.xml")).string())),
                                        *header);
    }
    // The file is named and placed like one from Install, so it is found as a header, but its
    // element is never closed and it cannot be parsed as XML.
    void InstallBroken(const std::string& type, const std::string& id) {
        fs::create_directories(PolicyDir() / type);
        std::ofstream(PolicyDir() / type / (id + "_header.xml")) << "<header>not a policy";
    }

    // Walks by index, so the result also shows the container's order, and comparing it with a
    // vector checks order as well as content.
    static std::vector<std::string> Ids(const QxConf::PolicyContainer& container) {
        std::vector<std::string> ids;
        for (int i = 0; i < container.GetCount(); ++i) ids.push_back(container.GetPolicyHeader(i).GetContainerId().Str());
        return ids;
    }

    // Must stay declared before m_data, whose initialiser reads this path. Destruction runs the
    // other way round, so the environment entry goes before the directory object.
    QxTest::TempDir m_root;
    QxTest::ScopedEnv m_data{"QX_DATA_DIR", m_root.Path().string()};
    RecordingControl m_control;
    RecordingSettingsWorker m_worker;
    RecordingLog* m_audit = nullptr;
    std::unique_ptr<AuditLog> m_auditLog;
};

// --- Construction --------------------------------------------------------------------

TEST_F(PolicyOperationTest, ConstructionMakesTheDirectoriesAndStartsTheWorker) {
    // Left-overs of an earlier run in the temporary directories go.
    fs::path incoming = QxConf::DirectoryImpl::GetIncomingDirectory().GetPath().Str();
    fs::path temp = QxConf::DirectoryImpl::GetTempDirectory().GetPath().Str();
    // The directories have to exist before Make, or there would be no left-overs for the
    // construction to clear.
    fs::create_directories(incoming);
    fs::create_directories(temp);
    std::ofstream(incoming / "left.xml") << "x";
    std::ofstream(temp / "POL123") << "x";

    auto op = Make();
    EXPECT_TRUE(fs::is_directory(incoming));
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_directory(PolicyDir()));
    EXPECT_TRUE(fs::is_directory(QxConf::DirectoryImpl::GetConfDirectory().GetPath().Str()));
    EXPECT_FALSE(fs::exists(incoming / "left.xml"));
    EXPECT_FALSE(fs::exists(temp / "POL123"));
    EXPECT_EQ(m_worker.Starts(), 1);
    EXPECT_FALSE(op->IsPolicyInstalled());
}

TEST_F(PolicyOperationTest, UncreatableDirectoriesFailTogether) {
    // Plain files where the incoming and the policy directories' parents
    // should be.
    fs::create_directories(m_root / "tmp");
    std::ofstream(m_root / "tmp" / "incoming") << "in the way";
    std::ofstream(m_root / "datafiles") << "in the way";

    // Both failures arrive in one exception, 99 first and then 100, whose text names datafiles.
    // Giving up at the first obstacle would leave a single number in the list.
    auto e = CatchAs<QxMubIo::IOException_t>([&] { Make(); });
    ASSERT_TRUE(e);
    std::vector<unsigned> numbers;
    for (const auto& m : e->GetMessageList()) numbers.push_back(m.GetNumber());
    EXPECT_EQ(numbers, (std::vector<unsigned>{99, 100}));
    EXPECT_NE(e->GetMessageList()[1].GetText().Str().find("datafiles"), std::string::npos);
    // The worker is not started when the directories could not be made.
    EXPECT_EQ(m_worker.Starts(), 0);
}

TEST_F(PolicyOperationTest, UnreadableHeaderIsWarningAndTheOthersAreCached) {
    Install({"id1", "Disk", "logfile"});
    Install({"id2", "Cpu", "snmp"});
    InstallBroken("logfile", "bad");
    ApplicationLogCapture appLog;

    // The capture above is already in place, because the headers are read, and the warning 102
    // written, inside this call.
    auto op = Make();
    EXPECT_EQ(appLog.Numbers(), std::vector<unsigned>{102});
    EXPECT_TRUE(appLog.Records()[0].HasDetails());
    EXPECT_EQ(PolicyOperationTestAccess::Cache(*op).GetCount(), 2);
    EXPECT_TRUE(op->IsPolicyTypeNameInstalled("snmp"));
}

TEST_F(PolicyOperationTest, ConcurrentFirstFetchesBuildOneObject) {
    // Clears the shared instance and supplies the recorders that GetInstance is to build the next
    // one with.
    PolicyOperationTestAccess::Reset(Services());
    const int threads = 8;
    // Holds the threads back until the eighth has arrived, so that their first fetches overlap
    // instead of running one after another.
    std::latch start(threads);
    std::vector<PolicyOperation*> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            // The vector has its full size before the threads start and each thread writes its own
            // slot, so no lock is needed.
            seen[t] = PolicyOperation::GetInstance();
        });
    }
    for (auto& w : workers) w.join();
    // Eight equal pointers collapse to one set element; a second object would make the size 2.
    EXPECT_EQ(std::set<PolicyOperation*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(m_worker.Starts(), 1);
}

TEST_F(PolicyOperationTest, FailedConstructionIsTriedAgainByTheNextFetch) {
    PolicyOperationTestAccess::Reset(Services());
    std::ofstream(m_root / "datafiles") << "in the way";
    // Just the one directory is blocked here, so the number is 100 without the 99 of the test
    // above.
    ExpectThrowsNumber<QxMubIo::IOException_t>([] { PolicyOperation::GetInstance(); }, 100);
    fs::remove(m_root / "datafiles");
    PolicyOperation* op = PolicyOperation::GetInstance();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(PolicyOperation::GetInstance(), op);
    // One start over both attempts: the failed construction did not reach the worker, and the
    // repeated fetch reused the object.
    EXPECT_EQ(m_worker.Starts(), 1);
}

// --- Queries and listing -----------------------------------------------------------------

TEST_F(PolicyOperationTest, TypeNameQueryComparesExactly) {
    Install({"id1", "Disk", "logfile"});
    auto op = Make();
    EXPECT_TRUE(op->IsPolicyInstalled());
    EXPECT_TRUE(op->IsPolicyTypeNameInstalled("logfile"));
    // Neither another case nor a mere beginning of the name matches. A selection by type name is
    // more lenient: below, "LogFile" finds the logfile policies.
    EXPECT_FALSE(op->IsPolicyTypeNameInstalled("LogFile"));
    EXPECT_FALSE(op->IsPolicyTypeNameInstalled("log"));
}

TEST_F(PolicyOperationTest, ListOfAnEmptyCacheIsNoPoliciesInstalled) {
    auto op = Make();
    ExpectThrowsNumber<QxConf::NoPoliciesInstalledError>(
        [&] { op->GetPolicyContainer("mgmt", QxConf::Selection()); }, 109);
    // The request is audited with the same number as a successful list although it ends in an
    // exception.
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{kListOk});
}

TEST_F(PolicyOperationTest, ListAnswersTheSelectedPoliciesInCacheOrder) {
    // Installed as id3, id1, id2 so that the expected order id1, id2, id3 cannot come from the
    // order of installation.
    Install({"id3", "Mem", "logfile"});
    Install({"id1", "Disk", "logfile"});
    Install({"id2", "Cpu", "snmp"});
    auto op = Make();
    struct Case {
        const char* name;
        QxConf::Selection selection;
        std::vector<std::string> ids;
    } cases[] = {
        {"all", QxConf::Selection(), {"id1", "id2", "id3"}},
        {"by type", QxConf::Selection().SetPolicyTypeName("LogFile"), {"id1", "id3"}},
        {"by id", QxConf::Selection().SetPolicyId("ID2"), {"id2"}},
        // A selection by id takes the id unchecked: an empty list, no error.
        {"by an id not installed", QxConf::Selection().SetPolicyId("nope"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases; without clearing it, the second case would see two
        // records.
        m_audit->Clear();
        EXPECT_EQ(Ids(op->GetPolicyContainer("mgmt", c.selection)), c.ids);
        EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{kListOk});
    }
    m_audit->Clear();
    // Unlike an unknown id, an unknown policy name is an error, and this request too is audited as
    // 644.
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { op->GetPolicyContainer("mgmt", QxConf::Selection().SetPolicyName("nobody")); }, 117);
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{kListOk});
}

// Other operations wait for the list only while it copies the headers: by
// the time it writes its audit record the operation mutex is free.
TEST_F(PolicyOperationTest, ListReleasesTheOperationMutexBeforeItsAuditRecord) {
    class MutexProbe : public QxMubLog::Log_t {
    public:
        // Takes a reference to the pointer, not the pointer itself, because the probe has to exist
        // before the operation that owns the mutex. The pointer must be set before the first
        // record is written, since Write dereferences it.
        explicit MutexProbe(QxMubThread::Mutex_t*& mutex) : m_mutex(mutex) {}
        bool IsDefined() const override { return true; }
        void Write(const QxMubMsg::MessageList_t&, unsigned) override {
            bool taken = false;
            // The try is made on another thread because the calling thread may itself be the
            // holder, and its own attempt would then not show whether others are kept out. The
            // join makes taken ready to be read.
            std::thread([&] {
                taken = m_mutex->TryLock();
                if (taken) m_mutex->Unlock();
            }).join();
            freeAtRecord.push_back(taken);
        }
        std::vector<bool> freeAtRecord;

    private:
        QxMubThread::Mutex_t*& m_mutex;
    };
    Install({"id1", "Disk", "logfile"});
    QxMubThread::Mutex_t* mutex = nullptr;
    auto probe = std::make_unique<MutexProbe>(mutex);
    MutexProbe* records = probe.get();
    // Declared before op, so it is destroyed after the operation that writes to it.
    AuditLog audit(std::move(probe));
    auto op = PolicyOperationTestAccess::Make({&m_control, &m_worker, &audit});
    mutex = &PolicyOperationTestAccess::OperationMutex(*op);

    EXPECT_EQ(Ids(op->GetPolicyContainer("mgmt", QxConf::Selection())), std::vector<std::string>{"id1"});
    EXPECT_THROW(op->GetPolicyContainer("mgmt", QxConf::Selection().SetPolicyName("nobody")),
                 QxConf::PolicyNotFoundError);
    // One entry per request: the list that succeeded and the one that ended in PolicyNotFoundError
    // both released the mutex first.
    EXPECT_EQ(records->freeAtRecord, (std::vector<bool>{true, true}));
}

TEST_F(PolicyOperationTest, ListHoldsCopiesThatLaterChangesDoNotReach) {
    Install({"id1", "Disk", "logfile"});
    auto op = Make();
    QxConf::PolicyHeaderImpl* cached = PolicyOperationTestAccess::Cache(*op).GetPolicyHeader(String_t("id1"));
    // Install sets none of these five, so without them the comparison below would have no
    // category, attribute, data file, signature or certificate to check.
    cached->SetCategory("c1");
    cached->SetAttribute("k", "v");
    cached->SetDataFile("a.txt", "text/xml", "sum");
    cached->AddSignature("U0lH");
    cached->SetCertificate("Q0VSVA==");

    QxConf::PolicyContainer list = op->GetPolicyContainer("mgmt", QxConf::Selection());
    // Points into list, which therefore has to stay alive for the rest of the test.
    QxConf::PolicyHeaderImpl* listed = list.GetImpl()->GetPolicyHeader(String_t("id1"));
    // With one and the same object the comparisons below would hold trivially, so the test stops
    // here in that case.
    ASSERT_NE(listed, cached);
    // Every field came along.
    EXPECT_EQ(listed->GetVersionId(), cached->GetVersionId());
    EXPECT_EQ(listed->GetName(), cached->GetName());
    EXPECT_EQ(listed->GetVersion(), cached->GetVersion());
    EXPECT_EQ(listed->GetDescription(), cached->GetDescription());
    EXPECT_EQ(listed->GetStatus(), cached->GetStatus());
    EXPECT_EQ(listed->GetOwner(), cached->GetOwner());
    EXPECT_EQ(listed->GetTypeId(), cached->GetTypeId());
    EXPECT_EQ(listed->GetTypeName(), cached->GetTypeName());
    EXPECT_EQ(listed->GetTypeVersion(), cached->GetTypeVersion());
    EXPECT_EQ(listed->GetCategory(0), "c1");
    ASSERT_EQ(listed->GetAttributesCount(), 1);
    EXPECT_EQ(listed->GetAttribute(0)->GetName(), "k");
    EXPECT_EQ(listed->GetAttribute(0)->GetValue(), "v");
    ASSERT_EQ(listed->GetDataFileCount(), 1);
    EXPECT_EQ(listed->GetDataFileEncoding(0), "text/xml");
    EXPECT_EQ(listed->GetDataFileChecksum(0), "sum");
    EXPECT_EQ(listed->GetSignatureText(0), QxMubArray::CharArray_t("U0lH"));
    EXPECT_EQ(listed->GetCertificateText(), QxMubArray::CharArray_t("Q0VSVA=="));
    EXPECT_TRUE(listed->IsDataReadAllowed());

    // Later changes of the cache do not reach the list.
    cached->SetDisabled();
    // Changes the value through the attribute object and not through the header, a second way in
    // which a shared value could reach the list.
    cached->GetAttribute(0)->SetValue("changed");
    cached->RemoveAllCategories();
    EXPECT_TRUE(listed->IsEnabled());
    EXPECT_EQ(listed->GetAttribute(0)->GetValue(), "v");
    EXPECT_EQ(listed->GetCategoryCount(), 1);
}

// --- Notifications ---------------------------------------------------------------------

TEST_F(PolicyOperationTest, SendNotifyWithNothingQueuedIsAuditedSuccess) {
    auto op = Make();
    op->SendNotify("mgmt");
    EXPECT_TRUE(m_control.Texts().empty());
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{kNotifyOk});
}

TEST_F(PolicyOperationTest, FailedCheckTriggerIsAuditedAndPassesOn) {
    auto op = Make();
    QxConf::NotifyStore& store = PolicyOperationTestAccess::Store(*op);
    // Makes control refuse texts that begin like this. The enable text has another beginning and
    // still goes out.
    m_control.Fail("CHECK_POLICY:");
    store.AddCheckNotification("logfile", "id1");
    store.AddEnableNotification("snmp", "id2");
    ExpectThrowsNumber<QxCtrl::ControlException>([&] { op->SendNotify("mgmt"); }, 91);
    // The refused check does not stop the enable notification queued after it; the exception
    // reaches the caller once that has been sent.
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"ENABLE_POLICY:snmp=id2"});
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{kNotifyFailed});
    // A refused notification is dropped, not kept for the next send.
    EXPECT_FALSE(store.IsQueued(QxConf::NotifyStore::kCheck, "logfile", "id1"));

    // The changes that send at their end only trace such a failure.
    store.AddCheckNotification("logfile", "id3");
    EXPECT_NO_THROW(PolicyOperationTestAccess::SendAllIgnoringControlFailure(*op));
    EXPECT_FALSE(store.IsQueued(QxConf::NotifyStore::kCheck, "logfile", "id3"));
}

TEST_F(PolicyOperationTest, SendStatusNotifySendsOnlyStatusChanges) {
    auto op = Make();
    QxConf::NotifyStore& store = PolicyOperationTestAccess::Store(*op);
    store.AddCheckNotification("logfile", "id1");
    store.AddDisableNotification("snmp", "id2");
    op->SendStatusNotify("conf.cluster");
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"DISABLE_POLICY:snmp=id2"});
    // The check notification was left in the queue rather than lost, and the SendNotify below
    // delivers it.
    EXPECT_TRUE(store.IsQueued(QxConf::NotifyStore::kCheck, "logfile", "id1"));
    op->SendNotify("mgmt");
    EXPECT_EQ(m_control.Texts().back(), "CHECK_POLICY:logfile=id1");
}

// --- Cache rebuild ---------------------------------------------------------------------

TEST_F(PolicyOperationTest, ReinitCacheReadsTheFilesAgain) {
    Install({"id1", "Disk", "logfile"});
    auto op = Make();
    // One file appears and one disappears after the cache was built, so the rebuild has to add id2
    // and also forget id1.
    Install({"id2", "Cpu", "snmp"});
    fs::remove(PolicyDir() / "logfile" / "id1_header.xml");
    op->ReinitCache("mgmt");
    EXPECT_EQ(Ids(op->GetPolicyContainer("mgmt", QxConf::Selection())), std::vector<std::string>{"id2"});
    EXPECT_EQ(m_audit->Numbers(), (std::vector<unsigned>{kReinitOk, kListOk}));
}

TEST_F(PolicyOperationTest, ReinitCacheWithACorruptHeaderWarnsAndKeepsTheOthers) {
    Install({"id1", "Disk", "logfile"});
    auto op = Make();
    // Broken after Make, so the construction reads good files only and the warning comes from the
    // rebuild, with number 128 instead of the 102 seen at construction.
    InstallBroken("snmp", "bad");
    ApplicationLogCapture appLog;
    EXPECT_NO_THROW(op->ReinitCache("mgmt"));
    EXPECT_EQ(appLog.Numbers(), std::vector<unsigned>{128});
    // The caller gets no exception, so the audit record is where the request shows as failed.
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{kReinitFailed});
    EXPECT_EQ(PolicyOperationTestAccess::Cache(*op).GetCount(), 1);
}

// --- Incoming files ----------------------------------------------------------------------

TEST_F(PolicyOperationTest, WriteIncomingFileWritesExactlyTheBytesAsked) {
    auto op = Make();
    QxMubIo::File_t incoming = QxConf::DirectoryImpl::GetIncomingDirectory();
    fs::path dir = incoming.GetPath().Str();
    // These 30 characters are longer than the 9 bytes written next, so a file that was not cut
    // down would keep a tail of the old text.
    std::ofstream(dir / "p_header.xml") << "an older file of the same name";

    // Both calls read from this one stream of 13 bytes: the first takes 9, the second the
    // remaining 4. Reading ahead in the first would leave too little for the second.
    QxMubIo::CharArrayInputStream_t in(QxMubArray::CharArray_t("<header/>data"));
    op->WriteIncomingFile(incoming, "p_header.xml", in, 9, true);
    op->WriteIncomingFile(incoming, "d.txt", in, 4, false);
    std::stringstream header, data;
    header << std::ifstream(dir / "p_header.xml").rdbuf();
    data << std::ifstream(dir / "d.txt").rdbuf();
    EXPECT_EQ(header.str(), "<header/>");
    EXPECT_EQ(data.str(), "data");
    // The call with true as its last argument keeps the bytes it wrote, and the later one with
    // false does not replace them.
    EXPECT_EQ(PolicyOperationTestAccess::InstallHeaderBytes(*op), QxMubArray::CharArray_t("<header/>"));

    // Length 0 is valid and still creates the file.
    QxMubIo::CharArrayInputStream_t empty(QxMubArray::CharArray_t(""));
    op->WriteIncomingFile(incoming, "empty.txt", empty, 0, false);
    EXPECT_TRUE(fs::exists(dir / "empty.txt"));
    EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
}

TEST_F(PolicyOperationTest, WriteIncomingFileRefusesBadLengthsAndNames) {
    auto op = Make();
    QxMubIo::File_t incoming = QxConf::DirectoryImpl::GetIncomingDirectory();
    fs::path dir = incoming.GetPath().Str();
    std::ofstream(dir / "kept.txt") << "old";
    struct Case {
        const char* name;
        int length;
    } cases[] = {
        {"kept.txt", -1},          // negative
        {"kept.txt", 6},           // more than the array holds: no padded file
        {"kept.txt", 2147483647},  // a forged length allocates nothing up front
        {"../escape.txt", 1},
        {"sub/file.txt", 1},
        {"..", 1},
        {".", 1},
        {"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
        // A fresh stream of 5 bytes for each case, which makes 6 the smallest length that is too
        // long.
        QxMubIo::CharArrayInputStream_t in(QxMubArray::CharArray_t("12345"));
        ExpectThrowsNumber<QxConf::ConfException>(
            [&] { op->WriteIncomingFile(incoming, c.name, in, c.length, true); }, 605);
    }
    std::stringstream kept;
    kept << std::ifstream(dir / "kept.txt").rdbuf();
    // The three bad lengths name an existing file, and its old content survives the refusals.
    EXPECT_EQ(kept.str(), "old");
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "sub"));
    // The calls passed true, yet a refused file leaves no header bytes behind.
    EXPECT_TRUE(PolicyOperationTestAccess::InstallHeaderBytes(*op).IsEmpty());
}

TEST_F(PolicyOperationTest, WriteIncomingFileIntoAMissingDirectoryIs605) {
    auto op = Make();
    QxMubIo::CharArrayInputStream_t in(QxMubArray::CharArray_t("abc"));
    // The directory is not created on demand; a failure to open the file is reported with the same
    // number as a bad name or length.
    ExpectThrowsNumber<QxConf::ConfException>(
        [&] { op->WriteIncomingFile(QxMubIo::File_t(String_t((m_root / "missing").string())), "f", in, 3, false); },
        605);
}

}  // namespace
