#pragma once
// For benchmarks: a data root of installed policy headers as the install
// writes them (about 2 KiB each: ids, texts, two data files with their
// signatures, categories, attributes, the signer's certificate), spread
// over ten type directories. The data files themselves are not written:
// loading and listing read only the headers.

#include <QxConf/PolicyXmlHandler.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace QxBench {

constexpr int kHeaderTypes = 10;

inline std::string Base64Like(std::size_t length, unsigned seed) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[(seed * 31 + i * 7 + (i >> 3)) % 64];
    return text;
}

inline std::string HeaderText(int n) {
    const std::string id = "pol-" + std::to_string(100000 + n);
    const std::string type = "type" + std::to_string(n % kHeaderTypes);
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<header xmlns=\"" +
                      QxConf::PolicyXmlHandler::NamespaceUri().Str() + "\">\n <policy>\n  <ids>\n   <container_id>" +
                      id + "</container_id>\n   <version_id>" + id + "-v3</version_id>\n  </ids>\n  <name>Policy " +
                      std::to_string(n) + "</name>\n  <version>3.0</version>\n  <description>Watches service " +
                      std::to_string(n) + " and reports its state</description>\n  <status>enabled</status>\n"
                      "  <owner>ops-team</owner>\n  <files>\n   <data>";
    for (int f = 0; f < 2; ++f)
        doc += "\n    <file_name>" + id + "_" + std::to_string(f) +
               ".dat</file_name>\n    <encoding>text/plain</encoding>\n    <checksum>" + Base64Like(44, n + f) +
               "</checksum>\n    <signature>" + Base64Like(96, n * 3 + f) + "</signature>";
    doc += "\n   </data>\n  </files>\n  <categories>\n   <category>cat" + std::to_string(n % 7) +
           "</category>\n   <category>site-" + std::to_string(n % 13) +
           "</category>\n  </categories>\n  <attributes>";
    for (int a = 0; a < 3; ++a)
        doc += "\n   <attribute>\n    <name>key" + std::to_string(a) + "</name>\n    <value>value " +
               std::to_string(n + a) + "</value>\n   </attribute>";
    doc += "\n  </attributes>\n </policy>\n <policytype>\n  <container_id>" + type +
           "-id</container_id>\n  <version>1.0</version>\n  <name>" + type + "</name>\n </policytype>\n <certificate>" +
           Base64Like(680, n) + "</certificate>\n</header>\n";
    return doc;
}

// Writes count headers below root's policy directory; answers their
// average size in bytes.
inline std::size_t WriteInstalledHeaders(const std::filesystem::path& root, int count) {
    const std::filesystem::path policies = root / "datafiles" / "policies";
    std::size_t bytes = 0;
    for (int n = 0; n < count; ++n) {
        const std::filesystem::path dir = policies / ("type" + std::to_string(n % kHeaderTypes));
        std::filesystem::create_directories(dir);
        const std::string text = HeaderText(n);
        bytes += text.size();
        std::ofstream(dir / ("pol-" + std::to_string(100000 + n) + "_header.xml"), std::ios::binary) << text;
    }
    return count > 0 ? bytes / static_cast<std::size_t>(count) : 0;
}

}  // namespace QxBench
