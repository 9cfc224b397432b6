// The policy forwarder against a recording transport: what each operation
// sends (method, request kind, mode, "PolicyString1", selection, options,
// target id), what it refuses before sending, and that the transport's
// exceptions reach the caller unchanged.

#include <QxConf/ConfException.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyForwarderImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/RemoteProtocol.h>

#include "ExpectMessage.h"
#include "PolicyFixture.h"
#include "RecordingTransport.h"
#include "ScopedEnv.h"
#include "SelfAssign.h"
#include "TempDir.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using QxConf::PolicyForwarder;
using QxConf::Selection;
using QxMubStr::String_t;
namespace RP = QxConf::RemoteProtocol;

// Makes calls on a PolicyForwarder whose implementation writes to a recording transport, then
// compares the recorded requests with the calls made. The fixture keeps its own pointer to the
// transport given to the forwarder, so a test acts first and reads back through Last, Sent or
// Count afterwards. Refusals are recognised by their catalog number together with a request count
// that has not moved. In the other direction, listAnswer is what a list brings back and failWith
// is what the transport throws. The copy test needs no transport and works on forwarders built
// without arguments or from one another.
class PolicyForwarderTest : public ::testing::Test {
protected:
    QxTest::TempDir m_root{"qxforwarder"};
    // Has to stay declared after m_root: members are initialised in declaration order, and this
    // one reads the directory's path. Destruction runs in reverse, so the variable's guard goes
    // before the directory does.
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    std::shared_ptr<QxTest::RecordingTransport> m_transport = std::make_shared<QxTest::RecordingTransport>();
    // Built from m_transport, so it must come after it; declared earlier, it would read a pointer
    // that is not constructed yet.
    PolicyForwarder m_forwarder{new QxConf::PolicyForwarderImpl(m_transport)};
};

// The mixed case matters: the requests are expected to carry "logfile", so every use of this
// selection also shows that the type name is lower-cased before it reaches the transport.
Selection ByType() { return Selection().SetPolicyTypeName("LogFile"); }

// One row of the table. A nonzero refusedWith makes the row a refusal, for which mode and string1
// are not looked at; otherwise both are compared with the recorded request.
struct OperationCase {
    const char* what;
    // Takes the forwarder as const, so the generic lambdas of the table compile only while the
    // operations are const methods.
    std::function<void(const PolicyForwarder&)> call;
    std::int32_t mode;                  // 0: refused before sending
    // Must hold a value in a row that is sent, because the loop dereferences it without asking;
    // refused rows leave it empty.
    std::optional<std::string> string1; // what "PolicyString1" carries
    unsigned refusedWith = 0;           // catalog number of the refusal
};

