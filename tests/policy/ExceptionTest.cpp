/*
 * Pins down which handlers catch which exception and how catalog messages travel inside them. A
 * table pairs each class with the families expected to catch it; Thrower makes a function that
 * throws the class, and Classify runs that function once per family and records the matches. The
 * remaining tests follow the messages themselves: through a copy, as the details of a wrapping
 * exception, and gathered in a list that is raised as one exception.
 */
#include <QxConf/Exceptions.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace QxConf;
using QxMubMsg::Message_t;
using QxMubStr::String_t;

// The class is fixed at compile time, but the result is a plain std::function, so different
// classes fit into one table. Each call throws a new object, which Classify relies on.
template <typename E>
std::function<void()> Thrower() {
    return [] { throw E(ErrorMsg(69)); };
}

// Which family catches what was thrown.
struct Families {
    // The flags default to false, so an expectation names only the families that should catch, and
    // {} means none of them.
    bool runtime = false, conf = false, policy = false, io = false, connect = false, transfer = false,
         cluster = false, instance = false;
};

// A handler's type has to be known at compile time, so the exception is thrown eight times, once
// for each family, instead of being caught once and examined.
Families Classify(const std::function<void()>& raise) {
    Families f;
    // The tag carries only a type. That way the family is chosen without constructing an exception
    // of it.
    auto probe = [&](auto tag, bool& flag) {
        using Catch = typename decltype(tag)::type;
        // A match counts only if the caught object still carries number 69. All else ends in the
        // catch-all and leaves the flag false: for PolicyOwnerError the ConfException probe sets
        // its flag, and the IOException probe does not.
        try { raise(); } catch (const Catch& e) { flag = FirstNumber(e) == 69; } catch (...) {}
    };
    probe(std::type_identity<QxMubMsg::RuntimeException_t>{}, f.runtime);
    probe(std::type_identity<ConfException>{}, f.conf);
    probe(std::type_identity<PolicyException>{}, f.policy);
    probe(std::type_identity<QxMubIo::IOException_t>{}, f.io);
    probe(std::type_identity<QxMubNet::ConnectException_t>{}, f.connect);
    probe(std::type_identity<TransferException>{}, f.transfer);
    probe(std::type_identity<ClusterException>{}, f.cluster);
    probe(std::type_identity<ClusterInstanceException>{}, f.instance);
    return f;
}

