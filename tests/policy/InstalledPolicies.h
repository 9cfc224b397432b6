/*
 * Gives a test its own data tree on disk and fills it with generated policy headers. A HeaderDoc
 * holds the values a test varies and turns them into XML text, which InstalledPolicies writes
 * below its temporary root. The same root goes into QX_DATA_DIR and QX_INSTALL_DIR through scoped
 * members, so create the object before the code under test looks up either variable.
 */
#pragma once
// A data root of its own for one test, and policy header files installed
// below its policy directory.

#include <QxConf/PolicyXmlHandler.h>

#include <QxMub/File_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestFiles.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The text of one header document.
struct HeaderDoc {
    std::string id;
    std::string name;
    std::string type;
    std::string status = "enabled";
    std::string owner = "admin";
    std::vector<std::string> categories = {};
    std::vector<std::pair<std::string, std::string>> attributes = {};
    std::string padding = "";  // an unknown element's text, to make the file larger

    std::string Text() const {
        // Values are joined in as they stand, with no escaping, so a caller passes text that is
        // already valid inside an XML element.
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<header xmlns=\"" +
                          QxConf::PolicyXmlHandler::NamespaceUri().Str() + "\">\n <policy>\n  <ids><container_id>" +
                          id + "</container_id><version_id>v-" + id + "</version_id></ids>\n  <name>" + name +
                          "</name>\n  <version>1.0</version>\n  <description>policy " + name +
                          "</description>\n  <status>" + status + "</status>\n  <owner>" + owner +
                          "</owner>\n  <files><data><file_name>" + name +
                          ".dat</file_name><encoding>text/plain</encoding><checksum>c</checksum><signature>U0lH"
                          "</signature></data></files>\n  <categories>";
        for (const auto& category : categories) doc += "<category>" + category + "</category>";
        doc += "</categories>\n  <attributes>";
        for (const auto& [n, v] : attributes)
            doc += "<attribute><name>" + n + "</name><value>" + v + "</value></attribute>";
        doc += "</attributes>\n";
        if (!padding.empty()) doc += "  <notes>" + padding + "</notes>\n";
        // The type's container id is derived from its name: type "logfile" gives "t-logfile".
        doc += " </policy>\n <policytype><container_id>t-" + type + "</container_id><version>1</version><name>" +
               type + "</name></policytype>\n <certificate>Q0VSVA==</certificate>\n</header>\n";
        return doc;
    }
};

class InstalledPolicies {
public:
    std::filesystem::path Root() const { return m_root.Path(); }
    std::filesystem::path PolicyDir() const { return m_root.Path() / "datafiles" / "policies"; }

    // Writes the document as <policy dir>/<dir>/<file>; dir defaults to the
    // lower-cased type, file to "<id>_header.xml".
    std::filesystem::path Install(const HeaderDoc& doc, std::string dir = "", std::string file = "") const {
        // With both defaults, id "a-1" and type "LogFile" end up in logfile/a-1_header.xml; the
        // document itself keeps the type's original case.
        if (dir.empty()) dir = Lower(doc.type);
        if (file.empty()) file = doc.id + "_header.xml";
        return Put(PolicyDir() / dir / file, doc.Text());
    }

    static std::filesystem::path Put(const std::filesystem::path& path, const std::string& text) {
        TestFiles::Put(path, text);
        return path;
    }

    static std::string Slurp(const std::filesystem::path& path) { return TestFiles::Slurp(path); }

    static QxMubIo::File_t F(const std::filesystem::path& path) { return QxMubIo::File_t(path.string()); }

private:
    static std::string Lower(std::string s) {
        // Changes ASCII letters only and does not depend on the locale; other bytes pass through.
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    // Must stay declared before the two variables below: their initializers read its path, and
    // reverse destruction ends them before the directory object.
    QxTest::TempDir m_root{"qxcache"};
    QxTest::ScopedEnv m_data{"QX_DATA_DIR", m_root.Path().string()};
    QxTest::ScopedEnv m_install{"QX_INSTALL_DIR", m_root.Path().string()};
};
