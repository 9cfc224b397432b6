#pragma once
// Installed settings policies for the tests of the settings cache: header
// files and data files in the "configsettings" policy directory of a test
// data root, signed by the test PKI's signer, whom the authorization file
// lets sign policies.

#include <QxConf/Authorization.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestPki.h"

namespace ParTest {

class SettingsPolicies {
public:
    // A data file: its name and content.
    using DataFile = std::pair<std::string, std::string>;

    explicit SettingsPolicies(const std::filesystem::path& root) : m_root(root), m_pki(root) {
        m_pki.MakeStandard();
        Put(m_root / "conf" / "authorization.ini", std::string("[conf]\n") + QxTest::TestPki::kSigner + " = sign\n");
        m_auth = std::make_unique<QxConf::Authorization>(m_root / "conf" / "authorization.ini");
        m_previous = QxConf::Authorization::SetReplacement(m_auth.get());
    }
    ~SettingsPolicies() { QxConf::Authorization::SetReplacement(m_previous); }
    SettingsPolicies(const SettingsPolicies&) = delete;
    SettingsPolicies& operator=(const SettingsPolicies&) = delete;

    std::filesystem::path TypeDirectory() const { return m_root / "datafiles" / "policies" / "configsettings"; }
    std::filesystem::path HeaderFile(const std::string& id) const { return TypeDirectory() / (id + "_header.xml"); }

    // Installs (or replaces) a signed policy with its data files.
    void Install(const std::string& id, const std::string& name, const std::vector<DataFile>& files,
                 bool enabled = true) const {
        QxConf::PolicyHeader header;
        header.SetContainerId(id);
        header.SetVersionId(id + "-v1");
        header.SetTypeId("configsettings-type");
        header.SetTypeName("configsettings");
        header.SetTypeVersion("1");
        header.SetName(name);
        header.SetVersion("1.0");
        header.SetDescription("settings for the tests");
        header.SetOwner("tester");
        if (enabled)
            header.SetEnabled();
        else
            header.SetDisabled();
        for (const auto& [file, content] : files) {
            header.SetDataFile(file, "UTF-8", "");
            Put(TypeDirectory() / file, content);
        }
        std::filesystem::remove(HeaderFile(id));
        const QxMubIo::File_t headerFile(HeaderFile(id).string());
        QxConf::PolicyHeaderImpl::Write(headerFile, *header.GetImpl());
        QxConf::PolicyHeader::SignData(headerFile, QxMubArray::CharArray_t(QxTest::TestPki::kSigner));
    }

    void Uninstall(const std::string& id, const std::vector<std::string>& files) const {
        std::filesystem::remove(HeaderFile(id));
        for (const auto& file : files) std::filesystem::remove(TypeDirectory() / file);
    }

    // Changes a data file after it was signed: its signature no longer holds.
    void Tamper(const std::string& file, const std::string& content) const { Put(TypeDirectory() / file, content); }

    static void Put(const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        if (std::filesystem::exists(file))
            std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    std::filesystem::path m_root;
    QxTest::TestPki m_pki;
    std::unique_ptr<QxConf::Authorization> m_auth;
    QxConf::Authorization* m_previous = nullptr;
};

}  // namespace ParTest