TEST(Exceptions, EachClassBelongsToItsFamilyOnly) {
    struct Case { const char* name; std::function<void()> raise; Families expected; };
    // A handler for ConfException also receives every policy exception, so more specific handlers
    // have to come before it.
    const Families policy{.runtime = true, .conf = true, .policy = true};
    // Transfer errors belong to the connection and I/O families and not to ConfException; code
    // that catches only ConfException lets them pass.
    const Families transfer{.runtime = true, .io = true, .connect = true, .transfer = true};
    const Families cluster{.runtime = true, .cluster = true};
    // An instance exception is also a cluster exception, so both flags are expected.
    const Families instance{.runtime = true, .cluster = true, .instance = true};
    const std::vector<Case> cases = {
        {"ConfException", Thrower<ConfException>(), {.runtime = true, .conf = true}},
        {"PolicyException", Thrower<PolicyException>(), policy},
        {"PolicyHeaderException", Thrower<PolicyHeaderException>(), policy},
        {"PolicyOwnerError", Thrower<PolicyOwnerError>(), policy},
        {"PolicyVersionError", Thrower<PolicyVersionError>(), policy},
        {"PolicyFileException", Thrower<PolicyFileException>(), policy},
        {"PolicyNotFoundError", Thrower<PolicyNotFoundError>(), policy},
        {"NoPolicyOperation", Thrower<NoPolicyOperation>(), policy},
        {"NoPoliciesInstalledError", Thrower<NoPoliciesInstalledError>(), policy},
        {"NoMultiplePoliciesException", Thrower<NoMultiplePoliciesException>(), policy},
        {"TransferException", Thrower<TransferException>(), transfer},
        {"PolicyRemoteException", Thrower<PolicyRemoteException>(), transfer},
        {"SettingsRemoteException", Thrower<SettingsRemoteException>(), transfer},
        {"ClusterException", Thrower<ClusterException>(), cluster},
        {"ClusterNoGroupException", Thrower<ClusterNoGroupException>(), cluster},
        {"ClusterNoNodeException", Thrower<ClusterNoNodeException>(), cluster},
        {"ClusterNoStringException", Thrower<ClusterNoStringException>(), cluster},
        {"ClusterMonitorException", Thrower<ClusterMonitorException>(), cluster},
        {"ClusterXmlDataTreeException", Thrower<ClusterXmlDataTreeException>(), cluster},
        {"ClusterConfigException", Thrower<ClusterConfigException>(), cluster},
        {"ClusterInstanceException", Thrower<ClusterInstanceException>(), instance},
        {"AmbiguousInstanceNamesException", Thrower<AmbiguousInstanceNamesException>(), instance},
        {"ClusterApplicationException", Thrower<ClusterApplicationException>(), cluster},
        {"ClusterSubagentException", Thrower<ClusterSubagentException>(), cluster},
        {"ClusterStartCmdException", Thrower<ClusterStartCmdException>(), cluster},
        {"ClusterStopCmdException", Thrower<ClusterStopCmdException>(), cluster},
        {"ClusterParserException", Thrower<ClusterParserException>(), cluster},
        // The platform's logic errors stay outside every runtime family.
        {"IllegalArgumentError_t", Thrower<QxMubMsg::IllegalArgumentError_t>(), {}},
        {"IllegalStateError_t", Thrower<QxMubMsg::IllegalStateError_t>(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Families got = Classify(c.raise);
        // Comparing flag by flag makes a failure name the family, and the scoped trace adds the
        // class.
        EXPECT_EQ(got.runtime, c.expected.runtime);
        EXPECT_EQ(got.conf, c.expected.conf);
        EXPECT_EQ(got.policy, c.expected.policy);
        EXPECT_EQ(got.io, c.expected.io);
        EXPECT_EQ(got.connect, c.expected.connect);
        EXPECT_EQ(got.transfer, c.expected.transfer);
        EXPECT_EQ(got.cluster, c.expected.cluster);
        EXPECT_EQ(got.instance, c.expected.instance);
        // Every one of them is a platform exception carrying its message.
        EXPECT_THROW(c.raise(), QxMubMsg::Exception_t);
    }
}

TEST(Exceptions, CopyKeepsTheMessage) {
    PolicyNotFoundError original(ErrorMsg(63) << "id1");
    // Copying matters because CatchAs returns a copy of what it caught; a copy without its
    // messages would make the number checks in these tests useless.
    PolicyNotFoundError copy(original);
    ASSERT_EQ(copy.GetMessageList().Size(), 1u);
    EXPECT_EQ(copy.GetMessageList()[0].GetText(), String_t("Could not access policy with id 'id1' in local cache."));
}

TEST(Exceptions, AWrappedExceptionCarriesTheCaughtMessagesAsDetailsInOrder) {
    QxMubMsg::MessageList_t inner;
    inner.Add(ErrorMsg(8) << "/p");
    inner.Add(ErrorMsg(9) << "/p" << "_header.xml");
    auto e = CatchAs<QxMubIo::IOException_t>([&] {
        try {
            throw QxMubIo::FileNotFoundException_t(Message_t(inner));
        } catch (const QxMubIo::FileNotFoundException_t& caught) {
            // Thrown from inside the handler, the new exception leaves the whole try block and
            // reaches CatchAs. The caught one supplies the details.
            RaiseWrapped<QxMubIo::IOException_t>(GetPolicyTrace(), ErrorMsg(19) << "/p/data", caught);
        }
    });
    ASSERT_TRUE(e);
    // The two inner messages do not join the outer list; it holds just number 19, and they hang
    // below it.
    ASSERT_EQ(e->GetMessageList().Size(), 1u);
    const Message_t& outer = e->GetMessageList()[0];
    EXPECT_EQ(outer.GetNumber(), 19u);
    const QxMubMsg::MessageList_t details = outer.GetDetails();
    ASSERT_EQ(details.Size(), 2u);
    EXPECT_EQ(details[0].GetNumber(), 8u);
    EXPECT_EQ(details[1].GetNumber(), 9u);
    // Shows that details keep their arguments: the two values streamed into message 9 appear in
    // its text in the order they were given.
    EXPECT_EQ(details[1].GetText(), String_t("File/Directory '/p' does not have '_header.xml' extension."));
}

TEST(Exceptions, CollectedMessagesAreRaisedTogetherAndNothingWhenNoneFailed) {
    QxMubMsg::MessageList_t failed;
    // An empty list raises nothing, so a loop that collects failures can end with this call
    // without a test of its own.
    EXPECT_NO_THROW(RaiseCollected<PolicyNotFoundError>(failed));
    // Traced hands the message back after tracing it, so it can be added to the list in the same
    // expression.
    for (const char* id : {"a", "b", "c"}) failed.Add(Traced(GetPolicyTrace(), WarnMsg(61) << id, 2));
    auto e = CatchAs<PolicyNotFoundError>([&] { RaiseCollected<PolicyNotFoundError>(failed); });
    ASSERT_TRUE(e);
    ASSERT_EQ(e->GetMessageList().Size(), 3u);
    // The last entry is the one for "c", so the messages keep the order in which they were
    // collected.
    EXPECT_EQ(e->GetMessageList()[2].GetText(),
              String_t("Could not remove policy with id 'c'. The policy was not found in the cache."));
}

}  // namespace
