// The library version of a node, read from its package inventory.

#include <QxConf/Utils.h>

#include <QxMub/FileNotFoundException_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using QxConf::Utils;
using QxMubStr::String_t;

// Checks how the version is read from a node's package inventory, against files each test writes
// itself. Inventory puts a package.txt under the temporary data root, which QX_DATA_DIR names
// while the fixture lives, and GetConfVersion then finds it by node name. A usable file yields the
// version, an incomplete one an empty string, and an absent one an exception.
class ConfVersion : public ::testing::Test {
protected:
    void Inventory(const std::string& node, const std::string& text) {
        const std::filesystem::path dir = root.Path() / "data" / "depl" / "inventory" / node;
        std::filesystem::create_directories(dir);
        // Binary mode keeps the CR LF ends of node2 exactly as given.
        std::ofstream(dir / "package.txt", std::ios::binary) << text;
    }
    QxTest::TempDir root{"qxconfversion"};
    // Must stay declared after root, whose path its initializer reads.
    QxTest::ScopedEnv data{"QX_DATA_DIR", root.Path().string()};
};

const char* const kHeading = "NAME                          VERSION        STATE\n";

TEST_F(ConfVersion, VersionFromThePackageLineInTheHeadingsColumn) {
    Inventory("node1", std::string(kHeading) +
                           "ZtQxAgent                     12.00.001      installed\n"
                           "ZtQxConf                      12.01.100      installed\n"
                           "ZtQxConfig                    1.0            installed\n");
    EXPECT_EQ(Utils::GetConfVersion("node1"), String_t("12.01.100"));

    // The last column of a line, with a CR line end.
    Inventory("node2", "NAME                          VERSION\r\n"
                       "ZtQxConf                      07.10\r\n");
    EXPECT_EQ(Utils::GetConfVersion("node2"), String_t("07.10"));
}

TEST_F(ConfVersion, EmptyWithoutHeadingOrPackageLine) {
    // ZtQxConfig begins with the wanted package name, so matching by prefix would wrongly return
    // 1.0.
    Inventory("noline", std::string(kHeading) + "ZtQxConfig                    1.0            installed\n");
    Inventory("noheading", "ZtQxConf                      12.01.100      installed\n");
    Inventory("shortline", std::string(kHeading) + "ZtQxConf\n");
    for (const char* node : {"noline", "noheading", "shortline"}) {
        SCOPED_TRACE(node);
        const String_t version = Utils::GetConfVersion(node);
        // The result must be an empty string, not a null one.
        EXPECT_FALSE(version.IsNull());
        EXPECT_TRUE(version.IsEmpty());
    }
}

TEST_F(ConfVersion, FailureOfTheInventoryPassesUnchanged) {
    EXPECT_THROW(Utils::GetConfVersion("unknown-node"), QxMubIo::FileNotFoundException_t);
}

}  // namespace
