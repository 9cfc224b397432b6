// The SOAP argument of a selection: the kinds on the wire, their numbering
// for nodes with an old library, and how a node reads them.

#include <QxConf/SelectionSoapArg.h>

#include <QxTlk/SOAPException.h>

#include "ScopedEnv.h"
#include "SoapArgReading.h"
#include "TempDir.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using QxConf::SelectionImpl;
using QxConf::SelectionSoapArg;
using QxMubStr::String_t;
using QxTest::SoapRequest;

// Builds a selection from a raw kind number and an unchecked value. The default "v" serves tests
// that look at the kind alone.
SelectionImpl Kind(int kind, const char* value = "v") {
    SelectionImpl selection;
    selection.SetKind(kind);
    selection.SetValue(value);
    return selection;
}

// Wraps the children in the element the argument is named after, so a test states just what lies
// inside it. The argument is new for each call: a child left out shows as the default and not as a
// rest of an earlier read.
SelectionImpl Read(const std::string& children) {
    QxTest::SoapArgReading reading;
    SelectionSoapArg arg("PolicySelection");
    reading.Read(SoapRequest("<PolicySelection>" + children + "</PolicySelection>"), {&arg});
    return arg.GetSelection();
}

// Sender and receiver are separate arguments joined by the written request alone. The empty host
// leads to no version lookup result that changes the number, so kinds 0 to 9 arrive as they were
// set.
TEST(SelectionSoapArg, EveryKindSurvivesTheTripToACurrentNode) {
    for (int kind = 0; kind <= 9; ++kind) {
        SCOPED_TRACE(kind);
        SelectionSoapArg sent("PolicySelection");
        sent.SetSelection(Kind(kind, "Disk=LogFile"), "");
        QxTest::SoapArgReading reading;
        SelectionSoapArg received("PolicySelection");
        reading.Read(reading.Write({&sent}), {&received});
        EXPECT_EQ(received.GetSelection().GetKind(), kind);
        EXPECT_EQ(received.GetSelection().GetValue(), String_t("Disk=LogFile"));
    }
    SelectionSoapArg sent("PolicySelection");
    // Pins the exact text: the kind comes before the value, and "<" in the value is escaped. For
    // localhost kind 3 goes out as 3, where an old node would get 4.
    sent.SetSelection(Kind(3, "a<b"), "localhost");
    EXPECT_EQ(QxTest::ArgumentXml(sent),
              "<PolicySelection><selection>3</selection><name>a&lt;b</name></PolicySelection>");
}

// A missing kind and a number outside 0 to 9, such as 12 or -1, fall back to SelectAll without an
// error. Text that is no number is different: "three" makes the read throw.
TEST(SelectionSoapArg, KindsThatAreNotKnownReadAsAllPolicies) {
    EXPECT_EQ(Read("<name>x</name>").GetKind(), QxConf::SelectAll);
    EXPECT_EQ(Read("").GetValue(), String_t(""));
    EXPECT_EQ(Read("<selection>12</selection>").GetKind(), QxConf::SelectAll);
    EXPECT_EQ(Read("<selection>-1</selection>").GetKind(), QxConf::SelectAll);
    // The value is taken as it comes: no check, no lower-casing.
    const SelectionImpl id = Read("<selection>0</selection><name>ABC=1</name>");
    EXPECT_EQ(id.GetKind(), QxConf::SelectPolicyId);
    EXPECT_EQ(id.GetValue(), String_t("ABC=1"));
    EXPECT_THROW(Read("<selection>three</selection>"), QxTlkSoap::SOAPException_t);
}

TEST(SelectionSoapArg, UnknownChildrenAreSkipped) {
    TraceCapture traces;
    // Tracing has to be on before the read, since the last three checks look for lines that the
    // read itself writes.
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    // The unknown element holds a selection of its own with 0. It must be skipped with all it
    // contains, so the result is kind 4 from the direct child.
    const SelectionImpl got = Read("<hint><selection>0</selection></hint><selection>4</selection><name>ops</name>");
    EXPECT_EQ(got.GetKind(), QxConf::SelectOwner);
    EXPECT_EQ(got.GetValue(), String_t("ops"));
    EXPECT_TRUE(traces.Contains(" Selection SOAP: Ignoring unknown tag: 'hint'"));
    EXPECT_TRUE(traces.Contains("' for policy selection."));
    EXPECT_TRUE(traces.Contains("Policy selection: 'policy owner': 'ops'."));
}

