/*
 * Checks what the message log writes, where it writes it and how it fails, by logging into a
 * scratch directory and reading the files back. The fixture points QX_DATA_DIR at a new temporary
 * directory before a test body runs and restores the variable afterwards, so the application log
 * lands below m_root. Tests that build their own Log_t pass the directory themselves, while those
 * that call QxMubLog::Log go through one shared log, which SetApplicationLog can swap and which
 * has to be put back.
 */
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/Log_t.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

using namespace QxMubMsg;
using QxMubStr::String_t;
namespace fs = std::filesystem;

// The catalog name shows up in formatted text: number 12 from this catalog reads "test-12".
const MessageCatalog_t kCatalog(String_t("test"));

class Log : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/qxmub-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* old = std::getenv("QX_DATA_DIR");
        // An unset variable and one set to an empty value are kept apart, so that TearDown can
        // unset the first and restore the second. The value is copied because setenv may
        // invalidate the pointer from getenv.
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("QX_DATA_DIR", m_root.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld) setenv("QX_DATA_DIR", m_old.c_str(), 1);
        else unsetenv("QX_DATA_DIR");
        fs::remove_all(m_root);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path m_root;

private:
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(Log, ApplicationLogWritesOneEscapedLinePerMessageBelowTheDataRoot) {
    MessageList_t list;
    CreateError_t e(kCatalog, 12, "Sender '%1' refused.");
    // The argument contains a line break followed by text shaped like a log record. The log must
    // write the break as a backslash and an n, or the argument would add a line of its own.
    e << "evil\n2024-01-01 INFO forged";
    e.AddDetails(CreateWarn_t(kCatalog, 13, "detail"));
    list.Add(e);
    list.Add(CreateInfo_t(kCatalog, 14, "done"));
    QxMubLog::Log(list, 128);

    std::string text = Read(m_root / "log" / "application.log");
    std::istringstream lines(text);
    std::string first, second, extra;
    ASSERT_TRUE(std::getline(lines, first));
    ASSERT_TRUE(std::getline(lines, second));
    // Two messages give two lines, so a third read must fail; a raw line break in the argument
    // would make it succeed.
    EXPECT_FALSE(std::getline(lines, extra));
    EXPECT_NE(first.find(" ERROR "), std::string::npos);
    EXPECT_NE(first.find("Error test-12: Sender 'evil\\n2024-01-01 INFO forged' refused. (Warning test-13: detail)"),
              std::string::npos)
        << first;
    EXPECT_NE(second.find(" INFO "), std::string::npos);
    EXPECT_NE(second.find("test-14: done"), std::string::npos);
}

TEST_F(Log, LogWithADirectoryRaisesWhenItCannotWrite) {
    // A regular file stands where a parent directory is needed, so "plainfile/sub" cannot be
    // created, whatever rights the test runs with.
    fs::path file = m_root / "plainfile";
    std::ofstream(file) << "x";
    QxMubLog::Log_t bad(String_t((file / "sub").string()), String_t("audit.log"), String_t("app"), 20);
    EXPECT_FALSE(bad.IsDefined());
    EXPECT_THROW(bad.Write(CreateInfo_t(kCatalog, 1, "x")), QxMubIo::IOException_t);

    QxMubLog::Log_t good(String_t((m_root / "log").string()), String_t("audit.log"), String_t("app"), 20);
    EXPECT_TRUE(good.IsDefined());
    good.Write(CreateInfo_t(kCatalog, 1, "x"));
    // The second record is appended: both must be in the file afterwards.
    good.Write(CreateInfo_t(kCatalog, 2, "y"));
    std::string text = Read(m_root / "log" / "audit.log");
    EXPECT_NE(text.find("[app] Info test-1: x\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[app] Info test-2: y\n"), std::string::npos) << text;
}

// A log keeps its file open between records: whatever happens to the file
// between two records (rotated away, removed, its directory removed,
// replaced), the next record goes to the file now at its path.
TEST_F(Log, ARecordGoesToTheFileAtThePathWhateverHappenedToTheLastOne) {
    const fs::path dir = m_root / "log";
    const fs::path file = dir / "audit.log";
    const fs::path moved = m_root / "audit.log.1";
    struct Case {
        const char* what;
        std::function<void()> change;
        // True where the first file lives on under the moved name and must hold the first record
        // but not the second.
        bool movedKeepsFirst;
    };
    const Case cases[] = {
        {"rotated", [&] { fs::rename(file, moved); }, true},
        {"removed", [&] { fs::remove(file); }, false},
        {"directory removed", [&] { fs::remove_all(dir); }, false},
        {"replaced", [&] {
             // The new file is written under another name and renamed over the log, so the path
             // changes to a different file in one step.
             std::ofstream(m_root / "other") << "old\n";
             fs::rename(m_root / "other", file);
         }, false},
        {"left alone", [] {}, false},
    };
    for (const Case& c : cases) {
        // The cases share their paths, so what the previous case left is cleared before the log is
        // built. The log therefore has to create the directory itself.
        fs::remove_all(dir);
        fs::remove(moved);
        QxMubLog::Log_t log(String_t(dir.string()), String_t("audit.log"), String_t("app"), 20);
        log.Write(CreateInfo_t(kCatalog, 1, "first"));
        c.change();
        ASSERT_TRUE(log.IsDefined()) << c.what;
        log.Write(CreateInfo_t(kCatalog, 2, "second"));
        const std::string now = Read(file);
        EXPECT_NE(now.find("test-2: second"), std::string::npos) << c.what << ": " << now;
        // The first record may be at the path only if nothing touched the file; the two sides
        // compare as booleans, so a missing and an unexpected record both fail.
        EXPECT_EQ(now.find("test-1: first") != std::string::npos, std::string(c.what) == "left alone") << c.what;
        if (c.movedKeepsFirst) {
            EXPECT_NE(Read(moved).find("test-1: first"), std::string::npos) << c.what;
            EXPECT_EQ(Read(moved).find("test-2"), std::string::npos) << c.what;
        }
    }
}

TEST_F(Log, ApplicationLogNeverRaises) {
    // Directories cannot be created below /proc, so the log file cannot be opened. The free
    // function must still return normally, unlike Write on a Log_t with its own directory.
    setenv("QX_DATA_DIR", "/proc/no-such-root", 1);
    EXPECT_NO_THROW(QxMubLog::Log(CreateError_t(kCatalog, 1, "lost")));
}

// A recording log installed through the seam.
class RecordingLog : public QxMubLog::Log_t {
public:
    // Keeps the messages in memory and remembers the option of the latest call, so a test can
    // check both without reading a file.
    void Write(const MessageList_t& messages, unsigned option) override {
        written.Add(messages);
        lastOption = option;
    }
    MessageList_t written;
    unsigned lastOption = 0;
};

TEST_F(Log, TestsCanRedirectTheApplicationLog) {
    RecordingLog rec;
    // The log installed before is handed back and must be reinstalled before rec goes out of
    // scope, or the application log would point at a destroyed object.
    QxMubLog::Log_t* previous = QxMubLog::SetApplicationLog(&rec);
    QxMubLog::Log(CreateWarn_t(kCatalog, 102, "unreadable"), 128);
    QxMubLog::SetApplicationLog(previous);
    ASSERT_EQ(rec.written.Size(), 1u);
    EXPECT_EQ(rec.written[0].GetNumber(), 102u);
    EXPECT_EQ(rec.lastOption, 128u);
    EXPECT_FALSE(fs::exists(m_root / "log" / "application.log"));
}

}  // namespace