// Adding and removing treat the same text differently. AddCategory turns "  db  " into "db" and
// refuses three blanks with 151, while RemoveCategory sends " db " and even the blanks as given
// and refuses only empty or null text, with 152. Likewise " color " and " blue " are added as
// "color=blue" but removed as " color = blue ".
TEST_F(PolicyForwarderTest, EachOperationSendsItsModeAndText) {
    const String_t h("node7");
    // A name containing '=' is refused with 71 for adding and removing alike, so the first '=' in
    // a sent attribute text ends the name. A value containing one is accepted for adding, where
    // "a" and "x=y" give "a=x=y", but refused for removing.
    const OperationCase cases[] = {
        {"remove", [&](auto& f) { f.Remove(h, ByType()); }, RP::kModeRemove, "", 0},
        {"enable", [&](auto& f) { f.Enable(h, ByType()); }, RP::kModeEnable, "", 0},
        {"disable", [&](auto& f) { f.Disable(h, ByType()); }, RP::kModeDisable, "", 0},
        {"add category trimmed", [&](auto& f) { f.AddCategory(h, "  db  ", ByType()); }, RP::kModeAddCategory,
         "db", 0},
        {"add category of blanks", [&](auto& f) { f.AddCategory(h, "   ", ByType()); }, 0, {}, 151},
        {"add empty category", [&](auto& f) { f.AddCategory(h, "", ByType()); }, 0, {}, 151},
        {"remove category keeps blanks", [&](auto& f) { f.RemoveCategory(h, " db ", ByType()); },
         RP::kModeRemoveCategory, " db ", 0},
        {"remove category of blanks", [&](auto& f) { f.RemoveCategory(h, "   ", ByType()); },
         RP::kModeRemoveCategory, "   ", 0},
        {"remove empty category", [&](auto& f) { f.RemoveCategory(h, "", ByType()); }, 0, {}, 152},
        {"remove null category", [&](auto& f) { f.RemoveCategory(h, String_t(), ByType()); }, 0, {}, 152},
        {"remove all categories", [&](auto& f) { f.RemoveAllCategories(h, ByType()); },
         RP::kModeRemoveAllCategories, "", 0},
        {"set owner", [&](auto& f) { f.SetOwner(h, " ops ", ByType()); }, RP::kModeSetOwner, " ops ", 0},
        {"set empty owner", [&](auto& f) { f.SetOwner(h, "", ByType()); }, RP::kModeSetOwner, "", 0},
        {"add attribute trimmed", [&](auto& f) { f.AddAttribute(h, " color ", " blue ", ByType()); },
         RP::kModeAddAttribute, "color=blue", 0},
        {"add attribute, empty value", [&](auto& f) { f.AddAttribute(h, "color", "", ByType()); },
         RP::kModeAddAttribute, "color=", 0},
        {"add attribute, '=' in name", [&](auto& f) { f.AddAttribute(h, "a=b", "x", ByType()); }, 0, {}, 71},
        {"add attribute, blank name", [&](auto& f) { f.AddAttribute(h, "  ", "x", ByType()); }, 0, {}, 70},
        {"add attribute, '=' in value", [&](auto& f) { f.AddAttribute(h, "a", "x=y", ByType()); },
         RP::kModeAddAttribute, "a=x=y", 0},
        {"remove attribute as given", [&](auto& f) { f.RemoveAttribute(h, " color ", " blue ", ByType()); },
         RP::kModeRemoveAttribute, " color = blue ", 0},
        {"remove attribute, empty value", [&](auto& f) { f.RemoveAttribute(h, "color", "", ByType()); }, 0, {},
         70},
        {"remove attribute, '=' in value", [&](auto& f) { f.RemoveAttribute(h, "color", "a=b", ByType()); }, 0,
         {}, 71},
        {"remove attribute, '=' in name", [&](auto& f) { f.RemoveAttribute(h, "a=b", "x", ByType()); }, 0, {},
         71},
        {"remove all attributes", [&](auto& f) { f.RemoveAllAttributes(h, ByType()); },
         RP::kModeRemoveAllAttributes, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The transport is not cleared between rows, so each row measures against the count it
        // found.
        const std::size_t before = m_transport->Count();
        if (c.refusedWith != 0) {
            ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { c.call(m_forwarder); }, c.refusedWith);
            // Catches an operation that throws the right error but only after its request has gone
            // out.
            EXPECT_EQ(m_transport->Count(), before) << "nothing may be sent";
            continue;
        }
        c.call(m_forwarder);
        // Fatal on purpose: without a new request, Last would answer the one of an earlier row and
        // the comparisons would mislead. It also ends the test for the rows that follow.
        ASSERT_EQ(m_transport->Count(), before + 1);
        const auto sent = m_transport->Last();
        EXPECT_EQ(sent.operation, "selection");
        EXPECT_EQ(sent.method, "policyOp");
        EXPECT_EQ(sent.requestKind, RP::kSelectionRequest);
        EXPECT_EQ(sent.mode, c.mode);
        EXPECT_EQ(sent.host, "node7");
        // Checked apart from the text, because operations without a text of their own must send an
        // empty string and not a null one.
        EXPECT_FALSE(sent.string1.IsNull());
        EXPECT_EQ(sent.string1.Str(), *c.string1);
        EXPECT_EQ(sent.selectionKind, QxConf::SelectPolicyTypeName);
        EXPECT_EQ(sent.selectionValue, "logfile");
        EXPECT_TRUE(sent.notify) << "the default options notify";
        EXPECT_EQ(sent.targetId, "");
    }
}

