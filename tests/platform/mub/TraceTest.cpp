/*
 * Checks which trace lines are written and what they look like. The Trace fixture puts a recording
 * sink in place of the current one, so that the lines reach a vector the test can read. Masks come
 * either from a specification text, matched by area name, or from a direct call on a trace object.
 * The tests then cover filtering by level, a sink that throws, entry and exit lines of a block,
 * and escaping.
 */
#include <QxMub/BlockTrace_t.h>
#include <QxMub/TraceObj_t.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using QxMubStr::String_t;
using QxMubTrc::TraceObj_t;

class RecordingSink : public QxMubTrc::TraceSink_i {
public:
    void Write(const std::string& line) override {
        if (fail) throw std::runtime_error("sink failed");
        lines.push_back(line);
    }
    std::vector<std::string> lines;
    // When set, Write throws before it stores anything, which stands for a trace target that has
    // failed.
    bool fail = false;
};

class Trace : public ::testing::Test {
protected:
    void SetUp() override { m_previous = TraceObj_t::SetSink(&sink); }
    // The sink is a member of the fixture and dies with it. Without this step the trace code would
    // keep a pointer to a destroyed object.
    void TearDown() override { TraceObj_t::SetSink(m_previous); }
    RecordingSink sink;

private:
    QxMubTrc::TraceSink_i* m_previous = nullptr;
};

TEST(TraceMask, ParsesAreasHexDecimalAndSubAreas) {
    // The blank after the first comma must be skipped, decimal and hex values are mixed, and "zz"
    // is no number, so its area ends up with mask 0.
    const std::string spec = "conf.policy=0x1f, conf.cluster=25,conf.cluster.clioutputs=4,bad=zz";
    struct Case { const char* area; std::uint32_t mask; };
    const Case cases[] = {
        {"conf.policy", 0x1f},
        {"conf.cluster", 25},
        {"conf.cluster.clioutputs", 4},  // its own entry wins over the parent's
        {"conf.policy.sub", 0x1f},       // a sub-area follows its parent
        {"conf.policyx", 0},             // not a sub-area, only a longer name
        {"conf.message", 0},
        {"bad", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TraceObj_t::MaskFor(spec, c.area), c.mask) << c.area;
    // The star serves areas without an entry of their own. A bare number, as in the "0x3" case
    // below, applies to any area.
    EXPECT_EQ(TraceObj_t::MaskFor("*=1,conf.config=4", "conf.message"), 1u);
    EXPECT_EQ(TraceObj_t::MaskFor("*=1,conf.config=4", "conf.config"), 4u);
    EXPECT_EQ(TraceObj_t::MaskFor("0x3", "any"), 3u);
    EXPECT_EQ(TraceObj_t::MaskFor("", "any"), 0u);
}

TEST_F(Trace, LevelIsOnOnlyWhenEveryBitIsSet) {
    TraceObj_t t(String_t("test.level"), 2);
    // The mask is 29. Level 25 is 16 + 8 + 1 and is fully contained in it; with mask 9, which is 8
    // + 1, the 16 is missing and level 25 is off.
    t.SetLevelMask(1 | 8 | 16 | 4);
    EXPECT_TRUE(t.IsOn(25));
    EXPECT_TRUE(t.IsOn(4));
    t.SetLevelMask(9);
    EXPECT_FALSE(t.IsOn(25));
    EXPECT_FALSE(t.IsOn(4));
    t.DoTrace(25, "not written", __FILE__, __LINE__);
    t.DoTrace(9, "written", __FILE__, __LINE__);
    ASSERT_EQ(sink.lines.size(), 1u);
    // The line has the area, the level and the file name without its directories.
    EXPECT_NE(sink.lines[0].find("test.level 9 TraceTest.cpp:"), std::string::npos) << sink.lines[0];
    EXPECT_NE(sink.lines[0].find(" written"), std::string::npos);
}

TEST_F(Trace, ConfigureReachesExistingObjects) {
    TraceObj_t t(String_t("test.configure"), 2);
    TraceObj_t::Configure("test.configure=0x1c");
    EXPECT_EQ(t.GetLevelMask(), 0x1cu);
    // Made after Configure and without an entry of its own, this object takes the mask of its
    // parent area.
    TraceObj_t later(String_t("test.configure.child"), 3);
    EXPECT_EQ(later.GetLevelMask(), 0x1cu);
    // An empty specification sets existing objects back to 0, and also keeps this test's masks
    // from reaching later ones.
    TraceObj_t::Configure("");
    EXPECT_EQ(t.GetLevelMask(), 0u);
}

TEST_F(Trace, FailingTraceNeverReachesTheCaller) {
    TraceObj_t t(String_t("test.fail"), 2);
    t.SetLevelMask(0xffffffff);
    sink.fail = true;
    EXPECT_NO_THROW(t.DoTrace(25, "x", __FILE__, __LINE__));
    // The temporary is destroyed at the end of the expression, so both its entry and its exit line
    // meet the failing sink. An exception leaving the destructor would normally end the program.
    EXPECT_NO_THROW(QxMubTrc::BlockTrace_t(t, 9, "block", __FILE__, __LINE__));
}

TEST_F(Trace, BlockTraceWritesEntryAndExitAlsoOnException) {
    TraceObj_t t(String_t("test.block"), 3);
    t.SetLevelMask(9);
    try {
        // The exit line is written by the destructor. Unwinding destroys the block before the
        // catch body runs, so both lines are there afterwards.
        QxMubTrc::BlockTrace_t block(t, 9, "Operation()", __FILE__, __LINE__);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_NE(sink.lines[0].find("> Operation()"), std::string::npos);
    EXPECT_NE(sink.lines[1].find("< Operation()"), std::string::npos);
}

TEST_F(Trace, LineBreaksInTextsAreEscaped) {
    TraceObj_t t(String_t("test.escape"), 2);
    t.SetLevelMask(1);
    t.DoTrace(1, "two\nlines", __FILE__, __LINE__);
    // One call gives one line in the sink, and the break appears in it as the two characters \n.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_NE(sink.lines[0].find("two\\nlines"), std::string::npos);
}

}  // namespace
