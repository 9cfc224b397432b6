// The request transport's addresses and what each return value of an
// answer becomes on the client side.

#include <QxConf/ConfException.h>
#include <QxConf/MessageForwarder.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/TransferException.h>

#include <QxCtrl/ControlException.h>
#include <QxSecAuth/NotAuthorizedException.h>

#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <ScopedEnv.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

namespace {

using QxConf::MessageForwarder;
using QxMubStr::String_t;
namespace RP = QxConf::RemoteProtocol;

// gtest builds a new fixture object for each test, so every test starts with an empty data
// directory and a certificate setting written by one test is not carried over in that directory.
class MessageForwarderTest : public ::testing::Test {
protected:
    // m_root is declared before m_env and so is built first. The path exists when the variable is
    // set, and on teardown m_env goes before the directory is removed. Swapping the two members
    // would read the path of an object not yet built.
    MessageForwarderTest() : m_env("QX_DATA_DIR", m_root.Path().string()) {}

    // The flag is stored as the text "true" or "false" and takes effect through Apply, not through
    // SetConfig alone. Being static, the helper touches no fixture member and changes only the
    // shared configuration.
    static void SetCertificateInstalled(bool installed) {
        QxMubConfig::Configuration_t config{String_t("sec.cm.certificates")};
        config.SetAttrValue("CERT_INSTALLED", installed ? "true" : "false");
        QxMubConfig::ConfigUpdate_t update;
        update.SetConfig(config);
        update.Apply();
    }

    QxTest::TempDir m_root{"qxfwd"};
    QxTest::ScopedEnv m_env;
};

// Two inputs choose the scheme: the host and the certificate setting. Plain http is expected only
// for the local node while no certificate is installed; a remote node gets https either way. One
// forwarder serves all the checks, so a changed setting has to show without building a new object.
TEST_F(MessageForwarderTest, AddressFollowsHostAndCertificateSetting) {
    MessageForwarder forwarder;
    const String_t path("/com.zt.qx.conf.core");
    EXPECT_EQ(forwarder.GetTargetUri("localhost", path).ToString(),
              String_t("http://localhost/com.zt.qx.conf.core/tlkrpcserver"));
    // Blanks and tabs around the host are cut before it is compared, so this text still counts as
    // the local node and none of the padding reaches the address.
    EXPECT_EQ(forwarder.GetTargetUri("  localhost\t", path).ToString(),
              String_t("http://localhost/com.zt.qx.conf.core/tlkrpcserver"));
    // A remote host gets https even though no certificate has been installed at this point.
    EXPECT_EQ(forwarder.GetTargetUri(" node7 ", path).ToString(),
              String_t("https://node7/com.zt.qx.conf.core/tlkrpcserver"));
    // The local node is "localhost" exactly, at whatever port.
    EXPECT_EQ(forwarder.GetTargetUri("LOCALHOST", path).GetScheme(), String_t("https"));
    // The port stays in the address but plays no part in the comparison: "localhost:6750" is split
    // into "localhost" and 6750, and the first part alone decides for http.
    EXPECT_EQ(forwarder.GetTargetUri("localhost:6750", path).ToString(),
              String_t("http://localhost:6750/com.zt.qx.conf.core/tlkrpcserver"));
    // "localhost.example" would pass a mere prefix comparison, and "[::1]" is the loopback address
    // written as a number. Neither is the name "localhost", so both get https.
    for (const char* other : {"localhost.example:6750", "node7:6750", "[::1]:6750"})
        EXPECT_EQ(forwarder.GetTargetUri(other, path).GetScheme(), String_t("https")) << other;

    // From here the local node must switch to https, with and without a port. Setting the flag
    // back to false must bring http again, which shows that the first answer is not kept for later
    // calls.
    SetCertificateInstalled(true);
    EXPECT_EQ(forwarder.GetTargetUri("localhost", path).ToString(),
              String_t("https://localhost/com.zt.qx.conf.core/tlkrpcserver"));
    EXPECT_EQ(forwarder.GetTargetUri("localhost:6750", path).GetScheme(), String_t("https"));
    SetCertificateInstalled(false);
    EXPECT_EQ(forwarder.GetTargetUri("localhost", path).GetScheme(), String_t("http"));
}

TEST_F(MessageForwarderTest, BlankHostIsRefusedWith129) {
    MessageForwarder forwarder;
    for (const char* host : {"", "   ", "\t"}) {
        // The message number has to be read from the exception, which EXPECT_THROW cannot do.
        // ADD_FAILURE is not fatal, so the loop goes on to the next host after a miss.
        try {
            forwarder.GetTargetUri(host, "/com.zt.qx.conf.core");
            ADD_FAILURE() << "no exception for '" << host << "'";
        } catch (const QxMubMsg::IllegalArgumentError_t& e) {
            EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 129u);
        }
    }
    // A default-constructed string must be refused like a blank one. Here the exception type alone
    // is checked, not the number.
    EXPECT_THROW(forwarder.GetTargetUri(String_t(), "/x"), QxMubMsg::IllegalArgumentError_t);
}

