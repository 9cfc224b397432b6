// The install of a policy package: one policy after the other, refusals of
// "NOMULTIPLEPOLICIES" collected, one send at the end.

#include <QxConf/ConfException.h>

#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>

#include "ExpectMessage.h"
#include "OperationFixture.h"

#include <functional>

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

    // Policies "p1", "p2", ... each with a data file of its own.
    std::vector<QxMubArray::CharArray_t> Numbered(int count) {
        std::vector<QxMubArray::CharArray_t> arrays;
        for (int i = 1; i <= count; ++i) {
            const std::string id = "p" + std::to_string(i);
            arrays.push_back(ArrayFor(TestPolicy().Id(id).Name(id).File(id + ".cfg", "data of " + id)));
        }
        return arrays;
    }
};

// The numbers of the messages an exception carries, their details after
// each: what a caller sees of it but the paths.
std::vector<unsigned> Numbers(const QxMubMsg::Exception_t& e) {
    std::vector<unsigned> numbers;
    const std::function<void(const QxMubMsg::MessageList_t&)> add = [&](const QxMubMsg::MessageList_t& list) {
        for (std::size_t i = 0; i < list.Size(); ++i) {
            numbers.push_back(list[i].GetNumber());
            add(list[i].GetDetails());
        }
    };
    add(e.GetMessageList());
    return numbers;
}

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

// The policies of a package are read and parsed ahead of their install,
// on other threads: a policy that fails there fails the package at its own
// turn with the error its install alone gives, the ones before it
// installed, none after it, however many further ones are broken too.
TEST_F(InstallPackageTaskTest, AFailurePreparedAheadStopsThePackageAtItsTurn) {
    const auto badHeader = [] { return RawArray().Int(1).Entry("bad_header.xml", "<policy>cut").Get(); };
    const auto twiceCarried = [] {
        const std::string xml = HeaderXml(TestPolicy().Id("twice").Name("Twice").File("t.cfg", "t"));
        return RawArray().Int(3).Entry("twice_header.xml", xml).Entry("t.cfg", "t").Entry("t.cfg", "t").Get();
    };
    const auto notPlain = [] {
        const std::string xml = HeaderXml(TestPolicy().Id("evil").Name("Evil").File("e.cfg", "e"));
        return RawArray().Int(2).Entry("evil_header.xml", xml).Entry("../e.cfg", "e").Get();
    };
    struct Case {
        const char* what;
        std::function<QxMubArray::CharArray_t()> broken;
    };
    const Case cases[] = {{"a header that is no document", badHeader},
                          {"a file carried twice", twiceCarried},
                          {"a file name that leaves its directory", notPlain}};
    constexpr int kCount = 40;
    constexpr int kFailing = 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto alone = CatchAs<QxMubMsg::Exception_t>([&] { Op().InstallTask("mgmt01", c.broken(), Quiet()); });
        ASSERT_TRUE(alone);
        std::vector<QxMubArray::CharArray_t> arrays = Numbered(kCount);
        arrays[kFailing - 1] = c.broken();
        // Later ones broken as well, prepared before the first is reached.
        arrays[kFailing + 4] = badHeader();
        arrays[kFailing + 9] = notPlain();
        auto inPackage = CatchAs<QxMubMsg::Exception_t>(
            [&] { Op().InstallPackageTask("mgmt01", PackageOf(arrays), Quiet()); });
        ASSERT_TRUE(inPackage);
        EXPECT_EQ(Numbers(*inPackage), Numbers(*alone)) << inPackage->what();
        EXPECT_EQ(Cache().GetCount(), kFailing - 1);
        for (int i = 1; i < kFailing; ++i) {
            const std::string id = "p" + std::to_string(i);
            EXPECT_EQ(Slurp(PolicyDir() / "logfile" / (id + ".cfg")), "data of " + id);
        }
        EXPECT_TRUE(IncomingNames().empty());
        Op().Remove("mgmt01", All(), Notify(false));
    }
}

// A package that ends inside one of its policies fails at that policy.
TEST_F(InstallPackageTaskTest, APackageCutInsideAPolicyStopsThereAfterTheOnesBefore) {
    const std::vector<QxMubArray::CharArray_t> arrays = Numbered(30);
    RawArray package;
    package.Int(30);
    for (int i = 0; i < 20; ++i) package.Bytes(arrays[static_cast<std::size_t>(i)].ToStdString());
    package.Bytes(arrays[20].ToStdString().substr(0, arrays[20].Size() / 2));
    ExpectThrowsNumber<QxConf::ConfException>(
        [&] { Op().InstallPackageTask("mgmt01", package.Get(), Quiet()); }, 605);
    EXPECT_EQ(Cache().GetCount(), 20);
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "p20.cfg"), "data of p20");
}

// A policy compared with the installed files ahead of its turn is compared
// again when the package has changed those files meanwhile: here the
// removal that a type limited to one policy makes puts the package's
// earlier change of "x" on the disk before "x" comes again as it was.
TEST_F(InstallPackageTaskTest, FilesChangedByThePackageAfterTheyWereComparedAheadAreComparedAgain) {
    LimitTypes("single");
    const TestPolicy before = TestPolicy().Id("x").Name("X").File("x.cfg", "before");
    const TestPolicy changed = TestPolicy().Id("x").Name("X").Version("2.0").File("x.cfg", "changed");
    Install(TestPolicy().Id("s0").Name("S0").Type("single"));
    Install(before);
    InstallOptionsImpl forced = Quiet();
    forced.SetForceAll(true);
    std::vector<QxMubArray::CharArray_t> arrays{ArrayFor(changed),
                                                ArrayFor(TestPolicy().Id("s1").Name("S1").Type("single")),
                                                ArrayFor(before)};
    Op().InstallPackageTask("mgmt01", PackageOf(arrays), forced);
    ASSERT_NE(Cached("x"), nullptr);
    EXPECT_EQ(Cached("x")->GetVersion(), "1.0");
    EXPECT_EQ(Slurp(PolicyDir() / "logfile" / "x.cfg"), "before");
    EXPECT_EQ(Slurp(HeaderPath("logfile", "x")).find("2.0"), std::string::npos);
    EXPECT_EQ(Cached("s0"), nullptr);
    EXPECT_NE(Cached("s1"), nullptr);
}

}  // namespace
