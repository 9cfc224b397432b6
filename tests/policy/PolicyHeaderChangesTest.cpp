// The header changes: which policies need the change, what is rewritten,
// recorded and queued, the outcomes where nothing is to be done, and that a
// failed rewrite leaves the cached header as its file is.

#include <QxConf/ConfException.h>

#include <QxMub/IllegalStateError_t.h>

#include "ExpectMessage.h"
#include <QxMub/IOException_t.h>

#include "OperationFixture.h"

#include <functional>

namespace {

using namespace OpsTest;
using QxConf::PolicyOperation;

// Runs header changes on installed policies and looks at the places a change can reach: the cached
// header, the header file, the audit records, and the control texts or the notify queue. Installed
// prepares the policies and empties both recorders, so that what is seen later stems from the
// change alone. A change that finds nothing to do ends in an exception whose number tells why. The
// last two tests make the rewrite fail, one through a damaged header file and one through a
// blocked temporary directory, then clear the obstacle and repeat the same change.
class PolicyHeaderChangesTest : public OperationTest {
protected:
    // Installs the policies and sends what their install queued.
    void Installed(std::initializer_list<TestPolicy> policies) {
        for (const TestPolicy& p : policies) Install(p);
        // Sending comes before clearing: an entry still queued from the install could go out with
        // the next notifying change and turn up among its control texts.
        QxConf::PolicyOperationTestAccess::SendAllIgnoringControlFailure(Op());
        m_control.Clear();
        m_audit->Clear();
    }
    // The raw text of the file, for comparisons that must notice any rewrite that alters a byte.
    std::string HeaderText(const std::string& type, const std::string& id) const {
        return Slurp(HeaderPath(type, id));
    }
};

// Parses the file afresh and so bypasses the cache; tests set it beside Cached to show that the
// disk and the memory agree.
QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> ReadFile(const fs::path& path) {
    return QxConf::PolicyHeaderImpl::Read(QxMubIo::File_t(path.string()));
}

// All three policies are selected, but c is enabled already. Only a and b are changed, which gives
// two audit records and two control texts, and the text of c's file stays the same.
TEST_F(PolicyHeaderChangesTest, EnableOnlyWhatIsDisabled) {
    Installed({TestPolicy().Id("a").Name("A").Status("disabled"),
               TestPolicy().Id("b").Name("B").Type("snmp").Status("disabled"), TestPolicy().Id("c").Name("C")});
    const std::string untouched = HeaderText("logfile", "c");

    Op().SetStatus("mgmt01", All(), PolicyOperation::Enable, Notify(true));
    EXPECT_TRUE(Cached("a")->IsEnabled());
    EXPECT_TRUE(Cached("b")->IsEnabled());
    EXPECT_TRUE(ReadFile(HeaderPath("logfile", "a"))->IsEnabled());
    EXPECT_TRUE(ReadFile(HeaderPath("snmp", "b"))->IsEnabled());
    EXPECT_EQ(HeaderText("logfile", "c"), untouched);
    EXPECT_EQ(m_audit->Numbers(), (std::vector<unsigned>{Audit::kEnableOk, Audit::kEnableOk}));
    EXPECT_EQ(m_control.Texts(), (std::vector<std::string>{"ENABLE_POLICY:logfile=a", "ENABLE_POLICY:snmp=b"}));
}

// Goes through three separate outcomes: nothing installed gives 109, installed policies of which
// none match give 115, and matching policies that need no change give 116. The first two leave no
// audit record, while the third is recorded as a request that succeeded.
TEST_F(PolicyHeaderChangesTest, StatusOutcomesWithNothingToDo) {
    ExpectThrowsNumber<QxConf::NoPoliciesInstalledError>(
        [&] { Op().SetStatus("mgmt01", All(), PolicyOperation::Enable, Notify(false)); }, 109);
    EXPECT_TRUE(m_audit->Numbers().empty());

    Installed({TestPolicy().Id("on"), TestPolicy().Id("odd").Name("Odd").Status("paused")});
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().SetStatus("mgmt01", ByType("none"), PolicyOperation::Enable, Notify(false)); }, 115);
    EXPECT_TRUE(m_audit->Numbers().empty());

    // Taken before both 116 cases and compared after them, so one comparison covers the two.
    const auto before = Files();
    ExpectThrowsNumber<QxConf::NoPolicyOperation>(
        [&] { Op().SetStatus("mgmt01", All(), PolicyOperation::Enable, Notify(false)); }, 116);
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kEnableRequestOk});
    // A status that is neither is changed by neither.
    m_audit->Clear();
    // The status "paused" does not count as enabled, so there is nothing to disable; nor did the
    // enable of all policies before it count "paused" as disabled.
    ExpectThrowsNumber<QxConf::NoPolicyOperation>(
        [&] { Op().SetStatus("mgmt01", ById("odd"), PolicyOperation::Disable, Notify(false)); }, 116);
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kDisableRequestOk});
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Cached("odd")->GetStatus(), "paused");
}

