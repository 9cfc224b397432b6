#include <QxMub/CreateMessage.h>
#include <QxMub/Exception_t.h>
#include <QxMub/MessageList_t.h>

#include <gtest/gtest.h>

namespace {

using namespace QxMubMsg;
using QxMubStr::String_t;

const MessageCatalog_t kCatalog(String_t("test"));

TEST(Message, TenPlaceholdersFillInOrderAndTenIsNotOneFollowedByZero) {
    CreateError_t m(kCatalog, 7, "%1 %2 %3 %4 %5 %6 %7 %8 %9 %10|%1");
    for (int i = 1; i <= 10; ++i) m << ("a" + std::to_string(i));
    EXPECT_EQ(m.GetText(), String_t("a1 a2 a3 a4 a5 a6 a7 a8 a9 a10|a1"));
}

}  // namespace
