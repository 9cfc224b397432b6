// AddPolicies against the loop of AddPolicy calls it stands for: on
// enough files to be read on several threads, the package's bytes, which
// exception is raised and what the package holds afterwards are the loop's,
// whichever policies fail and wherever they are.

#include <QxConf/PolicyPackage.h>
#include <QxConf/PolicyPackageImpl.h>

#include "PolicyFixture.h"
#include "RecordingTransport.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QxConf::PolicyPackage;

// Enough policies for the batch's largest number of threads.
constexpr int kPolicies = 150;

// Each value is one change made to a policy's directory after a valid policy was written there.
// BadXml and MissingHeader spoil the header file, MissingData and DataIsDirectory the data file,
// and UnsafeDataName leaves both in place but changes the name the header gives.
enum class Breakage { MissingData, DataIsDirectory, BadXml, MissingHeader, UnsafeDataName };

// The index is both the position in the list from WritePolicies and the number in the directory
// name, so it must lie in 0 to kPolicies - 1.
struct Broken {
    int index;
    Breakage how;
};

// What a package ends up with: the failure raised, whether it holds
// policies, and the bytes it sends.
struct Outcome {
    // The name of the exception's dynamic type, empty if nothing was raised. Its spelling depends
    // on the compiler, so it is only compared between two runs of the same program.
    std::string failureType;
    std::string failure;
    bool init = false;
    // Stays as constructed when the package holds nothing, because then there is nothing to
    // install.
    QxMubArray::CharArray_t sent;
};

// Each test writes policies to disk, gives the same list to Run once with the loop and once with
// the batch, and compares the two outcomes. The loop is the reference: apart from whether a
// failure is due at all, the tests spell out no expected result.
class PolicyPackageBatchTest : public ::testing::Test {
protected:
    // Returns all kPolicies files in index order, the broken ones included. Length and letter of
    // the data vary with the index, so a lost or swapped policy changes the package's bytes:
    // policy 27 has 127 times 'b'.
    std::vector<QxMubIo::File_t> WritePolicies(const std::vector<Broken>& broken) {
        std::vector<QxMubIo::File_t> files;
        for (int i = 0; i < kPolicies; ++i) {
            const std::string id = "pol-" + std::to_string(i);
            files.push_back(OpsTest::WritePolicy(
                m_root / id, OpsTest::TestPolicy().Id(id).Name(id).File("data.cfg", std::string(100 + i, 'a' + i % 26))));
        }
        for (const Broken& b : broken) Break(m_root / ("pol-" + std::to_string(b.index)), b.how);
        return files;
    }

    // Expects the layout of a written policy, with the header named after its directory:
    // pol-5/pol-5_header.xml.
    static void Break(const fs::path& dir, Breakage how) {
        const fs::path header = dir / (dir.filename().string() + "_header.xml");
        switch (how) {
            case Breakage::MissingData: fs::remove(dir / "data.cfg"); break;
            case Breakage::DataIsDirectory:
                // The file has to go first, since a directory cannot be created under a name that
                // is taken.
                fs::remove(dir / "data.cfg");
                fs::create_directory(dir / "data.cfg");
                break;
            case Breakage::BadXml: OpsTest::Put(header, "<policy><unclosed>"); break;
            case Breakage::MissingHeader: fs::remove(header); break;
            case Breakage::UnsafeDataName: {
                std::string xml = OpsTest::Slurp(header);
                const std::string from = ">data.cfg<";
                // The brackets make the search match the whole element text. It has to be found:
                // with npos as the position, replace would throw std::out_of_range.
                xml.replace(xml.find(from), from.size(), ">../data.cfg<");
                OpsTest::Put(header, xml);
                break;
            }
        }
    }

    // Builds a new package and transport for each call, so no run sees what another one added or
    // sent. With installFirst the package is already packed with m_first when add is called.
    Outcome Run(const std::function<void(const PolicyPackage&)>& add, bool installFirst = false) {
        auto transport = std::make_shared<QxTest::RecordingTransport>();
        const PolicyPackage package(new QxConf::PolicyPackageImpl(transport));
        if (installFirst) {
            package.AddPolicy(m_first);
            package.Install("node7");
        }
        Outcome outcome;
        try {
            add(package);
        } catch (const std::exception& e) {
            outcome.failureType = typeid(e).name();
            outcome.failure = e.what();
        }
        // Asked after a failure as well: the policies added before the failing one count as part
        // of the outcome.
        outcome.init = package.IsInit();
        // Install raises an error on an empty package, and here, outside the try block, that would
        // end the test instead of being recorded.
        if (outcome.init) {
            package.Install("node7");
            outcome.sent = transport->Last().bytes;
        }
        return outcome;
    }

    static void ExpectSame(const Outcome& batch, const Outcome& loop) {
        EXPECT_EQ(batch.failureType, loop.failureType);
        EXPECT_EQ(batch.failure, loop.failure);
        EXPECT_EQ(batch.init, loop.init);
        // Compared inside EXPECT_TRUE so that a mismatch prints the message and not the arrays;
        // the data files of a full set alone come to 26,175 bytes.
        EXPECT_TRUE(batch.sent == loop.sent) << "the package's bytes differ";
    }

    // The first exception leaves the loop: earlier policies stay in the package and later ones are
    // never read.
    static void Loop(const PolicyPackage& package, const std::vector<QxMubIo::File_t>& files) {
        for (const auto& file : files) package.AddPolicy(file);
    }

