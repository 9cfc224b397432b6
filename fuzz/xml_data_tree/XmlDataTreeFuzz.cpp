// Arbitrary bytes as a file for the cluster component's XML data tree
// (application configuration files, the Red Hat cluster configuration).
// A file that loads is walked whole: every node answers its children by
// index and by its own name, attribute arrays are as long as their count
// says, and copies of the tree live on after it. Failures of the
// platform's exception family are the reader refusing input; any other
// exception, or a broken answer, is a finding.

#include <QxConfCluster/ClusterXmlDataTree.h>

#include <QxMub/Exception_t.h>
#include <QxMub/File_t.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using QxConfCluster::XmlDataNode;
using QxMubStr::String_t;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "xml data tree finding: %s\n", what);
    std::abort();
}

// One file per process, rewritten for every input, removed at exit.
class InputFile {
public:
    InputFile() {
        char pattern[] = "/tmp/qx-xml-data-tree-XXXXXX";
        const int fd = ::mkstemp(pattern);
        Require(fd >= 0, "no temporary file");
        ::close(fd);
        m_path = pattern;
    }
    ~InputFile() { ::unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& InputPath() {
    static const InputFile file;
    return file.Path();
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    Require(f != nullptr, "temporary file not writable");
    Require(std::fwrite(data, 1, size, f) == size, "short write");
    std::fclose(f);
}

void Walk(const XmlDataNode& node, int depth) {
    Require(depth <= 260, "deeper than the parser allows");
    Require(node.GetNumAttributes() >= 0, "negative attribute count");
    Require((node.GetNumAttributes() == 0) == (node.GetAttributes() == nullptr), "attribute array and count differ");
    for (int i = 0; i < 2 * node.GetNumAttributes(); ++i) (void)node.GetAttributes()[i].Length();
    Require(!node.GetValue().IsNull(), "null value");
    for (int i = 0; i < node.ChildrenCount(); ++i) {
        const XmlDataNode& child = node[i];
        Require(!child.GetName().IsEmpty(), "element without a name");
        const XmlDataNode& byName = node[child.GetName()];
        Require(byName.GetName().ToLower() == child.GetName().ToLower(), "name lookup found another name");
        const String_t trimmed = String_t(child.GetValue()).Trim();
        Require(trimmed == child.GetValue(), "value not trimmed");
        Walk(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(data, size);
    XmlDataNode kept;
    try {
        QxConfCluster::XmlDataTree tree;
        tree.Load(QxMubIo::File_t(String_t(InputPath())));
        Require(tree.ChildrenCount() == 1, "a loaded document has one root");
        Walk(tree, 0);
        kept = tree[0];
    } catch (const QxMubMsg::Exception_t&) {
        return 0;
    }
    Walk(kept, 1);
    return 0;
}