TEST_F(PolicyHeaderChangesTest, NotifyOffQueuesForALaterSend) {
    Installed({TestPolicy().Id("q")});
    Op().SetStatus("mgmt01", ById("q"), 7 /* anything but enable disables */, Notify(false));
    EXPECT_TRUE(Cached("q")->IsDisabled());
    EXPECT_TRUE(m_control.Texts().empty());
    // With notify off no control text goes out, but the entry stays in the store under its type
    // and id for a later send.
    EXPECT_TRUE(Store().IsQueued(QxConf::NotifyStore::kDisable, "logfile", "q"));
}

TEST_F(PolicyHeaderChangesTest, Owner) {
    Installed({TestPolicy().Id("o1").Name("One").Owner("a"), TestPolicy().Id("o2").Name("Two").Owner("a")});
    // The policy has this owner already, so there is nothing to do. Selecting the one policy by id
    // gives 119, while selecting both gives 120.
    ExpectThrowsNumber<QxConf::NoPolicyOperation>(
        [&] { Op().SetOwner("mgmt01", "a", ById("o1"), Notify(false)); }, 119);
    ExpectThrowsNumber<QxConf::NoPolicyOperation>([&] { Op().SetOwner("mgmt01", "a", All(), Notify(false)); }, 120);
    EXPECT_EQ(m_audit->Numbers(), (std::vector<unsigned>{Audit::kOwnerRequestOk, Audit::kOwnerRequestOk}));
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().SetOwner("mgmt01", "b", ByType("none"), Notify(false)); }, 118);

    m_audit->Clear();
    Op().SetOwner("mgmt01", "b", ById("o2"), Notify(true));
    EXPECT_EQ(Cached("o2")->GetOwner(), "b");
    EXPECT_EQ(ReadFile(HeaderPath("logfile", "o2"))->GetOwner(), "b");
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kOwnerOk});
    // A new owner is announced as a check of the policy, where a status change has a control text
    // of its own.
    EXPECT_EQ(m_control.Texts(), std::vector<std::string>{"CHECK_POLICY:logfile=o2"});

    // An empty owner text means no owner.
    Op().SetOwner("mgmt01", "", ById("o2"), Notify(false));
    EXPECT_TRUE(Cached("o2")->GetOwner().IsEmpty());
}

TEST_F(PolicyHeaderChangesTest, Categories) {
    Installed({TestPolicy().Id("c1").Name("One"), TestPolicy().Id("c2").Name("Two").Category("y")});
    const std::string second = HeaderText("logfile", "c2");

    // c2 carries "y" already, so only c1 is rewritten and only one record is made, although both
    // were selected.
    Op().ModifyCategory("mgmt01", "y", All(), Notify(false), PolicyOperation::AddCategory);
    EXPECT_EQ(Categories(*Cached("c1")), std::vector<std::string>{"y"});
    EXPECT_EQ(Categories(*ReadFile(HeaderPath("logfile", "c1"))), std::vector<std::string>{"y"});
    EXPECT_EQ(HeaderText("logfile", "c2"), second);
    EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{Audit::kCategoryOk});

    m_audit->Clear();
    const auto before = Files();
    // A text of blanks names no category. It ends in 122, the same number as removing a category
    // that no policy has.
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().ModifyCategory("mgmt01", "  ", All(), Notify(false), PolicyOperation::AddCategory); }, 122,
        "no categories given");
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().ModifyCategory("mgmt01", "z", All(), Notify(false), PolicyOperation::RemoveCategory); }, 122,
        "none to remove");
    // An operation code that is neither add nor remove is an error here, recorded as a failed
    // request; SetStatus instead takes such a code as disable.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>(
        [&] { Op().ModifyCategory("mgmt01", "y", All(), Notify(false), 7); }, 121);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(m_audit->Numbers(), (std::vector<unsigned>{Audit::kCategoryRequestOk, Audit::kCategoryRequestOk,
                                                         Audit::kCategoryRequestFailed}));

    // Blanks separate categories. "y" is there already and is not added twice, "x" goes to the
    // end, so the result is y, x.
    Op().ModifyCategory("mgmt01", "y x", ById("c2"), Notify(false), PolicyOperation::AddCategory);
    EXPECT_EQ(Categories(*Cached("c2")), (std::vector<std::string>{"y", "x"}));
    Op().RemoveAllCategories("mgmt01", All(), Notify(false));
    EXPECT_EQ(Cached("c1")->GetCategoryCount() + Cached("c2")->GetCategoryCount(), 0);
    // The call before emptied both policies, so a second one finds nothing and throws 123.
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().RemoveAllCategories("mgmt01", All(), Notify(false)); }, 123);
}

