// Arbitrary bytes as a policy array and as a policy package, as they arrive
// with a remote install: first through the checked reader alone, then
// through the install itself on a node of its own. Failures of the
// platform's exception family are the node refusing input. Findings: any
// other exception, a crash, or a file written anywhere but below the data
// root (the data root is a child of a scratch directory that must hold
// nothing else).

#include <QxConf/DirectoryImpl.h>
#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyArrayReader.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyOperation.h>
#include <QxConf/Selection.h>

#include "PolicyOperationTestAccess.h"
#include "RecordingControl.h"
#include "RecordingSettingsWorker.h"

#include <QxMub/Exception_t.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Node {
    Node() {
        char pattern[] = "/tmp/qxfuzz-array-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        scratch = pattern;
        root = scratch / "root";
        fs::create_directories(root);
        ::setenv("QX_DATA_DIR", root.c_str(), 1);
        ::setenv("QX_INSTALL_DIR", root.c_str(), 1);
        ::unsetenv("QX_TRACE");
        op = QxConf::PolicyOperationTestAccess::Make({&control, &worker, nullptr});
        options.SetNotify(false);
        options.SetForceAll(true);
    }
    ~Node() {
        op.reset();
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    fs::path scratch;
    fs::path root;
    QxTest::RecordingControl control;
    QxTest::RecordingSettingsWorker worker;
    QxConf::PolicyOperationTestAccess::Owned op;
    QxConf::InstallOptionsImpl options;
};

Node& GetNode() {
    static Node node;
    return node;
}

void ReadArray(QxConf::PolicyArrayReader& reader) {
    const std::int32_t files = reader.ReadFileCount();
    for (std::int32_t i = 0; i < files; ++i) {
        reader.ReadFileName();
        reader.SkipContent(reader.ReadLength());
    }
}

void ReadOnly(const QxMubArray::CharArray_t& bytes) {
    try {
        QxConf::PolicyArrayReader array(bytes);
        ReadArray(array);
    } catch (const QxMubMsg::Exception_t&) {
    }
    try {
        QxConf::PolicyArrayReader package(bytes);
        const std::int32_t count = package.ReadPolicyCount();
        for (std::int32_t i = 0; i < count; ++i) ReadArray(package);
    } catch (const QxMubMsg::Exception_t&) {
    }
}

// Nothing may appear beside the data root.
void CheckNothingOutside(const Node& node) {
    for (const auto& entry : fs::directory_iterator(node.scratch)) {
        if (entry.path() != node.root) {
            std::fprintf(stderr, "written outside the data root: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Node& node = GetNode();
    const QxMubArray::CharArray_t bytes(data, size);
    ReadOnly(bytes);

    try {
        node.op->InstallTask("fuzz", bytes, node.options);
    } catch (const QxMubMsg::Exception_t&) {
    }
    try {
        node.op->InstallPackageTask("fuzz", bytes, node.options);
    } catch (const QxMubMsg::Exception_t&) {
    }
    CheckNothingOutside(node);

    // The next input starts from an empty node.
    try {
        QxConf::PolicyForwarder::OptionsImpl quiet;
        quiet.SetNotify(false);
        node.op->Remove("fuzz", QxConf::Selection(), quiet);
    } catch (const QxMubMsg::Exception_t&) {
    }
    for (const QxMubIo::File_t& directory :
         {QxConf::DirectoryImpl::GetIncomingDirectory(), QxConf::DirectoryImpl::GetTempDirectory()}) {
        const fs::path path = directory.GetPath().Str();
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::create_directories(path, ignored);
    }
    return 0;
}
