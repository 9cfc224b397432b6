// Policy files on disk as a management system has them before it signs and
// installs them: a header file and the one data file it lists, side by
// side, for the tests and benchmarks that drive the programs.
//
//   QxTest::PolicyFile p{"pol-1", "Disk", "logfile", "disk.cfg", "warning = 15\n"};
//   std::filesystem::path header = QxTest::WritePolicyFiles(dir, p);
#pragma once

#include "TestFiles.h"

#include <filesystem>
#include <string>

namespace QxTest {

struct PolicyFile {
  std::string id;
  std::string name;
  std::string type;
  std::string dataName;
  std::string data;
  std::string description = "test policy";
  std::string category;   // none when empty
  std::string attribute;  // "name=value", none when empty
};

// The names the program tests and benchmarks use for TestFiles' reads and
// writes.
inline void PutFile(const std::filesystem::path& path, const std::string& text) { TestFiles::Put(path, text); }
inline std::string ReadFile(const std::filesystem::path& path) { return TestFiles::Slurp(path); }

// The header XML of the policy, unsigned.
inline std::string PolicyHeaderText(const PolicyFile& p) {
  std::string attributes;
  if (const auto eq = p.attribute.find('='); eq != std::string::npos)
    attributes = "<attribute><name>" + p.attribute.substr(0, eq) + "</name><value>" + p.attribute.substr(eq + 1) +
                 "</value></attribute>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<header xmlns=\"http://www.zt.com/xmlns/conf/2003/04\">\n"
         " <policy>\n"
         "  <ids><container_id>" + p.id + "</container_id><version_id>" + p.id + "-v1</version_id></ids>\n"
         "  <name>" + p.name + "</name>\n"
         "  <version>1.0</version>\n"
         "  <description>" + p.description + "</description>\n"
         "  <status>enabled</status>\n"
         "  <owner>ops</owner>\n"
         "  <files><data><file_name>" + p.dataName + "</file_name><encoding>text/plain</encoding>"
         "<checksum></checksum><signature></signature></data></files>\n"
         "  <categories>" + (p.category.empty() ? "" : "<category>" + p.category + "</category>") +
         "</categories>\n"
         "  <attributes>" + attributes + "</attributes>\n"
         " </policy>\n"
         " <policytype><container_id>type-" + p.type + "</container_id><version>1</version><name>" + p.type +
         "</name></policytype>\n"
         " <certificate></certificate>\n"
         "</header>\n";
}

// Writes the header file and its data file into dir; answers the header file.
inline std::filesystem::path WritePolicyFiles(const std::filesystem::path& dir, const PolicyFile& p) {
  const std::filesystem::path header = dir / (p.id + "_header.xml");
  PutFile(header, PolicyHeaderText(p));
  PutFile(dir / p.dataName, p.data);
  return header;
}

}  // namespace QxTest
