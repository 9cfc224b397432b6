// The install of a policy package: one policy after the other, refusals of
// "NOMULTIPLEPOLICIES" collected, one send at the end.

#include <QxConf/ConfException.h>

#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>

#include "ExpectMessage.h"
#include "OperationFixture.h"

namespace {

using namespace OpsTest;
using QxConf::InstallOptionsImpl;
using QxMubStr::String_t;

class InstallPackageTaskTest : public OperationTest {
protected:
    void LimitTypes(const char* types) {
        QxMubConfig::Configuration_t server(String_t("conf.server"));
        server.SetAttrValue("NOMULTIPLEPOLICIES", types);
        QxMubConfig::ConfigUpdate_t update;
        update.SetConfig(server);
        update.Apply();
    }
    static InstallOptionsImpl Notifying() { return InstallOptionsImpl(); }
};

TEST_F(InstallPackageTaskTest, RefusedPolicyIsCollectedAndTheOthersAreInstalled) {
    LimitTypes("single");
    Install(TestPolicy().Id("s0").Name("First").Type("single"), Notifying());
    m_control.Clear();

    const auto package = PackageOf({ArrayFor(TestPolicy().Id("a").Type("logfile")),
                                    ArrayFor(TestPolicy().Id("s1").Name("Second").Type("single")),
                                    ArrayFor(TestPolicy().Id("c").Name("Third").Type("logfile"))});
    InstallOptionsImpl options = Notifying();
    auto e = CatchAs<QxConf::NoMultiplePoliciesException>(
        [&] { Op().InstallPackageTask("mgmt01", package, options); });
    ASSERT_TRUE(e);
    EXPECT_EQ(FirstNumber(*e), 677u);
    const auto& details = e->GetMessageList()[0].GetDetails();
    ASSERT_EQ(details.Size(), 1u);
    EXPECT_EQ(details[0].GetNumber(), 678u);

    EXPECT_NE(Cached("a"), nullptr);
    EXPECT_NE(Cached("c"), nullptr);
    EXPECT_EQ(Cached("s1"), nullptr);
    // One send at the end, for both installed policies.
    EXPECT_EQ(m_control.Texts(), (std::vector<std::string>{"FIRST_POLICY:logfile=", "CHECK_POLICY:logfile=a c"}));
    EXPECT_TRUE(options.GetNotify()) << "the caller's options stay as they were";
}

TEST_F(InstallPackageTaskTest, TwoRefusalsGiveTwoDetails) {
    LimitTypes("one two");
    Install(TestPolicy().Id("o").Name("O").Type("one"));
    Install(TestPolicy().Id("t").Name("T").Type("two"));
    const auto package = PackageOf({ArrayFor(TestPolicy().Id("o2").Name("O2").Type("one")),
                                    ArrayFor(TestPolicy().Id("t2").Name("T2").Type("two"))});
    auto e = CatchAs<QxConf::NoMultiplePoliciesException>(
        [&] { Op().InstallPackageTask("mgmt01", package, Quiet()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetMessageList()[0].GetDetails().Size(), 2u);
}

TEST_F(InstallPackageTaskTest, AnyOtherFailureStopsThePackageThere) {
    Install(TestPolicy().Id("owned").Name("Owned").Owner("a"));
    m_control.Clear();
    m_audit->Clear();
    const auto package = PackageOf({ArrayFor(TestPolicy().Id("first").Name("First")),
                                    ArrayFor(TestPolicy().Id("owned").Name("Owned").Owner("b")),
                                    ArrayFor(TestPolicy().Id("third").Name("Third"))});
    EXPECT_THROW(Op().InstallPackageTask("mgmt01", package, Notifying()), QxConf::PolicyOwnerError);
    EXPECT_NE(Cached("first"), nullptr);
    EXPECT_EQ(Cached("third"), nullptr);
    EXPECT_TRUE(m_control.Texts().empty());
    // What the first policy queued waits for a later send.
    EXPECT_TRUE(Store().IsQueued(QxConf::NotifyStore::kCheck, "logfile", "first"));
}

TEST_F(InstallPackageTaskTest, NotifyOffSendsNothing) {
    Op().InstallPackageTask("mgmt01", PackageOf({ArrayFor(TestPolicy().Id("q"))}), Quiet());
    EXPECT_NE(Cached("q"), nullptr);
    EXPECT_TRUE(m_control.Texts().empty());
}

TEST_F(InstallPackageTaskTest, EmptyPackageStillSendsAndAudits) {
    Op().InstallPackageTask("mgmt01", PackageOf({}), Notifying());
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kNotifyRequestOk});
}

TEST_F(InstallPackageTaskTest, CountPromisingMoreThanThePackageHolds) {
    const auto one = ArrayFor(TestPolicy().Id("there").File("d", std::string(200, 'x')));
    RawArray package;
    package.Int(2).Bytes(one.ToStdString());
    ExpectThrowsNumber<QxConf::ConfException>(
        [&] { Op().InstallPackageTask("mgmt01", package.Get(), Notifying()); }, 605);
    EXPECT_NE(Cached("there"), nullptr);
    EXPECT_TRUE(m_control.Texts().empty());
}

TEST_F(InstallPackageTaskTest, DamagedPackagesAreError605) {
    const auto one = ArrayFor(TestPolicy().Id("p"));
    RawArray negative;
    negative.Int(-1).Bytes(one.ToStdString());
    RawArray huge;
    huge.Int(0x7fffffff).Bytes(one.ToStdString());
    RawArray cut;
    cut.Int(1).Bytes(one.ToStdString().substr(0, one.Size() - 3));
    for (const auto& bytes : {QxMubArray::CharArray_t(), negative.Get(), huge.Get(), cut.Get()}) {
        ExpectThrowsNumber<QxConf::ConfException>(
            [&] { Op().InstallPackageTask("mgmt01", bytes, Quiet()); }, 605);
        EXPECT_EQ(Cache().GetCount(), 0);
    }
}

}  // namespace
