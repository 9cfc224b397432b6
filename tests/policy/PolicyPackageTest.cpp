// The policy package client against a recording transport: the package
// layout, the collecting and packed states, and what a failed AddPolicy
// leaves behind.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyArrayReader.h>
#include <QxConf/PolicyPackage.h>
#include <QxConf/PolicyPackageImpl.h>
#include <QxConf/RemoteProtocol.h>

#include "ExpectMessage.h"
#include "PolicyFixture.h"
#include "RecordingTransport.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QxMub/ConnectException_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalStateError_t.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using QxConf::PolicyPackage;
namespace RP = QxConf::RemoteProtocol;

// The test keeps a reference to the transport that the package sends through, so it can read back
// each request or make a send fail. The members depend on their order: the package is built last,
// from the transport.
class PolicyPackageTest : public ::testing::Test {
protected:
    // Uses the id for the directory and the name as well, so policies with different ids never
    // share files.
    QxMubIo::File_t Policy(const std::string& id, const std::string& data) {
        return OpsTest::WritePolicy(m_root / id, OpsTest::TestPolicy().Id(id).Name(id).File("data.cfg", data));
    }

    QxTest::TempDir m_root{"qxpackage"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    std::shared_ptr<QxTest::RecordingTransport> m_transport = std::make_shared<QxTest::RecordingTransport>();
    PolicyPackage m_package{new QxConf::PolicyPackageImpl(m_transport)};
};

// Added as b, then a, so a package sorted by id or by time of writing would not match. The empty
// data of pol-b shows that a policy with a zero-length file still gets its array.
TEST_F(PolicyPackageTest, APackageIsTheCountThenTheArraysInTheOrderAdded) {
    const auto a = Policy("pol-a", "alpha");
    const auto b = Policy("pol-b", "");
    m_package.AddPolicy(b);
    m_package.AddPolicy(a);
    m_package.Install("node7", QxConf::InstallOptions().SetTargetID("agent7"));

    ASSERT_EQ(m_transport->Count(), 1u);
    const auto sent = m_transport->Last();
    EXPECT_EQ(sent.method, "install");
    EXPECT_EQ(sent.requestKind, RP::kInstallRequest);
    EXPECT_EQ(sent.installMethod, RP::kInstallPackage);
    EXPECT_EQ(sent.fileName, "");
    EXPECT_EQ(sent.host, "node7");
    EXPECT_EQ(sent.targetId, "agent7");
    EXPECT_EQ(sent.bytes, OpsTest::PackageOf({OpsTest::ArrayOf(b), OpsTest::ArrayOf(a)}));

    // Reads the count back from the start of the bytes sent, independently of how PackageOf lays
    // them out.
    QxConf::PolicyArrayReader reader(sent.bytes);
    EXPECT_EQ(reader.ReadPolicyCount(), 2);
}

TEST_F(PolicyPackageTest, InstallWithoutPoliciesIsRefused) {
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { m_package.Install("n"); }, 613);
    // The refusal comes before the transport is called, so not even an empty request goes out.
    EXPECT_EQ(m_transport->Count(), 0u);
}

// The first Install closes the package: a second one to another host is allowed, but a further
// policy is refused with 612.
TEST_F(PolicyPackageTest, InstallPacksOnceAndAddingAfterwardsIsRefused) {
    m_package.AddPolicy(Policy("pol-a", "alpha"));
    m_package.Install("node7");
    m_package.Install("node8");
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { m_package.AddPolicy(Policy("pol-b", "beta")); }, 612);

    const auto sent = m_transport->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, sent[1].bytes);
    // Equal bytes could also come from packing twice; only the equal address rules that out.
    EXPECT_EQ(sent[0].bytesAddress, sent[1].bytesAddress) << "both sends carry the one packed block";
    EXPECT_EQ(sent[1].host, "node8");
    EXPECT_TRUE(sent[1].notify) << "default install options";
}

