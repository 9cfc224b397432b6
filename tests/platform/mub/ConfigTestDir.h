#pragma once
// Gives each test case its own data root (QX_DATA_DIR) and so its own
// configuration directory, and writes or reads its files directly, the way
// another process would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ConfigTestDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qxconfig-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* old = std::getenv("QX_DATA_DIR");
        m_hadRoot = old != nullptr;
        if (m_hadRoot) m_oldRoot = old;
        ::setenv("QX_DATA_DIR", m_root.c_str(), 1);
        std::filesystem::create_directories(ConfDir());
    }

    void TearDown() override {
        if (m_hadRoot)
            ::setenv("QX_DATA_DIR", m_oldRoot.c_str(), 1);
        else
            ::unsetenv("QX_DATA_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::string ConfDir() const { return m_root + "/conf/mub/config"; }
    std::string PathOf(const std::string& name) const { return ConfDir() + "/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

    // A plain truncate-and-write, as an editor or another process does it.
    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string ReadFile(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_root;

private:
    std::string m_oldRoot;
    bool m_hadRoot = false;
};
