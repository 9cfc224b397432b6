/*
 * Checks the small runtime services: directory lookup below the configured roots, program name and
 * arguments, URI parsing and recognition of UTF-8 codeset names. The directory tests set the root
 * variables first and then call Dir_t::Path, which joins a root, the folder for a key and a
 * relative part. Bad input is refused with IllegalArgumentError_t, except for argument indexes out
 * of range, which give a null string.
 */
#include <QxMub/App_t.h>
#include <QxMub/Codeset_t.h>
#include <QxMub/Dir_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/URI_t.h>

#include "ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

using QxMubRuntime::Dir_t;
using QxMubStr::String_t;

TEST(Dir, PathsLieBelowTheEnvironmentRoots) {
    // The trailing slash is deliberate input: the paths below must not contain a double slash.
    QxTest::ScopedEnv data("QX_DATA_DIR", "/roots/data/");
    QxTest::ScopedEnv install("QX_INSTALL_DIR", "/roots/install");
    struct Case {
        int key;
        String_t sub;
        const char* path;
    } cases[] = {
        {Dir_t::Temp, "conf_tmp", "/roots/data/tmp/conf_tmp"},
        {Dir_t::Incoming, "incoming", "/roots/data/tmp/incoming"},
        {Dir_t::PolicyInstall, String_t(), "/roots/data/datafiles/policies"},
        {Dir_t::ConfigData, "mub", "/roots/data/conf/mub"},
        {Dir_t::Data, "conf", "/roots/data/data/conf"},
        {11, String_t(), "/roots/data/log"},
        {3, "conf/conf/", "/roots/install/conf/conf/"},
        {Dir_t::Data, "", "/roots/data/data"},
    };
    // A null and an empty sub path both give the folder without a trailing slash, while a slash at
    // the end of the sub path is kept, as in "conf/conf/". The key also picks the root: 3 lies
    // below the install root, 11 below the data root.
    for (const Case& c : cases) EXPECT_EQ(Dir_t::Path(c.key, c.sub), String_t(c.path)) << c.key;
}

TEST(Dir, InstallRootDefaultsToTheDataRoot) {
    QxTest::ScopedEnv data("QX_DATA_DIR", "/roots/data");
    QxTest::ScopedEnv install("QX_INSTALL_DIR", "");
    // With no install directory given, the key for the install root resolves below the data root.
    EXPECT_EQ(Dir_t::Path(Dir_t::Install, "bin"), String_t("/roots/data/bin"));
}

TEST(Dir, NothingLeadsOutOfTheRoots) {
    QxTest::ScopedEnv data("QX_DATA_DIR", "/roots/data");
    // Refused are an absolute path and a ".." component in whatever position; "a/../../b" would
    // climb one level above the folder.
    for (const char* sub : {"/etc", "..", "a/../../b", "../x"})
        EXPECT_THROW(Dir_t::Path(Dir_t::Data, sub), QxMubMsg::IllegalArgumentError_t) << sub;
    // Dots inside a name are fine: "a..b" is one component and not a step upwards.
    EXPECT_EQ(Dir_t::Path(Dir_t::Data, "a..b/.c"), String_t("/roots/data/data/a..b/.c"));
    EXPECT_THROW(Dir_t::Path(99, "x"), QxMubMsg::IllegalArgumentError_t);
}

TEST(App, NameAndArguments) {
    const char* argv[] = {"/opt/bin/qxclusterinfo", "-group", "g1"};
    QxMubRuntime::App_t::Init(3, argv);
    // The name is the last path component of argv[0].
    EXPECT_EQ(QxMubRuntime::App_t::GetName(), String_t("qxclusterinfo"));
    EXPECT_EQ(QxMubRuntime::App_t::GetArgCount(), 3);
    EXPECT_EQ(QxMubRuntime::App_t::GetArg(2), String_t("g1"));
    // The count of 3 includes the program name, so 2 is the last valid index. An index past the
    // end or below zero gives a null string and no exception.
    EXPECT_TRUE(QxMubRuntime::App_t::GetArg(3).IsNull());
    EXPECT_TRUE(QxMubRuntime::App_t::GetArg(-1).IsNull());
}

TEST(URI, ParsesAddressesAndRefusesSmuggledParts) {
    QxMubNet::URI_t plain(String_t("https://node1.example.com/com.zt.qx.conf.core/tlkrpcserver"));
    EXPECT_EQ(plain.GetScheme(), String_t("https"));
    EXPECT_EQ(plain.GetHost(), String_t("node1.example.com"));
    // GetPort tells what the address says, -1 if it names no port; GetEffectivePort fills in the
    // default of the scheme, 443 for https.
    EXPECT_EQ(plain.GetPort(), -1);
    EXPECT_EQ(plain.GetEffectivePort(), 443);
    EXPECT_EQ(plain.GetPath(), String_t("/com.zt.qx.conf.core/tlkrpcserver"));
    // The scheme is turned into lower case, and the query comes without its question mark.
    QxMubNet::URI_t withPort(String_t("HTTP://127.0.0.1:8443/p?x=1"));
    EXPECT_EQ(withPort.GetScheme(), String_t("http"));
    EXPECT_EQ(withPort.GetPort(), 8443);
    EXPECT_EQ(withPort.GetQuery(), String_t("x=1"));
    // The brackets around an IPv6 address are not part of the host, which is why its colons are
    // not mistaken for the port separator. A missing path reads as "/".
    QxMubNet::URI_t v6(String_t("https://[::1]:99"));
    EXPECT_EQ(v6.GetHost(), String_t("::1"));
    EXPECT_EQ(v6.GetPath(), String_t("/"));
    // In order: no scheme, no host, user information, a blank in the host, port 0, a port above
    // 65535, an empty port, a fragment, an unclosed bracket and a scheme that starts with a digit.
    for (const char* bad : {"node/path", "https://", "https://user@evil/p", "https://a b/p", "https://h:0/",
                            "https://h:70000/", "https://h:/", "https://h/p#frag", "https://[::1/", "1x://h/"})
        EXPECT_THROW(QxMubNet::URI_t{String_t(bad)}, QxMubMsg::IllegalArgumentError_t) << bad;
}

TEST(Codeset, KnowsUtf8ByAnySpelling) {
    // Letter case and the hyphen do not matter for the name.
    EXPECT_TRUE(QxMubCodeset::Codeset_t("UTF-8").IsUTF8());
    EXPECT_TRUE(QxMubCodeset::Codeset_t("utf8").IsUTF8());
    EXPECT_FALSE(QxMubCodeset::Codeset_t("ISO-8859-1").IsUTF8());
}

}  // namespace