// Whichever thread comes first packs, and the other three must send that same block. All are
// joined before the records are read.
TEST_F(PolicyPackageTest, ConcurrentInstallsPackOnce) {
    m_package.AddPolicy(Policy("pol-a", "alpha"));
    m_package.AddPolicy(Policy("pol-b", "beta"));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([this] { m_package.Install("node7"); });
    for (auto& t : threads) t.join();
    const auto sent = m_transport->Sent();
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& r : sent) EXPECT_EQ(r.bytesAddress, sent[0].bytesAddress);
}

// Clear undoes both states: the package is empty again, so Install gives 613, and it is open
// again, so AddPolicy no longer gives 612.
TEST_F(PolicyPackageTest, ClearStartsANewPackage) {
    EXPECT_FALSE(m_package.IsInit());
    const auto a = Policy("pol-a", "alpha");
    const auto b = Policy("pol-b", "beta");
    m_package.AddPolicy(a);
    EXPECT_TRUE(m_package.IsInit());
    m_package.Install("n");
    m_package.Clear();
    EXPECT_FALSE(m_package.IsInit());
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>([&] { m_package.Install("n"); }, 613);

    m_package.AddPolicy(b);
    m_package.AddPolicy(a);
    // The same policy a second time is neither merged nor refused: the package holds three arrays,
    // b, a, b.
    m_package.AddPolicy(b);
    m_package.Install("n");
    const auto last = m_transport->Last();
    EXPECT_EQ(last.bytes, OpsTest::PackageOf({OpsTest::ArrayOf(b), OpsTest::ArrayOf(a), OpsTest::ArrayOf(b)}));
}

// Tried on an empty package and on one holding a policy. The first must not count as filled after
// the failure, and the second must send a count of 1 with pol-a's array alone.
TEST_F(PolicyPackageTest, APolicyThatCannotBeReadLeavesThePackageAsItWas) {
    const auto a = Policy("pol-a", "alpha");
    const auto broken = Policy("pol-x", "x");
    // Removed after the policy was written, so the header still names a data file that is gone.
    std::filesystem::remove(m_root / "pol-x" / "data.cfg");

    ExpectThrowsNumber<QxConf::ConfException>([&] { m_package.AddPolicy(broken); }, 610, "data file missing");
    EXPECT_FALSE(m_package.IsInit());
    m_package.AddPolicy(a);
    ExpectThrowsNumber<QxConf::ConfException>([&] { m_package.AddPolicy(broken); }, 610);
    m_package.Install("n");
    EXPECT_EQ(m_transport->Last().bytes, OpsTest::PackageOf({OpsTest::ArrayOf(a)}));
}

// Packing happens before sending and is not undone when the send throws, so the package refuses
// new policies although no send has succeeded yet.
TEST_F(PolicyPackageTest, AFailedSendStaysPackedSoARetrySendsTheSameBytes) {
    m_package.AddPolicy(Policy("pol-a", "alpha"));
    m_transport->failWith = [] {
        throw QxMubNet::ConnectException_t(QxMubMsg::CreateError_t(QxMubStr::String_t("down")));
    };
    EXPECT_THROW(m_package.Install("n"), QxMubNet::ConnectException_t);
    m_transport->failWith = nullptr;
    EXPECT_THROW(m_package.AddPolicy(Policy("pol-b", "beta")), QxMubMsg::IllegalStateError_t);
    m_package.Install("n");
    const auto sent = m_transport->Sent();
    // The transport records the failed attempt too, so the first entry is the failed send and the
    // second the retry.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, sent[1].bytes);
}

// A copy refers to the same implementation, so a policy added through one is seen through the
// other.
TEST_F(PolicyPackageTest, CopiesShareOnePackage) {
    PolicyPackage copy = m_package;
    copy.AddPolicy(Policy("pol-a", "alpha"));
    EXPECT_TRUE(m_package.IsInit());
    EXPECT_EQ(copy.GetImpl(), m_package.GetImpl());

    // Built without a transport, a package still has a messenger, and its copy uses the same one.
    PolicyPackage own;
    PolicyPackage second(own);
    EXPECT_FALSE(own.GetTlkMessenger().IsNull());
    EXPECT_EQ(own.GetTlkMessenger().Impl(), second.GetTlkMessenger().Impl());
}

}  // namespace
