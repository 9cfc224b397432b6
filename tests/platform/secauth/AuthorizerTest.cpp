#include <QxSecAuth/Authorizer.h>
#include <QxSecAuth/NotAuthorizedException.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>

#include "RecordingLog.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxSecAuth::Authorizer;

constexpr std::uint32_t kInstall = 1, kRemove = 2, kEnable = 4, kDisable = 8, kList = 16,
                        kModify = 32, kGet = 64, kSet = 128, kSign = 256;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  fs::path temporary = path;
  temporary += ".new";
  std::ofstream(temporary, std::ios::binary) << text;
  fs::rename(temporary, path);
}

class AuthorizerTest : public ::testing::Test {
 protected:
  fs::path File() const { return dir_ / "conf" / "authorization.ini"; }
  QxTest::TempDir dir_;
};

const char* const kSettings =
    "; node rights\n"
    "[conf]\n"
    "mgmt01 = install,remove,enable,disable,list,modify\n"
    "  signer01 =   sign  \n"
    "numbers = 0x50\n"           // list and settings_get
    "decimal = 160\n"            // modify and settings_set
    "mixed = LIST, 2 Enable\n"
    "typo = list,instal\n"       // the unknown name grants nothing
    "everything = all\n"
    "replaced = list\n"
    "replaced = remove\n"
    "nothing =\n"
    "@unauthenticated = list\n"
    "@other = all\n"             // reserved: ignored
    "no equals sign\n"
    "[other]\n"
    "outsider = all\n"
    "[broken\n"
    "hidden = all\n"             // under a broken header: belongs nowhere
    "# trailing comment\n";

TEST_F(AuthorizerTest, GrantsWhatTheFileSaysAndNothingElse) {
  Write(File(), kSettings);
  Authorizer authorizer(File());
  struct Case {
    const char* caller;
    const char* ns;
    std::uint32_t rights;
    bool allowed;
  } cases[] = {
      {"mgmt01", "conf", kInstall, true},
      {"mgmt01", "conf", kModify, true},
      {"mgmt01", "conf", kInstall | kRemove | kEnable | kDisable | kList | kModify, true},
      {"mgmt01", "conf", kSign, false},
      {"mgmt01", "conf", kGet, false},
      {"mgmt01", "other", kList, false},
      {"MGMT01", "conf", kList, false},  // identities are exact
      {"mgmt01", "CONF", kList, false},
      {"signer01", "conf", kSign, true},
      {"signer01", "conf", kInstall, false},
      {"numbers", "conf", kList, true},
      {"numbers", "conf", kGet, true},
      {"numbers", "conf", kSet, false},
      {"decimal", "conf", kModify | kSet, true},
      {"decimal", "conf", kList, false},
      {"mixed", "conf", kList | kRemove | kEnable, true},
      {"mixed", "conf", kInstall, false},
      {"typo", "conf", kList, true},
      {"typo", "conf", kInstall, false},
      {"everything", "conf", kInstall | kSign | kSet | kGet, true},
      {"everything", "conf", 512, false},  // no such right exists
      {"replaced", "conf", kRemove, true},
      {"replaced", "conf", kList, false},
      {"nothing", "conf", kList, false},
      {"outsider", "other", kList, true},
      {"outsider", "conf", kList, false},
      {"hidden", "other", kList, false},
      {"hidden", "broken", kList, false},
      {"unknown", "conf", kList, false},
      {"", "conf", kList, false},
      {"mgmt01", "conf", 0, false},  // asking for nothing is no grant
      {"@other", "conf", kList, false},
      {"@unauthenticated", "conf", kList, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authorizer.IsAllowed(c.caller, c.ns, c.rights), c.allowed)
        << c.caller << " in " << c.ns << " for " << c.rights;
  }
}

TEST_F(AuthorizerTest, CheckModesAskForAllOrAny) {
  Write(File(), "[conf]\nmgmt01 = list\n");
  Authorizer authorizer(File());
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList | kInstall, Authorizer::CHECK_ALL));
  EXPECT_TRUE(authorizer.IsAllowed("mgmt01", "conf", kList | kInstall, Authorizer::CHECK_ANY));
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kRemove | kInstall, Authorizer::CHECK_ANY));
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList, static_cast<Authorizer::CheckMode>(7)));
}

TEST_F(AuthorizerTest, UnauthenticatedCallersGetOnlyTheirOwnEntry) {
  Write(File(), "[conf]\nmgmt01 = all\n@unauthenticated = list\n");
  Authorizer authorizer(File());
  // Claiming a granted name gives nothing more.
  const QxMubStr::String_t claimsMgmt = Authorizer::UnauthenticatedCaller("mgmt01");
  EXPECT_TRUE(authorizer.IsAllowed(claimsMgmt, "conf", kList));
  EXPECT_FALSE(authorizer.IsAllowed(claimsMgmt, "conf", kInstall));
  EXPECT_TRUE(authorizer.IsAllowed(Authorizer::UnauthenticatedCaller(""), "conf", kList));
  EXPECT_FALSE(authorizer.IsAllowed("@unauthenticatedmgmt01", "conf", kList));

  Write(File(), "[conf]\nmgmt01 = all\n");
  authorizer.Update();
  EXPECT_FALSE(authorizer.IsAllowed(claimsMgmt, "conf", kList));
  EXPECT_TRUE(authorizer.IsAllowed("mgmt01", "conf", kList));
}

