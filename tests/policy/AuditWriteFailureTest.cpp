// An audit record that cannot be written (a full disk): every operation
// reports it to its caller, and the change it made stays whole, cache and
// files in step.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyOperations_i.h>

#include <QxMub/Exception_t.h>

#include "OperationFixture.h"

#include <functional>

namespace {

using namespace OpsTest;
using QxConf::PolicyOperation;

// The name labels the messages and becomes the suffix of the test name, so it has to be unique and
// made of letters, digits and underscores.
struct Case {
    const char* name;
    std::function<void(PolicyOperation&)> run;
};

class AuditFailureFixture : public OperationTest {
protected:
    // The policies go in first, because an install writes a record too and would itself throw on a
    // failing log. Both start as disabled, which gives the "enable" case something to change.
    void InstallTwoAndFailTheLog() {
        Install(TestPolicy().Id("a").Name("A").Status("disabled").File("da", "1"));
        Install(TestPolicy().Id("b").Name("B").Status("disabled").File("db", "2"));
        m_audit->Fail();
    }

    // Whatever the operation changed, the cache says the same as the files.
    void ExpectCacheInStepWithFiles(const char* operation) {
        // The outcome itself is not prescribed: a policy may be gone or present, as long as cache
        // and disk agree. "c" exists only in the install test; elsewhere it has to be absent from
        // both.
        for (const char* id : {"a", "b", "c"}) {
            const bool onDisk = fs::exists(HeaderPath("logfile", id));
            QxConf::PolicyHeaderImpl* cached = Cached(id);
            EXPECT_EQ(cached != nullptr, onDisk) << operation << " " << id;
            if (cached && onDisk) {
                // The angle brackets belong to the search, so that only the complete element value
                // counts as enabled.
                EXPECT_EQ(Slurp(HeaderPath("logfile", id)).find(">enabled<") != std::string::npos,
                          cached->IsEnabled()) << operation << " " << id;
            }
        }
    }

    static void ExpectNoSpaceLeft(const QxMubMsg::Exception_t& e) {
        EXPECT_NE(e.GetMessageList().Format(16).Find("No space left"), QxMubStr::String_t::npos)
            << e.GetMessageList().Format(16).Str();
    }
};

// The parameter is added in a class of its own, which leaves AuditFailureFixture usable for the
// plain install test below.
class AuditWriteFailureTest : public AuditFailureFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(AuditWriteFailureTest, TheCallerLearnsThatTheRecordIsMissing) {
    InstallTwoAndFailTheLog();
    // A flag instead of EXPECT_THROW, because the content of the exception is examined too and the
    // cache comparison has to run whether or not it was thrown.
    bool threw = false;
    try {
        GetParam().run(Op());
    } catch (const QxMubMsg::Exception_t& e) {
        threw = true;
        ExpectNoSpaceLeft(e);
    }
    EXPECT_TRUE(threw) << GetParam().name << " reported success without its record";
    ExpectCacheInStepWithFiles(GetParam().name);
}

// An install whose record cannot be written: its files are in place, so the
// cache must hold the policy too.
TEST_F(AuditFailureFixture, AnInstallWithoutItsRecordLeavesItsPolicyCached) {
    InstallTwoAndFailTheLog();
    bool threw = false;
    try {
        Install(TestPolicy().Id("c").Name("C").Status("enabled").File("dc", "3"));
    } catch (const QxMubMsg::Exception_t& e) {
        threw = true;
        ExpectNoSpaceLeft(e);
    }
    EXPECT_TRUE(threw) << "install reported success without its record";
    ExpectCacheInStepWithFiles("install");
}

// Built by a lambda called on the spot, so that the object can be const although its option is set
// through a setter. The operations below use it without capturing it, since it has static storage
// duration.
const QxConf::PolicyForwarder::OptionsImpl kQuiet = [] {
    QxConf::PolicyForwarder::OptionsImpl o;
    o.SetNotify(false);
    return o;
}();

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, AuditWriteFailureTest,
    ::testing::Values(
        Case{"remove", [](PolicyOperation& op) { op.Remove("mgmt01", All(), kQuiet); }},
        Case{"enable", [](PolicyOperation& op) { op.SetStatus("mgmt01", All(), QxConf::PolicyOperations_i::kEnable, kQuiet); }},
        Case{"list", [](PolicyOperation& op) { op.GetPolicyContainer("mgmt01", All()); }},
        Case{"owner", [](PolicyOperation& op) { op.SetOwner("mgmt01", "ops", All(), kQuiet); }},
        Case{"category",
             [](PolicyOperation& op) {
                 op.ModifyCategory("mgmt01", "c1", All(), kQuiet, QxConf::PolicyOperations_i::kAddCategory);
             }},
        Case{"notify", [](PolicyOperation& op) { op.SendNotify("mgmt01"); }},
        Case{"reinit", [](PolicyOperation& op) { op.ReinitCache("mgmt01"); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
