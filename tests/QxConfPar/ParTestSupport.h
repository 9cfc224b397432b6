#pragma once
// What the settings tests share: a data root of their own per test case
// (and so a configuration directory of their own), direct access to its
// settings files, and a recorder of the application log.

#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/MessageList_t.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"

namespace ParTest {

class DataRoot {
public:
    DataRoot() : m_env("QX_DATA_DIR", m_dir.Path().string()) {
        std::filesystem::create_directories(ConfigDir());
    }

    std::filesystem::path Root() const { return m_dir.Path(); }
    std::filesystem::path ConfigDir() const { return m_dir.Path() / "conf/mub/config"; }
    std::filesystem::path ConfigFile(const std::string& name) const { return ConfigDir() / name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(ConfigFile(name)); }

    void Write(const std::string& name, const std::string& bytes) const { WriteFile(ConfigFile(name), bytes); }
    static void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(ConfigFile(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Sets a key of the node's own local settings through the store.
    static void SetLocal(const std::string& nameSpace, const std::string& key, const std::string& value) {
        QxMubConfig::Configuration_t config{QxMubStr::String_t(nameSpace)};
        config.SetAttrValue(key, value);
        QxMubConfig::ConfigUpdate_t update;
        update.SetConfig(config);
        update.Apply();
    }

private:
    QxTest::TempDir m_dir{"qxpar"};
    QxTest::ScopedEnv m_env;
};

// Takes the application log's place for its lifetime.
class RecordingLog : public QxMubLog::Log_t {
public:
    RecordingLog() : m_previous(QxMubLog::SetApplicationLog(this)) {}
    ~RecordingLog() override { QxMubLog::SetApplicationLog(m_previous); }

    void Write(const QxMubMsg::MessageList_t& messages, unsigned option) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& m : messages) m_entries.push_back({m, option});
    }

    struct Entry {
        QxMubMsg::Message_t message;
        unsigned option;
    };
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<unsigned> Numbers() {
        std::vector<unsigned> numbers;
        for (const auto& e : Entries()) numbers.push_back(e.message.GetNumber());
        return numbers;
    }

private:
    QxMubLog::Log_t* m_previous;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace ParTest