// Each operation that takes options must pass them on, so there is one call for each of the ten.
TEST_F(PolicyForwarderTest, OptionsTravelWithTheRequest) {
    // Both values differ from what a call without options sends, which is notify true and an empty
    // target id; an operation that dropped its options would therefore show.
    const auto options = PolicyForwarder::Options().SetNotify(false).SetTargetID("agent7");
    const std::function<void()> calls[] = {
        [&] { m_forwarder.Remove("n", ByType(), options); },
        [&] { m_forwarder.Enable("n", ByType(), options); },
        [&] { m_forwarder.Disable("n", ByType(), options); },
        [&] { m_forwarder.AddCategory("n", "c", ByType(), options); },
        [&] { m_forwarder.RemoveCategory("n", "c", ByType(), options); },
        [&] { m_forwarder.RemoveAllCategories("n", ByType(), options); },
        [&] { m_forwarder.SetOwner("n", "o", ByType(), options); },
        [&] { m_forwarder.AddAttribute("n", "a", "v", ByType(), options); },
        [&] { m_forwarder.RemoveAttribute("n", "a", "v", ByType(), options); },
        [&] { m_forwarder.RemoveAllAttributes("n", ByType(), options); },
    };
    for (const auto& call : calls) call();
    const auto sent = m_transport->Sent();
    // Ten calls must leave ten requests; only then does the loop speak for all the operations.
    ASSERT_EQ(sent.size(), std::size(calls));
    for (const auto& r : sent) {
        // The recorded request carries no label, so the mode number tells which operation failed.
        SCOPED_TRACE(r.mode);
        EXPECT_FALSE(r.notify);
        EXPECT_EQ(r.targetId, "agent7");
    }
}

TEST_F(PolicyForwarderTest, NotifyAndReinitCacheSendAllPoliciesAndTheTargetId) {
    m_forwarder.Notify("n");
    m_forwarder.Notify("n", "agent7");
    // Called on the implementation, which shares the fixture's transport, so its request lands in
    // the same record as the two notifications.
    m_forwarder.GetImpl()->ReinitCache("n", "agent8");
    const auto sent = m_transport->Sent();
    // Guards the indexing that follows, since modes and targets hold exactly three entries.
    ASSERT_EQ(sent.size(), 3u);
    const std::int32_t modes[] = {RP::kModeNotify, RP::kModeNotify, RP::kModeReinitCache};
    const char* targets[] = {"", "agent7", "agent8"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].method, "policyOp");
        EXPECT_EQ(sent[i].mode, modes[i]);
        EXPECT_EQ(sent[i].targetId, targets[i]);
        EXPECT_EQ(sent[i].string1.Str(), "");
        // These calls take no selection from the caller; the request still carries one, of the
        // kind that selects all, with an empty value.
        EXPECT_EQ(sent[i].selectionKind, QxConf::SelectAll);
        EXPECT_EQ(sent[i].selectionValue, "");
        EXPECT_TRUE(sent[i].notify);
    }
}

TEST_F(PolicyForwarderTest, ListAnswersTheTransportsContainerWithTheTargetId) {
    QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
    header->SetContainerId("pol-1");
    header->SetName("Disk");
    header->SetTypeName("logfile");
    // The answer has to be filled before List is called, as the recording transport hands back
    // what it holds then.
    m_transport->listAnswer.GetImpl()->Add(header.Get());

    const QxConf::PolicyContainer listed = m_forwarder.List("n", Selection().SetPolicyName("Disk"));
    EXPECT_EQ(listed.GetCount(), 1);
    EXPECT_EQ(listed.GetPolicyHeader(0).GetContainerId().Str(), "pol-1");
    m_forwarder.List("n", Selection(), "agent7");

    const auto sent = m_transport->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].operation, "list");
    EXPECT_EQ(sent[0].method, "list");
    EXPECT_EQ(sent[0].requestKind, RP::kListRequest);
    EXPECT_EQ(sent[0].targetId, "");
    EXPECT_EQ(sent[0].selectionKind, QxConf::SelectPolicyName);
    // A policy name keeps its case, unlike the type name, which arrives in lower case.
    EXPECT_EQ(sent[0].selectionValue, "Disk");
    EXPECT_EQ(sent[1].targetId, "agent7");
    // A Selection on which nothing was set travels as SelectAll.
    EXPECT_EQ(sent[1].selectionKind, QxConf::SelectAll);
}