// Nodes whose package inventory names a library version.
class SelectionForPeer : public ::testing::Test {
protected:
    // Writes the package table for one node, replacing an earlier one. An empty version leaves the
    // column blank, which gives a row for the library without a usable version.
    void Inventory(const std::string& node, const std::string& version) {
        const std::filesystem::path dir = m_root.Path() / "data" / "depl" / "inventory" / node;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "package.txt", std::ios::binary)
            << "NAME                          VERSION        STATE\n"
            << "ZtQxConf                      " << version << "      installed\n";
    }

    // The kind written for that host.
    static std::string SentKind(int kind, const char* host) {
        SelectionSoapArg arg("S");
        arg.SetSelection(Kind(kind), host);
        const std::string xml = QxTest::ArgumentXml(arg);
        // 11 is the length of "<selection>", so start is the first character of the number. The
        // result stays text and can be compared with the expected digits directly.
        const auto start = xml.find("<selection>") + 11;
        return xml.substr(start, xml.find("</selection>") - start);
    }

private:
    // Must stay ahead of m_data, whose initializer reads this path. On the way out the variable is
    // restored first and the directory removed after it.
    QxTest::TempDir m_root{"qxselectionarg"};
    QxTest::ScopedEnv m_data{"QX_DATA_DIR", m_root.Path().string()};
};

// 03.00.010 and 06.00.055 are the ends of the range that gets the old numbering, both included.
// The next test takes their neighbours, 03.00.009 and 06.00.056, which are outside it.
TEST_F(SelectionForPeer, OldNodesGetTheirOwnNumberingOfTheKindsAboveTwo) {
    Inventory("first", "03.00.010");
    Inventory("last", "06.00.055");
    Inventory("middle", "05.10.000");
    // Indexed by the current kind. Kinds 0 to 2 are unchanged, 3 to 8 move up by one and 9 goes
    // out as 3: SelectAll, which is 8, is sent as "9".
    const char* const expected[10] = {"0", "1", "2", "4", "5", "6", "7", "8", "9", "3"};
    // The port a node is reached at does not change what it runs.
    for (const char* host : {"first", "last", "middle", "first:6750"}) {
        for (int kind = 0; kind <= 9; ++kind) {
            SCOPED_TRACE(std::string(host) + " kind " + std::to_string(kind));
            EXPECT_EQ(SentKind(kind, host), expected[kind]);
        }
    }
}

TEST_F(SelectionForPeer, OtherNodesAndLocalhostKeepTheNumbering) {
    Inventory("newer", "06.00.056");
    Inventory("older", "03.00.009");
    Inventory("unversioned", "");
    // This version lies in the renumbered range, so a lookup for localhost, with or without a
    // port, would show up as changed numbers.
    Inventory("localhost", "05.00.000");  // never asked
    Inventory("localhost:6750", "05.00.000");
    for (const char* host : {"newer", "older", "unversioned", "localhost", "localhost:6750", "newer:6750", ""}) {
        for (int kind = 0; kind <= 9; ++kind) {
            SCOPED_TRACE(std::string(host) + " kind " + std::to_string(kind));
            EXPECT_EQ(SentKind(kind, host), std::to_string(kind));
        }
    }
}

// A node without an inventory makes the query fail. The failure is traced and does not reach the
// caller, and the kind goes out in the current numbering.
TEST_F(SelectionForPeer, AFailedVersionQueryOnlyCostsTheRenumbering) {
    TraceCapture traces;
    QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
    EXPECT_EQ(SentKind(9, "nosuchnode"), "9");
    EXPECT_TRUE(traces.Contains("Failed to get the version of QxConf on the target node: nosuchnode"));

    // The version found for one host stays when a later query fails.
    Inventory("old", "04.00.000");
    SelectionSoapArg arg("S");
    arg.SetSelection(Kind(8), "old");
    arg.SetSelection(Kind(8), "nosuchnode");
    // Kind 8 is still written as 9, the number for "old". Had the failed query cleared the
    // version, it would be 8.
    EXPECT_NE(QxTest::ArgumentXml(arg).find("<selection>9</selection>"), std::string::npos);
}

}  // namespace