TEST_F(AuthorizerTest, UpdateFollowsTheFile) {
  Authorizer authorizer(File());  // no file yet
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList));
  EXPECT_NO_THROW(authorizer.Update());

  Write(File(), "[conf]\nmgmt01 = list\n");
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList));  // not reread by itself
  authorizer.Update();
  EXPECT_TRUE(authorizer.IsAllowed("mgmt01", "conf", kList));

  fs::remove(File());
  authorizer.Update();
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList));
}

TEST_F(AuthorizerTest, UnreadableFileGrantsNothingAndSaysSo) {
  Write(File(), "[conf]\nmgmt01 = list\n");
  Authorizer authorizer(File());
  ASSERT_TRUE(authorizer.IsAllowed("mgmt01", "conf", kList));
  // Runs as root in CI: a directory in the file's place stands for an
  // unreadable file.
  fs::remove(File());
  fs::create_directories(File());
  EXPECT_THROW(authorizer.Update(), QxMubIo::IOException_t);
  EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList));

  Authorizer fresh(File());  // construction itself does not fail
  EXPECT_FALSE(fresh.IsAllowed("mgmt01", "conf", kList));
}

// What cannot be a rights file grants nothing, at start and at a reread,
// and the application log says why; a FIFO does not hold the reader.
TEST_F(AuthorizerTest, FileThatIsNoTextOrNoFileIsLoggedWithItsCause) {
  struct Case {
    const char* name;
    std::string content;  // empty: a FIFO
    const char* cause;
  } cases[] = {
      {"byte order mark", "\xEF\xBB\xBF[conf]\nmgmt01 = list\n", "byte order mark"},
      {"UTF-16", std::string("\xFF\xFE[\0c\0o\0n\0f\0]\0", 12), "not UTF-8"},
      {"binary", std::string("[conf]\nmgmt01 = list\n\x01\x02\x7f", 23), "control characters"},
      {"FIFO", "", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<QxTest::RecordingLog>();
    QxTest::RecordingLog* log = owned.get();
    QxMubLog::Log_t* previous = QxMubLog::SetApplicationLog(owned.get());
    fs::remove_all(File());
    if (c.content.empty()) {
      fs::create_directories(File().parent_path());
      ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    } else {
      Write(File(), c.content);
    }
    Authorizer authorizer(File());
    EXPECT_FALSE(authorizer.IsAllowed("mgmt01", "conf", kList));
    EXPECT_THROW(authorizer.Update(), QxMubIo::IOException_t);
    const std::vector<std::string> lines = log->Texts();
    ASSERT_EQ(lines.size(), 2u);  // at start and at the reread
    for (const std::string& line : lines) EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    QxMubLog::SetApplicationLog(previous);
  }
}

TEST_F(AuthorizerTest, DefaultFileIsBelowTheDataRoot) {
  QxTest::ScopedEnv root("QX_DATA_DIR", dir_.Path().string());
  EXPECT_EQ(Authorizer::DefaultFile(), File());
  Write(File(), "[conf]\nmgmt01 = list\n");
  Authorizer authorizer;
  EXPECT_TRUE(authorizer.IsAllowed("mgmt01", "conf", kList));
}

// Readers that run while the file flips between two versions see one
// version or the other, never a mix and never nothing.
TEST_F(AuthorizerTest, ConcurrentChecksDuringUpdatesSeeWholeVersions) {
  const std::string versionA = "[conf]\nmgmt01 = list\n";
  const std::string versionB = "[conf]\nmgmt01 = install\n";
  Write(File(), versionA);
  Authorizer authorizer(File());

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> readersStarted{0};
  std::mutex mutex;
  std::condition_variable started;
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      {
        std::lock_guard lock(mutex);
        ++readersStarted;
      }
      started.notify_one();
      while (!done.load()) {
        // Each version grants exactly one of the two rights.
        bool one = authorizer.IsAllowed("mgmt01", "conf", kList | kInstall, Authorizer::CHECK_ANY);
        bool both = authorizer.IsAllowed("mgmt01", "conf", kList | kInstall, Authorizer::CHECK_ALL);
        if (!one || both) ++torn;
      }
    });
  }
  {
    std::unique_lock lock(mutex);
    started.wait(lock, [&] { return readersStarted.load() == 4; });
  }
  for (int round = 0; round < 200; ++round) {
    Write(File(), round % 2 ? versionA : versionB);
    authorizer.Update();
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(NotAuthorizedExceptionTest, IsARuntimeExceptionCarryingItsMessage) {
  QxMubMsg::MessageCatalog_t catalog("conf");
  QxMubMsg::CreateError_t message(catalog, 133, "Policy installation is not allowed on host '%1'.");
  message << "node1";
  try {
    throw QxSecAuth::NotAuthorizedException(message);
  } catch (const QxMubMsg::RuntimeException_t& e) {
    EXPECT_EQ(e.GetMessageList()[0].GetText(), QxMubStr::String_t("Policy installation is not allowed on host 'node1'."));
  }
}

}  // namespace