TEST_F(PolicyForwarderTest, InstallSendsTheArrayOfTheHeaderAndItsDataFiles) {
    // One data file has content and the other is empty, so the array must account for a file of no
    // bytes as well.
    const auto header = OpsTest::WritePolicy(m_root / "src",
                                             OpsTest::TestPolicy().Id("pol-1").File("d1", "one").File("d2", ""));
    m_forwarder.Install("node7", header, QxConf::InstallOptions().SetTargetID("agent7").SetNotify(false));
    m_forwarder.Install("node7", header);

    const auto sent = m_transport->Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].operation, "install");
    EXPECT_EQ(sent[0].method, "install");
    EXPECT_EQ(sent[0].requestKind, RP::kInstallRequest);
    EXPECT_EQ(sent[0].installMethod, RP::kInstallPolicy);
    EXPECT_EQ(sent[0].fileName, "pol-1_header.xml");
    // The expected bytes are built from the same header file by the fixture's helper, not written
    // out here.
    EXPECT_EQ(sent[0].bytes, OpsTest::ArrayOf(header));
    EXPECT_EQ(sent[0].targetId, "agent7");
    EXPECT_FALSE(sent[0].notify);
    EXPECT_EQ(sent[1].targetId, "") << "default install options";
    EXPECT_TRUE(sent[1].notify);
}

// Each bad file gets past the checks that come with other numbers, so that the number names the
// one reason for the refusal.
TEST_F(PolicyForwarderTest, InstallRefusesFilesThatCannotBePolicyHeaders) {
    const auto header = OpsTest::WritePolicy(m_root / "src", OpsTest::TestPolicy().Id("pol-1").File("d1", "x"));
    // Has the content of a valid header, so only the capital H in its name can bring about the
    // 149.
    OpsTest::Put(m_root / "src" / "a_Header.xml", OpsTest::Slurp(m_root / "src" / "pol-1_header.xml"));
    // A directory with the right suffix passes the name check and is refused for what it is, with
    // 150.
    std::filesystem::create_directories(m_root / "dir_header.xml");
    const auto missingData = OpsTest::WritePolicy(m_root / "other", OpsTest::TestPolicy().Id("pol-2").File("d9", "x"));
    // The header stays behind and still names d9, so the failure comes from collecting the data
    // files, not from the header's own path.
    std::filesystem::remove(m_root / "other" / "d9");

    const auto path = [&](const std::string& p) { return QxMubIo::File_t((m_root / p).string()); };
    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { m_forwarder.Install("n", path("src/a_Header.xml")); },
                                                    149, "suffix compared exactly");
    ExpectThrowsNumber<QxMubIo::FileNotFoundException_t>(
        [&] { m_forwarder.Install("n", path("src/gone_header.xml")); }, 611, "missing");
    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { m_forwarder.Install("n", path("dir_header.xml")); }, 150,
                                                    "directory");
    ExpectThrowsNumber<QxConf::PolicyFileException>([&] { m_forwarder.Install("n", QxMubIo::File_t()); }, 148,
                                                    "null file");
    ExpectThrowsNumber<QxConf::ConfException>([&] { m_forwarder.Install("n", missingData); }, 610,
                                              "missing data file");
    // One look at the end covers all five refusals: none of them reached the transport.
    EXPECT_EQ(m_transport->Count(), 0u);
}

TEST_F(PolicyForwarderTest, TheTransportsExceptionsPassUnchanged) {
    m_transport->failWith = [] {
        throw QxConf::PolicyNotFoundError(QxMubMsg::CreateWarn_t(String_t("from the node")));
    };
    // Catching by exact type and comparing the text shows that the exception was neither wrapped
    // nor given a new message on its way to the caller.
    auto e = CatchAs<QxConf::PolicyNotFoundError>([&] { m_forwarder.Enable("n", ByType()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetMessageList()[0].GetText().Str(), "from the node");
    EXPECT_THROW(m_forwarder.List("n", ByType()), QxConf::PolicyNotFoundError);
}

TEST_F(PolicyForwarderTest, CopiesShareOneImplementationAndMessenger) {
    // Held in an optional so that the test can destroy it at a chosen point while the copy lives
    // on.
    std::optional<PolicyForwarder> first(std::in_place);
    PolicyForwarder second(*first);
    EXPECT_EQ(first->GetImpl(), second.GetImpl());
    EXPECT_FALSE(first->GetTlkMessenger().IsNull());
    EXPECT_EQ(first->GetTlkMessenger().Impl(), second.GetTlkMessenger().Impl());
    first.reset();
    EXPECT_FALSE(second.GetTlkMessenger().IsNull()) << "the copy left is still usable";

    PolicyForwarder other;
    // The default-made forwarder gives up its own implementation here and takes the shared one.
    other = second;
    QxTest::AssignToItself(other);
    EXPECT_EQ(other.GetImpl(), second.GetImpl());
}

}  // namespace
