/*
 * Runs the registry calls against an ini text that takes the registry's place: section names act
 * as key paths, the lines below them as values. The fixture points the data directory at a fresh
 * temporary one and writes registry.ini there before a test body starts. The tests then open keys
 * through one helper and query values by the returned handles, checking the error codes as well as
 * the data.
 */
#include <QxWin/AutoWin32RegKeyHandle_t.h>
#include <QxWin/Registry.h>

#include <QxMub/ConfigBase_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace QxWin;
using QxMubPtr::AutoWin32RegKeyHandle_t;

class RegistryTest : public ::testing::Test {
protected:
    // The environment variable is set before the body runs, so File() already resolves inside the
    // temporary directory. The blanks around the HomeDirectory value are deliberate: a query must
    // return it without them.
    RegistryTest() : m_env("QX_DATA_DIR", m_root.Path().string()) {
        std::filesystem::create_directories(File().parent_path());
        Write(
            "# the node's registry\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VERITAS\\VCS\\Base]\n"
            "HomeDirectory =  C:\\Program Files\\VCS  \n"
            "Empty =\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Deep\\Key]\n"
            "x = 1\n");
    }
    static std::filesystem::path File() {
        return std::filesystem::path(QxMubConfig::ConfigBase_t::GetConfigDirectory().Str()) / "registry.ini";
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // key is opened. An existing file is replaced, not extended.
    void Write(const std::string& text) { std::ofstream(File()) << text; }

    static LONG Open(const char* key, AutoWin32RegKeyHandle_t& handle, HKEY parent = HKEY_LOCAL_MACHINE) {
        return RegOpenKeyExA(parent, key, 0, KEY_QUERY_VALUE, handle.Receive());
    }

    // Must stay declared before m_env, whose initializer takes the path from it.
    QxTest::TempDir m_root{"qxwin"};
    QxTest::ScopedEnv m_env;
};

// Names match by whole path parts and without regard to case: "Bas" is not found although "Base"
// begins with it, while "SOFTWARE\\VERITAS" exists only through the longer section name.
TEST_F(RegistryTest, AKeyIsThereWhenASectionNamesItOrAKeyBelowIt) {
    const struct {
        const char* key;
        LONG expected;
    } cases[] = {
        {"SOFTWARE\\VERITAS\\VCS\\Base", ERROR_SUCCESS},
        {"software\\veritas\\vcs\\base", ERROR_SUCCESS},
        {"SOFTWARE\\VERITAS\\VCS\\Base\\", ERROR_SUCCESS},
        {"SOFTWARE\\VERITAS", ERROR_SUCCESS},
        {"SOFTWARE\\Other\\Deep", ERROR_SUCCESS},
        {"SOFTWARE\\VERITAS\\VCS\\Bas", ERROR_FILE_NOT_FOUND},
        {"SOFTWARE\\VERITAS\\VCS\\Base\\Sub", ERROR_FILE_NOT_FOUND},
        {"SOFTWARE\\Nothing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        AutoWin32RegKeyHandle_t key;
        EXPECT_EQ(Open(c.key, key), c.expected) << c.key;
        // A failed open must leave the handle null.
        EXPECT_EQ(key.Get() != nullptr, c.expected == ERROR_SUCCESS) << c.key;
    }
}

TEST_F(RegistryTest, NoFileMeansNoKey) {
    std::filesystem::remove(File());
    AutoWin32RegKeyHandle_t key;
    EXPECT_EQ(Open("SOFTWARE\\VERITAS\\VCS\\Base", key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ValuesAreReadSizeFirstThenIntoABuffer) {
    AutoWin32RegKeyHandle_t key;
    ASSERT_EQ(Open("SOFTWARE\\VERITAS\\VCS\\Base", key), ERROR_SUCCESS);
    const std::string expected = "C:\\Program Files\\VCS";

    DWORD size = 0;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key.Get(), "homedirectory", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // 20 characters and the terminating null make 21 bytes.
    EXPECT_EQ(size, expected.size() + 1);

    std::vector<BYTE> small(4);
    DWORD smallSize = 4;
    EXPECT_EQ(RegQueryValueExA(key.Get(), "HomeDirectory", nullptr, nullptr, small.data(), &smallSize),
              ERROR_MORE_DATA);
    // A buffer of 4 bytes is refused, yet the size comes back as the 21 needed, so a caller can
    // allocate and retry.
    EXPECT_EQ(smallSize, size);

    std::vector<BYTE> buffer(size);
    ASSERT_EQ(RegQueryValueExA(key.Get(), "HomeDirectory", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), expected);

    DWORD emptySize = 0;
    EXPECT_EQ(RegQueryValueExA(key.Get(), "Empty", nullptr, nullptr, nullptr, &emptySize), ERROR_SUCCESS);
    // An empty value still counts its terminating null.
    EXPECT_EQ(emptySize, 1u);
    EXPECT_EQ(RegQueryValueExA(key.Get(), "Missing", nullptr, nullptr, nullptr, &emptySize), ERROR_FILE_NOT_FOUND);
    // A parent key holds none of its children's values.
    AutoWin32RegKeyHandle_t parent;
    ASSERT_EQ(Open("SOFTWARE\\VERITAS", parent), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(parent.Get(), "HomeDirectory", nullptr, nullptr, nullptr, &emptySize),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeysOpenBelowAnOpenedKeyAndBadHandlesAreRefused) {
    AutoWin32RegKeyHandle_t software;
    ASSERT_EQ(Open("SOFTWARE", software), ERROR_SUCCESS);
    AutoWin32RegKeyHandle_t base;
    // The path is relative to the opened key, which itself has no section of its own.
    ASSERT_EQ(Open("VERITAS\\VCS\\Base", base, software.Get()), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(base.Get(), "HomeDirectory", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);

    HKEY raw = nullptr;
    EXPECT_EQ(RegOpenKeyExA(nullptr, "SOFTWARE", 0, KEY_QUERY_VALUE, &raw), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_QUERY_VALUE, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(nullptr, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined keys stay
    EXPECT_EQ(Open("SOFTWARE", software), ERROR_SUCCESS);
}

}  // namespace
