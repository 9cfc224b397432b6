// What a start does with the intent record of a change that did not end,
// and what a commit whose moves fail leaves for the next operation.

#include <QxConf/IntentRecord.h>
#include <QxConf/PolicyCommit.h>

#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>

#include "OperationFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace OpsTest;
using QxConf::DirectoryImpl;
using QxConf::IntentRecord;

// Refuses every rename, so that a move has to copy and its last step fails.
class RefusingRenamer : public DirectoryImpl::Renamer_i {
public:
    RefusingRenamer() : m_previous(DirectoryImpl::SetRenamer(this)) {}
    ~RefusingRenamer() override { DirectoryImpl::SetRenamer(m_previous); }
    bool Rename(const QxMubIo::File_t&, const QxMubIo::File_t&) override { return false; }

private:
    DirectoryImpl::Renamer_i* m_previous;
};

class PolicyCommitTest : public OperationTest {
protected:
    PolicyCommitTest() { m_previousLog = QxMubLog::SetApplicationLog(&m_log); }
    ~PolicyCommitTest() override { QxMubLog::SetApplicationLog(m_previousLog); }

    fs::path CommitDir() const { return DirectoryImpl::GetCommitDirectory().GetPath().Str(); }
    fs::path Record() const { return CommitDir() / "intent"; }

    // A start of the node over the same data root.
    void Restart() {
        m_op.reset();
        m_workers.push_back(std::make_unique<QxTest::RecordingSettingsWorker>());
        m_op = QxConf::PolicyOperationTestAccess::Make({&m_control, m_workers.back().get(), m_auditLog.get()});
    }

    void PutRecord(const IntentRecord& record) {
        const auto bytes = record.Serialize();
        Put(Record(), std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
    }

    // A settings worker starts once: one per start.
    std::vector<std::unique_ptr<QxTest::RecordingSettingsWorker>> m_workers;
    QxTest::RecordingLog m_log;
    QxMubLog::Log_t* m_previousLog = nullptr;
};

TEST_F(PolicyCommitTest, ARecordInPlaceIsCarriedOutAtTheStart) {
    Install(TestPolicy().Id("a").File("d1", "old"));
    // What a kill after the record was synced leaves: the staged file, the
    // record, nothing moved yet.
    Put(IncomingDir() / "d1", "new");
    IntentRecord record;
    IntentRecord::Change change;
    change.type = "logfile";
    change.id = "a";
    change.name = "Disk";
    change.moves.push_back({IntentRecord::kIncoming, "", "d1", {"logfile", "d1"}});
    record.changes.push_back(change);
    PutRecord(record);

    Restart();
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "d1"), "new");
    EXPECT_FALSE(fs::exists(Record()));
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"CHECK_POLICY:logfile=a"});
    const auto lines = m_log.Texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("policy 'Disk' (id 'a', type 'logfile')"), std::string::npos) << lines[0];

    // Done once: the next start has nothing to tell.
    m_control.Clear();
    Restart();
    EXPECT_TRUE(m_control.Texts().empty());
}

// Two changes of one package name the same data file: the first stops
// listing it, the second moves its own file there. A kill after both were
// carried out, before the record went, must not let the replay of the first
// delete what the second put in place.
TEST_F(PolicyCommitTest, AReplayDeletesNoFileThatALaterChangeMovedInPlace) {
    Install(TestPolicy().Id("a").File("shared", "a's"));
    Put(PolicyDir() / "logfile" / "shared", "b's");  // moved before the kill
    IntentRecord record;
    IntentRecord::Change stops;
    stops.type = "logfile";
    stops.id = "a";
    stops.name = "Disk";
    stops.deleteAfter.push_back({"logfile", "shared"});
    IntentRecord::Change takes;
    takes.type = "logfile";
    takes.id = "b";
    takes.name = "Other";
    takes.moves.push_back({IntentRecord::kIncoming, "", "s-b", {"logfile", "shared"}});
    record.changes = {stops, takes};
    PutRecord(record);

    Restart();
    EXPECT_FALSE(fs::exists(Record()));
    ASSERT_TRUE(fs::exists(PolicyDir() / "logfile" / "shared"));
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "shared"), "b's");

    // Killed before the second change's move: the replay still ends with it.
    Put(IncomingDir() / "s-b", "b's again");
    PutRecord(record);
    Restart();
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "shared"), "b's again");
}

TEST_F(PolicyCommitTest, ARecordThatCannotBeReadIsReportedAndDropped) {
    Install(TestPolicy().Id("a").File("d1", "kept"));
    IntentRecord outside;
    IntentRecord::Change change;
    change.type = "..";
    change.deleteAfter.push_back({"..", "victim"});
    change.deleteAfter.push_back({"logfile", "../../victim"});
    outside.changes.push_back(change);
    const auto valid = outside.Serialize();
    const std::string whole(reinterpret_cast<const char*>(valid.Data()), valid.Size());
    const struct {
        const char* what;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"empty", "", true},
        {"foreign", "not a record at all", true},
        {"cut", whole.substr(0, whole.size() - 3), true},
        {"names that leave their directory", whole, false},
    };
    Put(m_root / "datafiles" / "victim", "keep me");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.Clear();
        Put(Record(), c.bytes);
        Restart();
        EXPECT_FALSE(fs::exists(Record()));
        EXPECT_EQ(Slurp(m_root / "datafiles" / "victim"), "keep me");
        EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "d1"), "kept");
        ASSERT_NE(Cached("a"), nullptr);
        const auto lines = m_log.Texts();
        const bool reported = std::any_of(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.find("cannot be completed") != std::string::npos; });
        EXPECT_EQ(reported, c.damaged);
    }
}

TEST_F(PolicyCommitTest, AFailedMoveIsCompletedByTheNextOperation) {
    Install(TestPolicy().Id("a").Version("1").File("d1", "old"));
    {
        RefusingRenamer refuse;
        EXPECT_THROW(Install(TestPolicy().Id("a").Version("2").File("d1", "new")), QxMubIo::IOException_t);
    }
    // The record stays, and so do its staged files.
    EXPECT_TRUE(fs::exists(Record()));
    EXPECT_EQ(Cached("a")->GetVersion(), "1");

    Op().ReinitCache("mgmt01");
    EXPECT_FALSE(fs::exists(Record()));
    EXPECT_EQ(Cached("a")->GetVersion(), "2");
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "d1"), "new");
    EXPECT_TRUE(IncomingNames().empty());
}

}  // namespace