// Characters with a meaning of their own in a URI must not pass as part of a host. In "evil@node7"
// the part before the @ would be read as user information and node7 as the host, while '/', '?'
// and '#' would end the host early. The list also holds an empty port, a port that is no number,
// an unclosed bracket, and white space inside the name, which trimming the ends does not remove.
TEST_F(MessageForwarderTest, HostTextCannotSmuggleAnotherAddress) {
    MessageForwarder forwarder;
    for (const char* host : {"evil@node7", "node7/other", "node7?x=1", "node7#f", "node 7", "node7:", "node7:x",
                             "[::1", "node\n7"}) {
        SCOPED_TRACE(host);
        try {
            forwarder.GetTargetUri(host, "/com.zt.qx.conf.core");
            ADD_FAILURE() << "accepted";
        } catch (const QxMubMsg::IllegalArgumentError_t& e) {
            EXPECT_EQ(e.GetMessageList()[0].GetNumber(), 129u);
        }
    }
    // The counterpart: a numeric port, an IPv4 address, a bracketed IPv6 address, and dots and
    // hyphens in a name are all allowed. Comparing the whole path shows that no part of the host
    // text has slipped into it.
    for (const char* host : {"node7:6751", "10.0.0.7", "[::1]:6750", "node-7.example.org"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(forwarder.GetTargetUri(host, "/com.zt.qx.conf.core").GetPath(),
                  String_t("/com.zt.qx.conf.core/tlkrpcserver"));
    }
}

// One row: method, install method, return value -> exception and message.
struct ReturnRow {
    // The same value means different things for different methods: 5 is an owner error for
    // "install" but an undefined error for "policyOp".
    const char* method;
    // Matters for "install" rows only; the other methods pass 0. Method 1 reports errors with the
    // file name (131, 132, 135), method 2 has numbers of its own (607 to 609), and method 3 with
    // value 5 gets 607 just as method 2 does.
    std::int32_t installMethod;
    std::int32_t value;
    // A pointer, because a type_info cannot be copied. The objects behind typeid live until the
    // program ends, so the table may point at them freely.
    const std::type_info* exception;
    unsigned number;           // 0: an uncatalogued text
    // nullptr leaves the text unchecked; number and type are still compared.
    const char* expectedText;  // the first message's text
};

const std::type_info& Owner = typeid(QxConf::PolicyOwnerError);
const std::type_info& Version = typeid(QxConf::PolicyVersionError);
const std::type_info& NotAuth = typeid(QxSecAuth::NotAuthorizedException);
const std::type_info& Control = typeid(QxCtrl::ControlException);
const std::type_info& Remote = typeid(QxConf::PolicyRemoteException);
const std::type_info& SettingsRemote = typeid(QxConf::SettingsRemoteException);
const std::type_info& NoPolicies = typeid(QxConf::NoPoliciesInstalledError);
const std::type_info& NotFound = typeid(QxConf::PolicyNotFoundError);
const std::type_info& NoOp = typeid(QxConf::NoPolicyOperation);

// Value 8 is a refused authorization for all four methods, each with its own number: 133, 140, 143
// and 145. Value 9 is a control error for "install" and "policyOp" but falls to the general remote
// error for "list". Values without a meaning of their own, such as -1 for "policyOp", expect the
// method's general error. Zero is no exception: "install" expects 135 for it and "configOp" 146.
const ReturnRow kReturnRows[] = {
    {"install", 1, 5, &Owner, 131, "Policy owner error during installation of policy file 'p_header.xml'."},
    {"install", 2, 5, &Owner, 607, "Policy owner error during policy installation"},
    {"install", 1, 6, &Version, 132, "Policy version error during installation of policy file 'p_header.xml'."},
    {"install", 2, 6, &Version, 608, "Policy version error during policy installation."},
    {"install", 1, 8, &NotAuth, 133, "Policy installation is not allowed on host 'node7'."},
    {"install", 2, 9, &Control, 134, "The control service notification trigger reported errors for host 'node7'."},
    {"install", 1, 7, &Remote, 135, "Error on host during installation of policy file 'p_header.xml'."},
    {"install", 1, 2, &Remote, 135, nullptr},
    {"install", 1, 3, &Remote, 135, nullptr},
    {"install", 1, 4, &Remote, 135, nullptr},
    {"install", 1, 0, &Remote, 135, nullptr},
    {"install", 2, 7, &Remote, 609, "Policy installation had errors on host 'node7'."},
    {"install", 3, 5, &Owner, 607, nullptr},
    {"policyOp", 0, 2, &NoPolicies, 137, "No policies are installed on host 'node7'."},
    {"policyOp", 0, 3, &NotFound, 138, "No policy for this selection found on host 'node7'."},
    {"policyOp", 0, 4, &NoOp, 139, "No policy operation needed for the selected policies."},
    {"policyOp", 0, 8, &NotAuth, 140, "Policy operation is not allowed on host 'node7'."},
    {"policyOp", 0, 9, &Control, 134, nullptr},
    {"policyOp", 0, 5, &Remote, 141, "Undefined error on host 'node7'."},
    {"policyOp", 0, 7, &Remote, 141, nullptr},
    {"policyOp", 0, -1, &Remote, 141, nullptr},
    {"list", 0, 2, &NoPolicies, 0, "No policies are installed on host 'node7'."},
    {"list", 0, 3, &NotFound, 0, "No policies found for host 'node7'."},
    {"list", 0, 8, &NotAuth, 143, "Policy listing is not allowed on host 'node7'."},
    {"list", 0, 4, &Remote, 141, nullptr},
    {"list", 0, 9, &Remote, 141, nullptr},
    {"list", 0, 7, &Remote, 141, nullptr},
    {"configOp", 0, 8, &NotAuth, 145,
     "Configuration parameter settings operation is not allowed on host 'node7'."},
    {"configOp", 0, 7, &SettingsRemote, 146,
     "Undefined error sending configuration settings from host 'node7'."},
    {"configOp", 0, 2, &SettingsRemote, 146, nullptr},
    {"configOp", 0, 0, &SettingsRemote, 146, nullptr},
};

TEST_F(MessageForwarderTest, ReturnValuesBecomeTheirExceptions) {
    for (const ReturnRow& row : kReturnRows) {
        SCOPED_TRACE(std::string(row.method) + " method " + std::to_string(row.installMethod) + " value " +
                     std::to_string(row.value));
        try {
            MessageForwarder::RaiseForReturnValue(row.method, row.installMethod, row.value, "the node's text",
                                                  "node7", "p_header.xml");
        } catch (const QxMubMsg::Exception_t& e) {
            // typeid on a reference yields the dynamic type, so a derived or a base class does not
            // match. This is stricter than a catch clause and depends on catching by reference,
            // since a copy would be cut down to the base type.
            EXPECT_EQ(typeid(e), *row.exception) << e.what();
            const QxMubMsg::Message_t& first = e.GetMessageList()[0];
            EXPECT_EQ(first.GetNumber(), row.number);
            if (row.expectedText != nullptr) {
                EXPECT_EQ(first.GetText(), String_t(row.expectedText));
            }
            // The node's text travels as the one detail.
            const QxMubMsg::MessageList_t details = first.GetDetails();
            // Fatal on purpose: details[0] below needs an element. A failure here leaves the whole
            // test, so later rows are not run.
            ASSERT_EQ(details.Size(), 1u);
            EXPECT_EQ(details[0].GetText(), String_t("the node's text"));
        }
    }
}

// The transport's exceptions sit in the families callers catch.
TEST_F(MessageForwarderTest, RemoteErrorsAreConnectFailures) {
    // EXPECT_THROW also accepts derived classes, so these lines check the base classes, where the
    // table checks the exact types. The table expects PolicyRemoteException,
    // SettingsRemoteException and PolicyNotFoundError for the same three calls.
    EXPECT_THROW(MessageForwarder::RaiseForReturnValue("list", 0, 7, "", "h", ""), QxMubNet::ConnectException_t);
    EXPECT_THROW(MessageForwarder::RaiseForReturnValue("configOp", 0, 7, "", "h", ""), QxMubNet::ConnectException_t);
    EXPECT_THROW(MessageForwarder::RaiseForReturnValue("policyOp", 0, 3, "", "h", ""), QxConf::PolicyException);
}

}  // namespace
