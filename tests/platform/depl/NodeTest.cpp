/*
 * Checks that a node's inventory is answered from a text file, kept as node name, then object
 * type, below the data root. The fixture points QX_DATA_DIR at a temporary tree and writes files
 * into it, and Node is then asked to read them back. The tests cover a hit, a missing file and
 * names that would lead out of the inventory.
 */
#include <QxDeplNode/Node.h>

#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using QxDeplNode::Node;
using QxDeplNode::NodeOptions;
using QxMubStr::String_t;

class NodeInventory : public ::testing::Test {
protected:
    QxTest::TempDir root;
    // Must stay below root: its initializer reads root.Path(), and members are built in the order
    // of their declaration.
    QxTest::ScopedEnv env{"QX_DATA_DIR", root.Path().string()};

    void Put(const std::string& node, const std::string& type, const std::string& text) {
        std::filesystem::path dir = root / "data/depl/inventory" / node;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (type + ".txt")) << text;
    }
};

TEST_F(NodeInventory, AnswersFromTheNodesInventoryFile) {
    const std::string table = "NAME       VERSION\nZtQxConf   12.1.0 x\n";
    Put("node1.example.com", "package", table);
    // The file lies under the lower-case name, so the node name is folded before the lookup.
    EXPECT_EQ(Node("Node1.Example.COM").GetInventory(NodeOptions()), String_t(table));
    EXPECT_EQ(NodeOptions().GetObjectType(), String_t("package"));
    EXPECT_EQ(Node("node1.example.com").GetInventoryPath(NodeOptions()),
              String_t(root.Path().string() + "/data/depl/inventory/node1.example.com/package.txt"));
}

TEST_F(NodeInventory, MissingInventoryIsAFileNotFoundFailure) {
    Put("node1", "package", "x");
    EXPECT_THROW(Node("node2").GetInventory(NodeOptions()), QxMubIo::FileNotFoundException_t);
    // node1 has package.txt only, so here the type is what cannot be found.
    EXPECT_THROW(Node("node1").GetInventory(NodeOptions().SetObjectType("patch")), QxMubIo::FileNotFoundException_t);
}

TEST_F(NodeInventory, NamesFromOutsideNeverLeaveTheInventory) {
    Put("node1", "package", "x");
    for (const char* name : {"", ".", "..", "../node1", "a/b", "a\\b", "bad\nname"})
        EXPECT_THROW(Node(name).GetInventory(NodeOptions()), QxMubMsg::IllegalArgumentError_t) << name;
    EXPECT_THROW(Node("node1").GetInventory(NodeOptions().SetObjectType("../../x")), QxMubMsg::IllegalArgumentError_t);
}

}  // namespace
