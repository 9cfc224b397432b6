#pragma once
// Policies for the operation tests: a description of one policy, written
// out as a header file with its data files, packed into a policy array the
// way a management tool does it, and raw arrays for the malformed cases.

#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyUtil.h>

#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/DataOutputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/File_t.h>
#include <QxMub/RefPtr_t.h>

#include "TestFiles.h"

#include <cstdint>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace OpsTest {

struct TestPolicy {
    std::string id = "pol-1";
    std::string name = "Disk";
    std::string type = "logfile";
    std::string version = "1.0";
    std::string owner = "";
    std::string status = "enabled";
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> categories;
    std::vector<std::pair<std::string, std::string>> attributes;
    // The header file's name when it is not "<id>_header.xml".
    std::string headerFile;

    TestPolicy& Id(std::string v) { id = std::move(v); return *this; }
    TestPolicy& Name(std::string v) { name = std::move(v); return *this; }
    TestPolicy& Type(std::string v) { type = std::move(v); return *this; }
    TestPolicy& Version(std::string v) { version = std::move(v); return *this; }
    TestPolicy& Owner(std::string v) { owner = std::move(v); return *this; }
    TestPolicy& Status(std::string v) { status = std::move(v); return *this; }
    TestPolicy& File(std::string n, std::string content) {
        files.emplace_back(std::move(n), std::move(content));
        return *this;
    }
    TestPolicy& Category(std::string c) { categories.push_back(std::move(c)); return *this; }
    TestPolicy& Attribute(std::string n, std::string v) {
        attributes.emplace_back(std::move(n), std::move(v));
        return *this;
    }
    TestPolicy& HeaderFile(std::string v) { headerFile = std::move(v); return *this; }
    std::string HeaderName() const { return headerFile.empty() ? id + "_header.xml" : headerFile; }
};

using TestFiles::Put;
using TestFiles::Slurp;

inline QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> MakeHeader(const TestPolicy& p) {
    QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> h(new QxConf::PolicyHeaderImpl());
    h->SetContainerId(p.id);
    h->SetVersionId("v-" + p.id);
    h->SetName(p.name);
    h->SetVersion(p.version);
    h->SetDescription("test policy " + p.name);
    h->SetStatus(p.status);
    h->SetOwner(p.owner);
    h->SetTypeId("type-" + p.type);
    h->SetTypeName(p.type);
    h->SetTypeVersion("1");
    for (const auto& [file, content] : p.files) h->SetDataFile(file);
    for (const auto& c : p.categories) h->SetCategory(c);
    for (const auto& [n, v] : p.attributes) h->SetAttribute(n, v);
    return h;
}

// Writes the header file and the data files into dir; answers the header
// file.
inline QxMubIo::File_t WritePolicy(const std::filesystem::path& dir, const TestPolicy& p) {
    std::filesystem::create_directories(dir);
    const QxMubIo::File_t header((dir / p.HeaderName()).string());
    std::filesystem::remove(dir / p.HeaderName());
    QxConf::PolicyHeaderImpl::Write(header, *MakeHeader(p));
    for (const auto& [file, content] : p.files) Put(dir / file, content);
    return header;
}

// The header document of the policy, as WritePolicy writes it.
inline std::string HeaderXml(const TestPolicy& p) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qxxml-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "h_header.xml";
    std::filesystem::remove(file);
    QxConf::PolicyHeaderImpl::Write(QxMubIo::File_t(file.string()), *MakeHeader(p));
    std::string xml = Slurp(file);
    std::filesystem::remove_all(dir);
    return xml;
}

// The policy array of a header file, as the forwarder builds it.
inline QxMubArray::CharArray_t ArrayOf(const QxMubIo::File_t& header) {
    QxMubIo::FileInputStream_t in(header);
    QxMubIo::CharArrayOutputStream_t out;
    QxConf::PolicyUtil::ReadPolicyInMemory(in, header, out);
    return out.ToCharArray();
}

// Writes the policy into dir and answers its array.
inline QxMubArray::CharArray_t ArrayOf(const std::filesystem::path& dir, const TestPolicy& p) {
    return ArrayOf(WritePolicy(dir, p));
}

// A package of the arrays, as the package client builds it.
inline QxMubArray::CharArray_t PackageOf(const std::vector<QxMubArray::CharArray_t>& arrays) {
    QxMubIo::CharArrayOutputStream_t out;
    QxMubIo::DataOutputStream_t data(out);
    data.WriteInt32(static_cast<std::int32_t>(arrays.size()));
    for (const auto& a : arrays) data.Write(a);
    return out.ToCharArray();
}

// Raw bytes in the platform's data stream form.
class RawArray {
public:
    RawArray() : m_data(m_out) {}
    RawArray& Int(std::int32_t v) { m_data.WriteInt32(v); return *this; }
    RawArray& Name(const std::string& n) { m_data.WriteUTF16String(QxMubStr::String_t(n)); return *this; }
    RawArray& Bytes(const std::string& b) { m_data.Write(b.data(), b.size()); return *this; }
    // One whole file entry.
    RawArray& Entry(const std::string& n, const std::string& content) {
        return Name(n).Int(static_cast<std::int32_t>(content.size())).Bytes(content);
    }
    QxMubArray::CharArray_t Get() const { return m_out.ToCharArray(); }
    // The first n bytes.
    QxMubArray::CharArray_t Prefix(std::size_t n) const {
        const auto& all = m_out.ToCharArray();
        return QxMubArray::CharArray_t(all.Data(), n < all.Size() ? n : all.Size());
    }
    std::size_t Size() const { return m_out.Size(); }

private:
    QxMubIo::CharArrayOutputStream_t m_out;
    QxMubIo::DataOutputStream_t m_data;
};

}  // namespace OpsTest
