#pragma once
// Runs a call that must throw E and answers the exception, so that a test
// can look at the catalog number and arguments of what it carries.

#include <QxMub/Exception_t.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

template <typename E, typename F>
std::optional<E> CatchAs(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no exception";
    return std::nullopt;
}

// The catalog number of the first message an exception carries.
inline unsigned FirstNumber(const QxMubMsg::Exception_t& e) {
    return e.GetMessageList().IsEmpty() ? 0u : e.GetMessageList()[0].GetNumber();
}

// Checks that the call throws E carrying catalog message `number` first.
template <typename E, typename F>
void ExpectThrowsNumber(F&& call, unsigned number, const std::string& what = "") {
    SCOPED_TRACE(what);
    auto e = CatchAs<E>(std::forward<F>(call));
    if (e) {
        EXPECT_EQ(FirstNumber(*e), number) << e->what();
    }
}