TEST_F(PolicyHeaderChangesTest, Attributes) {
    Installed({TestPolicy().Id("a1").Name("One").Attribute("k", "1"), TestPolicy().Id("a2").Name("Two")});

    m_audit->Clear();
    // The operation code is checked before anything is recorded, unlike the category change, which
    // leaves a failed request in the audit.
    ExpectThrowsNumber<QxMubMsg::IllegalStateError_t>(
        [&] { Op().ModifyAttributes("mgmt01", "k=1", All(), Notify(false), 7); }, 124);
    EXPECT_TRUE(m_audit->Numbers().empty()) << "refused before anything else";

    const auto before = Files();
    // Name and value must both match: a1 has k=1, so asking to remove k=2 finds nothing and the
    // files stay as they are.
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().ModifyAttributes("mgmt01", "k=2", All(), Notify(true), PolicyOperation::RemoveAttribute); }, 126);
    EXPECT_EQ(Files(), before);

    // A second '=' is kept, and the text comes back whole from the cache and from the file.
    Op().ModifyAttributes("mgmt01", "n=v=w", ById("a2"), Notify(false), PolicyOperation::AddAttribute);
    EXPECT_EQ(Attributes(*Cached("a2")), std::vector<std::string>{"n=v=w"});
    EXPECT_EQ(Attributes(*ReadFile(HeaderPath("logfile", "a2"))), std::vector<std::string>{"n=v=w"});
    // Selects both policies but takes the pair from a1 only; a2 keeps n=v=w, which gives
    // RemoveAllAttributes something to remove.
    Op().ModifyAttributes("mgmt01", "k=1", All(), Notify(false), PolicyOperation::RemoveAttribute);
    EXPECT_EQ(Cached("a1")->GetAttributesCount(), 0);

    Op().RemoveAllAttributes("mgmt01", All(), Notify(false));
    EXPECT_EQ(Cached("a2")->GetAttributesCount(), 0);
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().RemoveAllAttributes("mgmt01", All(), Notify(false)); }, 127);
    ExpectThrowsNumber<QxConf::PolicyNotFoundError>(
        [&] { Op().ModifyAttributes("mgmt01", "k=1", ByType("none"), Notify(false), PolicyOperation::AddAttribute); },
        125);
}

