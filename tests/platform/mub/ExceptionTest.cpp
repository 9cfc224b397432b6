/*
 * Pins down which catch clause receives which exception and how messages travel inside one. Input
 * and connection failures belong to the runtime family, while illegal arguments and states sit
 * beside it under the common root. A handler can therefore treat the two groups differently by the
 * order of its clauses. The later tests follow messages through wrapping and copying.
 */
#include <QxMub/ConnectException_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/EOFException_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace QxMubMsg;
using QxMubStr::String_t;

const MessageCatalog_t kCatalog(String_t("test"));

enum class Caught { Runtime, Other };

// Which clause catches: the runtime family first, then the root, as the
// request handlers catch.
Caught Classify(const std::function<void()>& raise) {
    // The derived clause must stand first: with the root clause ahead of it, every case would come
    // out as Other.
    try {
        raise();
    } catch (const RuntimeException_t&) {
        return Caught::Runtime;
    } catch (const Exception_t&) {
        return Caught::Other;
    }
    // Reached only when the callable returns normally; the test has then failed already, and the
    // value merely completes the function.
    ADD_FAILURE() << "nothing raised";
    return Caught::Other;
}

TEST(Exceptions, RuntimeFamilyLetsTheLogicErrorsThrough) {
    // All the throws share this one message, so only the exception type can decide the outcome.
    const Message_t m = CreateError_t(kCatalog, 1, "x");
    EXPECT_EQ(Classify([&] { throw RuntimeException_t(m); }), Caught::Runtime);
    EXPECT_EQ(Classify([&] { throw QxMubIo::IOException_t(m); }), Caught::Runtime);
    EXPECT_EQ(Classify([&] { throw QxMubIo::FileNotFoundException_t(m); }), Caught::Runtime);
    EXPECT_EQ(Classify([&] { throw QxMubIo::EOFException_t(m); }), Caught::Runtime);
    EXPECT_EQ(Classify([&] { throw QxMubNet::ConnectException_t(m); }), Caught::Runtime);
    EXPECT_EQ(Classify([&] { throw IllegalArgumentError_t(m); }), Caught::Other);
    EXPECT_EQ(Classify([&] { throw IllegalStateError_t(m); }), Caught::Other);
}

TEST(Exceptions, TreeBelowIOException) {
    // These are checked at compile time, so a changed hierarchy breaks the build rather than a
    // test run.
    static_assert(std::is_base_of_v<QxMubIo::IOException_t, QxMubIo::FileNotFoundException_t>);
    static_assert(std::is_base_of_v<QxMubIo::IOException_t, QxMubNet::ConnectException_t>);
    static_assert(!std::is_base_of_v<RuntimeException_t, IllegalArgumentError_t>);
    static_assert(!std::is_base_of_v<RuntimeException_t, IllegalStateError_t>);
    static_assert(std::is_base_of_v<Exception_t, IllegalStateError_t>);
}

TEST(Exceptions, WrappedExceptionCarriesCaughtMessagesAsDetailsInOrder) {
    try {
        try {
            MessageList_t failures;
            // The streamed "a" takes the place of %1, giving "first a".
            failures.Add(CreateError_t(kCatalog, 11, "first %1") << "a");
            failures.Add(CreateError_t(kCatalog, 12, "second"));
            throw QxMubIo::IOException_t(Message_t(failures));
        } catch (const QxMubIo::IOException_t& e) {
            EXPECT_EQ(e.GetMessageList().Size(), 2u);
            CreateError_t wrap(kCatalog, 20, "wrapped");
            // The caught messages go beneath message 20 instead of beside it, so the new exception
            // has one top-level message with two details, 11 before 12.
            wrap.AddDetails(e.GetMessageList());
            throw RuntimeException_t(wrap);
        }
    } catch (const RuntimeException_t& e) {
        const MessageList_t& list = e.GetMessages();
        ASSERT_EQ(list.Size(), 1u);
        EXPECT_EQ(list[0].GetNumber(), 20u);
        MessageList_t details = list[0].GetDetails();
        ASSERT_EQ(details.Size(), 2u);
        EXPECT_EQ(details[0].GetText(), String_t("first a"));
        EXPECT_EQ(details[1].GetNumber(), 12u);
        // The text starts each message with severity, catalog name and number, and puts each
        // detail on its own line, indented by two spaces.
        EXPECT_STREQ(e.what(), "Error test-20: wrapped\n  Error test-11: first a\n  Error test-12: second");
    }
}

TEST(Exceptions, CopyKeepsMessages) {
    IllegalStateError_t a(CreateError_t(kCatalog, 3, "state"));
    IllegalStateError_t b(a);
    EXPECT_EQ(b.GetMessageList()[0].GetNumber(), 3u);
    EXPECT_STREQ(a.what(), b.what());
}

}  // namespace