    // Declared ahead of m_env and m_first, whose initialisers use it; members are built in order
    // of declaration.
    QxTest::TempDir m_root{"qxbatch"};
    QxTest::ScopedEnv m_env{"QX_DATA_DIR", m_root.Path().string()};
    QxMubIo::File_t m_first =
        OpsTest::WritePolicy(m_root / "first", OpsTest::TestPolicy().Id("first").File("first.cfg", "1"));
};

// With policies 140 and 40 broken, the loop stops at 40, raises that policy's error and keeps 0 to
// 39. The batch must end the same way even if a thread meets 140 first.
TEST_F(PolicyPackageBatchTest, ABatchEndsAsTheLoopOfAddPolicyEnds) {
    const struct {
        const char* what;
        std::vector<Broken> broken;
    } cases[] = {
        {"all valid", {}},
        {"the first fails", {{0, Breakage::MissingData}}},
        {"one in the middle fails", {{kPolicies / 2, Breakage::MissingData}}},
        {"the last fails", {{kPolicies - 1, Breakage::BadXml}}},
        {"the first failure in order wins", {{kPolicies - 10, Breakage::MissingData}, {40, Breakage::BadXml}}},
        {"two next to each other", {{5, Breakage::MissingHeader}, {6, Breakage::MissingData}}},
        {"a failure far behind another that may be met first",
         {{kPolicies - 1, Breakage::MissingHeader}, {kPolicies / 3, Breakage::UnsafeDataName}}},
        {"an unreadable data file", {{77, Breakage::DataIsDirectory}}},
        {"a header that is not there", {{100, Breakage::MissingHeader}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the damage of the case before: a data.cfg left as a directory would be in the way
        // of the next file of that name. It also deletes m_first's files, so this test cannot use
        // them.
        fs::remove_all(m_root.Path());
        const std::vector<QxMubIo::File_t> files = WritePolicies(c.broken);
        const Outcome loop = Run([&](const PolicyPackage& p) { Loop(p, files); });
        const Outcome batch = Run([&](const PolicyPackage& p) { p.AddPolicies(files); });
        ExpectSame(batch, loop);
        // Without this, a breakage that no longer causes a failure would go unnoticed, as two
        // successful runs are equal too.
        EXPECT_EQ(loop.failure.empty(), c.broken.empty());
    }
}

// The package takes m_first, then policies 0 to 74, then the full list, which fails at 75. It ends
// with 1 + 75 + 75 = 151 policies, the first 75 of the list twice.
TEST_F(PolicyPackageBatchTest, ABatchAddsBehindWhatThePackageHolds) {
    const std::vector<QxMubIo::File_t> files = WritePolicies({{kPolicies / 2, Breakage::MissingData}});
    const auto add = [&](const PolicyPackage& p, bool batch) {
        p.AddPolicy(m_first);
        const std::vector<QxMubIo::File_t> valid(files.begin(), files.begin() + kPolicies / 2);
        batch ? p.AddPolicies(valid) : Loop(p, valid);
        batch ? p.AddPolicies(files) : Loop(p, files);
    };
    // The two runs may be evaluated in either order, which does not matter as each has its own
    // package.
    ExpectSame(Run([&](const PolicyPackage& p) { add(p, true); }), Run([&](const PolicyPackage& p) { add(p, false); }));
}

TEST_F(PolicyPackageBatchTest, AfterInstallABatchIsRefusedAsTheLoopIs) {
    const std::vector<QxMubIo::File_t> files = WritePolicies({});
    // Sizes 150, 1 and 0. For the empty list the loop makes no call and raises nothing, so the
    // batch must not object to the packed package either.
    for (const auto& batch : {files, std::vector<QxMubIo::File_t>{files[0]}, std::vector<QxMubIo::File_t>{}}) {
        SCOPED_TRACE(batch.size());
        const Outcome loop = Run([&](const PolicyPackage& p) { Loop(p, batch); }, true);
        ExpectSame(Run([&](const PolicyPackage& p) { p.AddPolicies(batch); }, true), loop);
        EXPECT_EQ(loop.failure.empty(), batch.empty());
    }
}

// The loop stops at policy 75, so the batch must leave no trace of having read later ones, such as
// the broken 147.
TEST_F(PolicyPackageBatchTest, WithTracesOnABatchTracesWhatTheLoopTraces) {
    const std::vector<QxMubIo::File_t> files =
        WritePolicies({{kPolicies / 2, Breakage::MissingData}, {kPolicies - 3, Breakage::BadXml}});
    // Only what follows the time stamp: the lines of the two runs differ in
    // nothing else.
    const auto traced = [&](const std::function<void(const PolicyPackage&)>& add) {
        TraceCapture capture;
        QxMubTrc::TraceObj_t::Configure("conf=0x1f");
        const Outcome outcome = Run(add);
        std::vector<std::string> lines;
        // Every captured line has to contain " conf.", otherwise substr throws std::out_of_range.
        for (const std::string& line : capture.Lines()) lines.push_back(line.substr(line.find(" conf.")));
        return std::make_pair(outcome, lines);
    };
    const auto loop = traced([&](const PolicyPackage& p) { Loop(p, files); });
    const auto batch = traced([&](const PolicyPackage& p) { p.AddPolicies(files); });
    ExpectSame(batch.first, loop.first);
    // Two empty lists would be equal, so this makes sure that tracing was really on.
    EXPECT_FALSE(loop.second.empty());
    EXPECT_EQ(batch.second, loop.second);
}

}  // namespace
