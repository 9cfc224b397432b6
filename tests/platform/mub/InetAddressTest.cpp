/*
 * Checks how host names become addresses, mostly against a fake resolver that knows just the names
 * each test adds. An address reports the resolved name and not the one it was built from, and an
 * unknown name raises. The local host is the exception, falling back to loopback.
 */
#include <QxMub/InetAddress_t.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/UnknownHostException_t.h>

#include "FakeResolver.h"

#include <gtest/gtest.h>

namespace {

using QxMubNet::InetAddress_t;
using QxMubStr::String_t;

TEST(InetAddress, NamesCompareThroughWhatTheyResolveTo) {
    QxTest::FakeResolver resolver;
    resolver.Add("node1", "node1.example.com", "10.0.0.1");
    resolver.Add("NODE1.example.com", "node1.example.com", "10.0.0.1");
    resolver.Add("node2", "node2.example.com", "10.0.0.2");
    resolver.SetLocalName("node1");

    InetAddress_t short1(String_t("node1"));
    InetAddress_t long1(String_t("NODE1.example.com"));
    EXPECT_EQ(short1.GetHostName(), String_t("node1.example.com"));
    EXPECT_EQ(short1.GetHostAddress(), String_t("10.0.0.1"));
    EXPECT_TRUE(short1 == long1);
    EXPECT_FALSE(short1 == InetAddress_t(String_t("node2")));
    EXPECT_EQ(InetAddress_t::GetLocalHost().GetHostName(), long1.GetHostName());
}

TEST(InetAddress, UnknownNameRaisesARuntimeFailure) {
    QxTest::FakeResolver resolver;
    EXPECT_THROW(InetAddress_t(String_t("ghost")), QxMubNet::UnknownHostException_t);
    // Caught here by its base type, the failure must also name the host that was looked up.
    try {
        InetAddress_t a(String_t("ghost"));
        FAIL();
    } catch (const QxMubMsg::RuntimeException_t& e) {
        EXPECT_NE(e.GetMessageList().Format().Str().find("ghost"), std::string::npos);
    }
}

TEST(InetAddress, LocalHostWhoseNameDoesNotResolveIsLoopbackUnderItsOwnName) {
    QxTest::FakeResolver resolver;
    // The local name is set but never added, so looking it up fails and the fallback applies.
    resolver.SetLocalName("lonely");
    InetAddress_t local = InetAddress_t::GetLocalHost();
    EXPECT_EQ(local.GetHostName(), String_t("lonely"));
    EXPECT_EQ(local.GetHostAddress(), String_t("127.0.0.1"));
}

TEST(InetAddress, SystemResolverKnowsLocalhostAndRefusesAnEmptyName) {
    // No fake is set up here, so the result depends on the machine resolving localhost to the IPv4
    // loopback address.
    EXPECT_EQ(InetAddress_t(String_t("localhost")).GetHostAddress(), String_t("127.0.0.1"));
    EXPECT_THROW(InetAddress_t(String_t("")), QxMubNet::UnknownHostException_t);
    EXPECT_FALSE(InetAddress_t::GetLocalHost().GetHostName().IsEmpty());
}

}  // namespace