// A header file that cannot be rewritten: the cached header keeps the
// values of the file, so that the change can be tried again once the file
// is mended.
TEST_F(PolicyHeaderChangesTest, FailedRewriteRestoresTheCachedHeader) {
    using Change = std::function<void(PolicyOperation&)>;
    const struct {
        const char* what;
        Change change;
        // The audit number expected for the failure. It depends on the operation: adding an
        // attribute is recorded as a failed request, removing all of them as a failed change.
        unsigned failureRecord;
    } cases[] = {
        {"disable", [](PolicyOperation& op) { op.SetStatus("mgmt01", ById("r"), PolicyOperation::Disable, Notify(false)); },
         Audit::kDisableFailed},
        {"add category",
         [](PolicyOperation& op) {
             op.ModifyCategory("mgmt01", "n", ById("r"), Notify(false), PolicyOperation::AddCategory);
         },
         Audit::kCategoryFailed},
        {"owner", [](PolicyOperation& op) { op.SetOwner("mgmt01", "b", ById("r"), Notify(false)); },
         Audit::kOwnerFailed},
        {"remove all categories", [](PolicyOperation& op) { op.RemoveAllCategories("mgmt01", ById("r"), Notify(false)); },
         Audit::kCategoryFailed},
        {"add attribute",
         [](PolicyOperation& op) {
             op.ModifyAttributes("mgmt01", "version_id=x", ById("r"), Notify(false), PolicyOperation::AddAttribute);
         },
         Audit::kAttributeRequestFailed},
        {"remove all attributes",
         [](PolicyOperation& op) { op.RemoveAllAttributes("mgmt01", ById("r"), Notify(false)); },
         Audit::kAttributeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round installs the policy anew, with an owner, a category and an attribute whose
        // survival can be checked; the Remove at the end of the round makes room for the next.
        Installed({TestPolicy().Id("r").Owner("a").Category("c").Attribute("k", "v")});
        const fs::path file = HeaderPath("logfile", "r");
        const std::string good = Slurp(file);
        std::string broken = good;
        const auto at = broken.find("<certificate");
        // Erasing at npos would throw, so a header text without this element ends the test here.
        ASSERT_NE(at, std::string::npos);
        // Cuts from the start of the certificate element up to the closing header tag, which
        // stays. With the two found at 400 and 480, 80 characters go.
        broken.erase(at, broken.find("</header>") - at);
        // Put writes to the installed file itself and needs the owner's write permission; the add
        // option leaves the other bits alone. Putting the good text back later relies on this too.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        Put(file, broken);
        // A reference to the cached object, so the checks after the failure look at the header the
        // change worked on and not at a fresh one.
        const QxConf::PolicyHeaderImpl& cached = *Cached("r");
        const std::string versionId = cached.GetVersionId().Str();

        EXPECT_THROW(c.change(Op()), QxConf::PolicyHeaderException);
        EXPECT_EQ(cached.GetStatus(), "enabled");
        EXPECT_EQ(cached.GetOwner(), "a");
        EXPECT_EQ(Categories(cached), std::vector<std::string>{"c"});
        EXPECT_EQ(Attributes(cached), std::vector<std::string>{"k=v"});
        // One row adds an attribute named version_id; whatever that does to the version id of the
        // cached header must be undone as well.
        EXPECT_EQ(cached.GetVersionId().Str(), versionId);
        EXPECT_EQ(m_audit->Numbers(), std::vector<unsigned>{c.failureRecord});
        EXPECT_EQ(Slurp(file), broken);
        // A change that did not happen must not leave a check waiting to be sent.
        EXPECT_TRUE(Store().IsQueued(QxConf::NotifyStore::kCheck, "logfile", "r") == false);

        // Mended, the same change goes through.
        Put(file, good);
        // This would fail if the cached header had kept the new value. With owner "b" still in it,
        // for example, the repeat would end in "nothing to do" instead of rewriting the file.
        EXPECT_NO_THROW(c.change(Op()));
        Op().Remove("mgmt01", All(), Notify(false));
    }
}

// The temporary file of the rewrite cannot be made: the cached header keeps
// its values too, so that a retry is a change again and not "nothing to do".
TEST_F(PolicyHeaderChangesTest, NoTemporaryFileRestoresTheCachedHeader) {
    using Change = std::function<void(PolicyOperation&)>;
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"add category",
         [](PolicyOperation& op) {
             op.ModifyCategory("mgmt01", "n", ById("r"), Notify(false), PolicyOperation::AddCategory);
         }},
        {"remove category",
         [](PolicyOperation& op) {
             op.ModifyCategory("mgmt01", "c", ById("r"), Notify(false), PolicyOperation::RemoveCategory);
         }},
        {"add attribute",
         [](PolicyOperation& op) {
             op.ModifyAttributes("mgmt01", "n=1", ById("r"), Notify(false), PolicyOperation::AddAttribute);
         }},
        {"remove attribute",
         [](PolicyOperation& op) {
             op.ModifyAttributes("mgmt01", "k=v", ById("r"), Notify(false), PolicyOperation::RemoveAttribute);
         }},
    };
    const fs::path temp = QxConf::DirectoryImpl::GetTempDirectory().GetPath().Str();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The category c and the pair k=v give the two removing rows something to take away.
        Installed({TestPolicy().Id("r").Category("c").Attribute("k", "v")});
        const std::string before = Slurp(HeaderPath("logfile", "r"));
        fs::remove_all(temp);
        // With a plain file at this path, no file can be created beneath it, so the rewrite stops
        // before it touches the header file.
        Put(temp, "a file where the temporary directory belongs");
        const QxConf::PolicyHeaderImpl& cached = *Cached("r");

        // The error is an I/O one, not the PolicyHeaderException that a damaged header brings.
        EXPECT_THROW(c.change(Op()), QxMubIo::IOException_t);
        EXPECT_EQ(Categories(cached), std::vector<std::string>{"c"});
        EXPECT_EQ(Attributes(cached), std::vector<std::string>{"k=v"});
        EXPECT_EQ(Slurp(HeaderPath("logfile", "r")), before);

        // Only the blocking file is removed; the test does not put the directory back, so the
        // retry has to manage without it being there.
        fs::remove(temp);
        EXPECT_NO_THROW(c.change(Op()));
        // Shows that the retry really rewrote the header and did not merely pass without an
        // exception.
        EXPECT_NE(Slurp(HeaderPath("logfile", "r")), before);
        Op().Remove("mgmt01", All(), Notify(false));
    }
}

}  // namespace
