/*
 * Checks the trace objects of five areas and the ways text reaches them: Trace with a callable
 * that builds the text, TraceMessage, and Raise, which traces an error and then throws it. A level
 * passes only when all its bits are in the object's mask; only then is the callable run and its
 * text handed to the sink. Masks belong to objects shared through getters, and the sink is shared
 * by all of them, so a test that traces first creates a TraceCapture and then sets the mask it
 * needs.
 */
#include <QxConf/ConfException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/IllegalArgumentError_t.h>

#include "ExpectMessage.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using QxMubStr::String_t;
using QxMubTrc::TraceObj_t;

TEST(TraceAreas, TenObjectsTwoPerAreaWithTheirCategories) {
    // References, not copies, so that the comparison of addresses below is between the real
    // objects.
    struct Case { TraceObj_t& block; TraceObj_t& single; const char* area; };
    const Case cases[] = {
        {QxConf::GetPolicyBlockTrace(), QxConf::GetPolicyTrace(), "conf.policy"},
        {QxConf::GetMessageBlockTrace(), QxConf::GetMessageTrace(), "conf.message"},
        {QxConf::GetConfigBlockTrace(), QxConf::GetConfigTrace(), "conf.config"},
        {QxConf::GetClusterBlockTrace(), QxConf::GetClusterTrace(), "conf.cluster"},
        {QxConf::GetCliOutputsBlockTrace(), QxConf::GetCliOutputsTrace(), "conf.cluster.clioutputs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.block.GetArea(), String_t(c.area));
        EXPECT_EQ(c.single.GetArea(), String_t(c.area));
        EXPECT_EQ(c.block.GetCategory(), 3u) << c.area;
        EXPECT_EQ(c.single.GetCategory(), 2u) << c.area;
        EXPECT_NE(&c.block, &c.single);
    }
}

TEST(TraceAreas, ALevelIsOnOnlyWhenAllItsBitsAreInTheMask) {
    // Level 25 is 16 + 8 + 1. Mask 9 is 8 + 1 and lacks the 16, so the level is off although two
    // of its three bits are set.
    struct Case { std::uint32_t mask; unsigned level; bool on; };
    const Case cases[] = {
        {1 | 8 | 16, 25, true},
        {0xff, 25, true},
        {9, 25, false},
        {4, 4, true},
        {4 | 1, 4, true},
        {2, 4, false},
        {0, 0, true},  // level 0 has no bit to miss
    };
    TraceCapture capture;
    TraceObj_t& trace = QxConf::GetPolicyTrace();
    for (const Case& c : cases) {
        trace.SetLevelMask(c.mask);
        EXPECT_EQ(QxConf::IsTraceLevelOn(trace, c.level), c.on) << c.mask << "/" << c.level;
        // The capture keeps the text of earlier cases, so each marker carries its own mask and
        // level and cannot be matched by another case's output.
        const std::string marker = "probe " + std::to_string(c.mask) + "/" + std::to_string(c.level);
        QxConf::Trace(trace, c.level, [&] { return String_t(marker); });
        EXPECT_EQ(capture.Contains(marker), c.on) << marker;
    }
}

TEST(TraceAreas, TextIsBuiltOnlyWhenTheLevelIsOn) {
    TraceCapture capture;
    // Mask 1 shares one bit with level 25 but lacks 8 and 16; a partial match must not run the
    // callable either.
    QxConf::GetConfigTrace().SetLevelMask(1);
    bool built = false;
    QxConf::Trace(QxConf::GetConfigTrace(), 25, [&] {
        built = true;
        return String_t("x");
    });
    EXPECT_FALSE(built);
}

// A sink that cannot write, as when the trace file's disk is full.
struct FailingSink : QxMubTrc::TraceSink_i {
    void Write(const std::string&) override { throw std::runtime_error("disk full"); }
};

TEST(TraceAreas, AFailingTraceChangesNeitherResultNorException) {
    TraceCapture capture;
    QxConf::GetPolicyTrace().SetLevelMask(0xff);

    // The text cannot be built: the operation goes on to its result.
    auto operation = [] {
        // Mask 0xff includes level 25, so the callable does run and throws inside Trace, which has
        // to swallow it for the return to be reached.
        QxConf::Trace(QxConf::GetPolicyTrace(), 25, []() -> String_t { throw std::runtime_error("format failed"); });
        return 42;
    };
    EXPECT_EQ(operation(), 42);

    // The text cannot be written: the error raised is still the one meant.
    FailingSink failing;
    QxMubTrc::TraceObj_t::SetSink(&failing);
    ExpectThrowsNumber<QxConf::PolicyFileException>(
        [] { QxConf::Raise<QxConf::PolicyFileException>(QxConf::GetPolicyTrace(), QxConf::ErrorMsg(41) << "f"); }, 41);
    // Needs no expectation: an exception escaping from the failing sink would fail the test by
    // itself.
    QxConf::TraceMessage(QxConf::GetPolicyTrace(), 4, QxConf::ErrorMsg(41));
    // Puts the capture back before the local sink is destroyed, as the sink is set by pointer for
    // all trace objects.
    QxMubTrc::TraceObj_t::SetSink(&capture);
}

TEST(TraceAreas, RaiseTracesAtTheGivenErrorLevelBeforeItThrows) {
    TraceCapture capture;
    QxConf::GetPolicyTrace().SetLevelMask(4 | 8 | 16);
    // The last argument is the level: 28 is 16 + 8 + 4, exactly the bits of the mask set above.
    // The level itself is looked up in the traced line below.
    EXPECT_THROW(QxConf::Raise<QxMubMsg::IllegalArgumentError_t>(QxConf::GetPolicyTrace(), QxConf::ErrorMsg(16) << 7, 28),
                 QxMubMsg::IllegalArgumentError_t);
    EXPECT_TRUE(capture.Contains("Index count '7' in policy header for 'data file' access is not acceptable."));
    EXPECT_TRUE(capture.Contains(" 28 "));
}

}  // namespace
