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

struct Case {
    const char* name;
    std::function<void(PolicyOperation&)> run;
};

class AuditWriteFailureTest : public OperationTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AuditWriteFailureTest, TheCallerLearnsThatTheRecordIsMissing) {
    Install(TestPolicy().Id("a").Name("A").Status("disabled").File("da", "1"));
    Install(TestPolicy().Id("b").Name("B").Status("disabled").File("db", "2"));
    m_audit->Fail();

    bool threw = false;
    try {
        GetParam().run(Op());
    } catch (const QxMubMsg::Exception_t& e) {
        threw = true;
        EXPECT_NE(e.GetMessageList().Format(16).Find("No space left"), QxMubStr::String_t::npos)
            << e.GetMessageList().Format(16).Str();
    }
    EXPECT_TRUE(threw) << GetParam().name << " reported success without its record";

    // Whatever the operation changed, the cache says the same as the files.
    for (const char* id : {"a", "b"}) {
        const bool onDisk = fs::exists(HeaderPath("logfile", id));
        QxConf::PolicyHeaderImpl* cached = Cached(id);
        EXPECT_EQ(cached != nullptr, onDisk) << GetParam().name << " " << id;
        if (cached && onDisk) {
            EXPECT_EQ(Slurp(HeaderPath("logfile", id)).find(">enabled<") != std::string::npos,
                      cached->IsEnabled()) << GetParam().name << " " << id;
        }
    }
}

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
