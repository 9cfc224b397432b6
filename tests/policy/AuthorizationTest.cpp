/*
 * Writes small authorization.ini files and asks Authorization objects built on them who may do
 * what. A question consists of a caller's name, a right and whether the caller proved its
 * identity; without the third argument the caller counts as authenticated. The file is read at
 * construction and again on Update(), so a test writes it before either. The last test uses no
 * file and looks at the shared instance from several threads.
 */
#include <QxConf/Authorization.h>

#include "TempDir.h"
#include "TraceCapture.h"

#include <QxMub/TraceObj_t.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace {

using QxConf::Authorization;
using QxConf::AuthorizationRight;
using QxMubStr::String_t;

class AuthorizationTest : public ::testing::Test {
protected:
    // Replaces the whole file. The stream closes on return, so the text is complete before an
    // Authorization object reads it.
    void WriteFile(const std::string& text) {
        std::ofstream out(m_file);
        out << text;
    }

    QxTest::TempDir m_dir{"qxauth"};
    // Computed from m_dir, which therefore has to be declared first.
    std::filesystem::path m_file = m_dir / "authorization.ini";
};

TEST_F(AuthorizationTest, EveryRightIsCheckedInNamespaceConf) {
    // The entry for "mgmt01" spells out nine rights, the same nine the loop goes through.
    // "other01" holds everything, but only in sections whose names merely begin with "conf".
    WriteFile(
        "[conf]\n"
        "mgmt01 = install,remove,enable,disable,list,modify,settings_get,settings_set,sign\n"
        "[conf.server]\n"
        "other01 = all\n"
        "[conf.par]\n"
        "other01 = all\n");
    Authorization auth(m_file);
    for (AuthorizationRight right :
         {QxConf::kRightInstall, QxConf::kRightRemove, QxConf::kRightEnable, QxConf::kRightDisable, QxConf::kRightList,
          QxConf::kRightModify, QxConf::kRightSettingsGet, QxConf::kRightSettingsSet, QxConf::kRightSign}) {
        SCOPED_TRACE(static_cast<unsigned>(right));
        EXPECT_TRUE(auth.IsAuthorized("mgmt01", right));
        EXPECT_TRUE(auth.IsAuthorized("mgmt01", right, true));
        // Rights granted in any other namespace count for nothing.
        EXPECT_FALSE(auth.IsAuthorized("other01", right));
    }
}

TEST_F(AuthorizationTest, OnlyWhatIsGrantedIsAllowed) {
    WriteFile("[conf]\nlister = list\n");
    Authorization auth(m_file);
    EXPECT_TRUE(auth.IsAuthorized("lister", QxConf::kRightList));
    EXPECT_FALSE(auth.IsAuthorized("lister", QxConf::kRightInstall));
    EXPECT_FALSE(auth.IsAuthorized("nobody", QxConf::kRightList));
    EXPECT_FALSE(auth.IsAuthorized("", QxConf::kRightList));
    EXPECT_FALSE(auth.IsAuthorized(String_t(), QxConf::kRightList));
}

TEST_F(AuthorizationTest, UnauthenticatedCallerHoldsOnlyWhatTheUnauthenticatedEntryGrants) {
    WriteFile("[conf]\nmgmt01 = all\n@unauthenticated = list\n");
    Authorization auth(m_file);
    // Claiming a granted name without proof gains nothing of it.
    EXPECT_FALSE(auth.IsAuthorized("mgmt01", QxConf::kRightInstall, false));
    // This comes from the "@unauthenticated" entry and not from the caller's own "all", which
    // would have allowed the install refused just above.
    EXPECT_TRUE(auth.IsAuthorized("mgmt01", QxConf::kRightList, false));
    EXPECT_TRUE(auth.IsAuthorized("anyone", QxConf::kRightList, false));
    EXPECT_FALSE(auth.IsAuthorized("anyone", QxConf::kRightRemove, false));
    EXPECT_TRUE(auth.IsAuthorized("mgmt01", QxConf::kRightInstall, true));
}

TEST_F(AuthorizationTest, NoRemoteCallerCanActAsTheClusterMonitor) {
    // The entry grants everything on purpose, so the refusals below are due to the name and not to
    // a missing right.
    WriteFile("[conf]\nconf.cluster = all\n");
    Authorization auth(m_file);
    EXPECT_FALSE(auth.IsAuthorized("conf.cluster", QxConf::kRightEnable, true));
    EXPECT_FALSE(auth.IsAuthorized("conf.cluster", QxConf::kRightEnable, false));
    // The identity it is recorded under is never the monitor's.
    EXPECT_NE(Authorization::CheckedIdentity("conf.cluster", false), String_t("conf.cluster"));
}

TEST_F(AuthorizationTest, CheckedIdentityKeepsTheClaimedNameForTheRecords) {
    EXPECT_EQ(Authorization::CheckedIdentity("mgmt01", true), String_t("mgmt01"));
    String_t unverified = Authorization::CheckedIdentity("mgmt01", false);
    EXPECT_NE(unverified, String_t("mgmt01"));
    // The result differs from the plain name but contains it, so a record still shows who the
    // caller claimed to be.
    EXPECT_NE(unverified.Find("mgmt01"), String_t::npos);
}

TEST_F(AuthorizationTest, UpdateFollowsTheChangedFile) {
    WriteFile("[conf]\nmgmt01 = list\n");
    Authorization auth(m_file);
    EXPECT_FALSE(auth.IsAuthorized("mgmt01", QxConf::kRightRemove));
    WriteFile("[conf]\nmgmt01 = list,remove\n");
    // The new text is already on disk, yet the old rights hold: a question does not reread the
    // file.
    EXPECT_FALSE(auth.IsAuthorized("mgmt01", QxConf::kRightRemove));
    auth.Update();
    EXPECT_TRUE(auth.IsAuthorized("mgmt01", QxConf::kRightRemove));
}

TEST_F(AuthorizationTest, RefusalIsTracedWithItsRightsAndTheQuestionAskedAnyway) {
    WriteFile("[conf]\nmgmt01 = list\n");
    Authorization auth(m_file);
    {
        // Each capture has a block of its own, so the lines of the first question cannot reach the
        // check of the second.
        TraceCapture capture;
        QxMubTrc::TraceObj_t::Configure("conf.message=25");
        EXPECT_FALSE(auth.IsAuthorized("mgmt01", QxConf::kRightSign));
        // The trace gives the right as a number, 256 for kRightSign, and the answer as 0 for
        // refused.
        EXPECT_TRUE(capture.Contains("Check for rights: '256' returns: '0'."));
    }
    {
        TraceCapture capture;
        QxMubTrc::TraceObj_t::Configure("conf.message=0");
        EXPECT_TRUE(auth.IsAuthorized("mgmt01", QxConf::kRightList));
        // The setting silences the trace only; the question is answered all the same.
        EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST(AuthorizationInstanceTest, ThreadsShareOneInstanceCreatedOnce) {
    TraceCapture capture;
    QxMubTrc::TraceObj_t::Configure("conf.policy=25");
    // Sized in advance, so each thread writes its own element and nothing is reallocated; no lock
    // is needed.
    std::vector<Authorization*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Authorization::GetInstance(); });
    for (auto& t : threads) t.join();
    // Eight equal pointers collapse into one element of the set.
    std::set<Authorization*> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_EQ(Authorization::GetInstance(), seen[0]);
    int created = 0;
    for (const auto& line : capture.Lines())
        if (line.find("Create new client authorization object.") != std::string::npos) ++created;
    // None is accepted as well, because another test in the same process may already have created
    // the instance.
    EXPECT_LE(created, 1);
}

}  // namespace
