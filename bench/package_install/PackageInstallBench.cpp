// Installs 1,000 signed policies (a header of about 2.4 KiB and one 4 KiB
// data file each) as one PolicyPackage into a configuration server that
// serves HTTPS on loopback in this process, installs the same 1,000 again
// with their state forced to disabled (each one an update: every header
// changes, so every file is written), sends that package once more
// unchanged (no file written), then with ten of its policies' data
// changed, and lists them all. Prints the wall time of each step with its
// files per second and its time per policy, and the ratio of the installs
// to a baseline measured in the same run: the same 2,000 files written into
// a fresh directory of the same file system with the syncs of the install's
// commit (each file written beside its place, all of them synced in one
// batch, a synced record, the renames, the directory synced). Goals for
// 1,000 policies: new at most 0.35 s, unchanged 0.15 s, ten changed 0.2 s.
//   QX_BENCH_POLICIES   number of policies (default 1000)
//   QX_BENCH_SYNCFS     set: the staged files synced by one syncfs instead
//                       of the default fsync of each

#include <QxConf/ConfigServer.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyPackage.h>
#include <QxConf/Selection.h>

#include <QxConf/InstallOptions.h>
#include <QxConf/PolicyCommit.h>

#include <QxMub/Exception_t.h>
#include <QxMub/FileChanges.h>
#include <QxMub/File_t.h>

#include <PolicyFiles.h>
#include <ScopedEnv.h>
#include <TempDir.h>
#include <TestPki.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeaderTarget = 2400;
constexpr std::size_t kDataSize = 4096;

using QxTest::PutFile;
using QxTest::ReadFile;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The data file beside a header: "bench-<i>.cfg" (the data files of one
// policy type share a directory on the node, so their names differ).
fs::path DataName(const fs::path& header) {
    const std::string name = header.filename().string();
    return name.substr(0, name.size() - std::string("_header.xml").size()) + ".cfg";
}

// Policy i, its description padded so that the signed header (signature
// and certificate added) comes to about kHeaderTarget bytes.
// With a revision, the data differ from those of revision 0.
QxTest::PolicyFile Policy(int i, std::size_t padding, int revision = 0) {
    const std::string id = "bench-" + std::to_string(i);
    std::string data(kDataSize, ' ');
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>('a' + (k * 7 + i + revision) % 26);
    return {id, "Bench policy " + std::to_string(i), "benchtype", id + ".cfg", data, std::string(padding, 'd'),
            "bench", "tier=" + std::to_string(i % 7)};
}

// The description's padding that brings a signed header to about
// kHeaderTarget bytes: one signed trial header tells how much the
// signature and the certificate add.
std::size_t Padding(const fs::path& dir) {
    const fs::path trial = QxTest::WritePolicyFiles(dir / "trial", Policy(0, 0));
    QxConf::PolicyHeader::SignData(QxMubIo::File_t(trial.string()));
    const std::size_t signedSize = fs::file_size(trial);
    fs::remove_all(trial.parent_path());
    return signedSize < kHeaderTarget ? kHeaderTarget - signedSize : 0;
}

std::vector<fs::path> WritePolicies(const fs::path& dir, int count) {
    const std::size_t padding = Padding(dir);
    std::vector<fs::path> headers;
    for (int i = 0; i < count; ++i)
        headers.push_back(QxTest::WritePolicyFiles(dir / std::to_string(i), Policy(i, padding)));
    return headers;
}

void WriteNew(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) ::close(fd);
    if (!written) throw std::runtime_error("baseline write failed: " + path.string());
}

// The same files' bytes, with the syncs an install's commit makes: each
// written beside its place, all synced in one batch, a record written and
// synced with its directory, the renames into place, the record deleted.
double Baseline(const std::vector<fs::path>& headers, const fs::path& dir) {
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& h : headers) {
        files.emplace_back(dir / "benchtype" / h.filename(), ReadFile(h));
        files.emplace_back(dir / "benchtype" / DataName(h), ReadFile(h.parent_path() / DataName(h)));
    }
    const fs::path staging = dir / "staging";
    const fs::path commit = dir / "commit";
    const auto start = Clock::now();
    for (const fs::path& d : {staging, commit, dir / "benchtype"}) fs::create_directories(d);
    std::vector<QxMubStr::String_t> staged;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = staging / std::to_string(i);
        WriteNew(path, files[i].second);
        staged.emplace_back(path.string());
    }
    const fs::path record = commit / "intent";
    WriteNew(record, std::string(64 * files.size(), 'r'));
    if (!QxMubIo::SyncPaths(staged) || !QxMubIo::SyncPath(QxMubStr::String_t(record.string())) ||
        !QxMubIo::SyncPath(QxMubStr::String_t(commit.string())))
        throw std::runtime_error("baseline sync failed");
    for (std::size_t i = 0; i < files.size(); ++i) fs::rename(staging / std::to_string(i), files[i].first);
    fs::remove(record);
    return Since(start);
}

void Row(const char* step, double seconds, std::size_t files) {
    std::printf("  %-24s %8.3f s", step, seconds);
    if (files != 0)
        std::printf("  %9.0f files/s  %7.1f us/policy", static_cast<double>(files) / seconds,
                    seconds * 1e6 / (static_cast<double>(files) / 2.0));
    std::printf("\n");
}

int Run() {
    const char* countText = std::getenv("QX_BENCH_POLICIES");
    const int count = countText != nullptr && std::atoi(countText) > 0 ? std::atoi(countText) : 1000;

    const bool syncfs = std::getenv("QX_BENCH_SYNCFS") != nullptr;
    if (syncfs) QxConf::PolicyCommit::SetStagedSync(QxConf::PolicyCommit::StagedSync::FileSystem);

    QxTest::TempDir root("qxbench-package");
    QxTest::ScopedEnv dataRoot("QX_DATA_DIR", root.Path().string());
    QxTest::TestPki pki(root.Path(), QxTest::KeyType::Ec);
    pki.MakeStandard();
    pki.Issue("node01", QxTest::TestPki::kCa);
    pki.WriteKeyEntry("node01");
    // The server and the client are this one process: the node's key
    // store entry signs the policies and calls the node.
    PutFile(root / "conf" / "mub" / "config" / "default_settings.ini",
        "[sec.core]\nCORE_ID = node01\n"
        "[sec.cm.certificates]\nCERT_INSTALLED = true\n"
        "[tlk.http.ext.conf]\nSERVER_ADDRESS = 127.0.0.1\nSERVER_PORT = 0\n"
        // Room for the package of 10,000 policies (62 MiB, more in Base64).
        "MAX_BODY_SIZE = 1073741824\n"
        "[conf.server]\nAUDIT_LOGGING = true\nMAX_POLICY_ARRAY_SIZE = 1073741824\n");
    PutFile(root / "conf" / "authorization.ini", "[conf]\nnode01 = all\n");

    const auto signStart = Clock::now();
    const std::vector<fs::path> headers = WritePolicies(root / "src", count);
    for (const auto& h : headers) QxConf::PolicyHeader::SignData(QxMubIo::File_t(h.string()));
    const double signSeconds = Since(signStart);
    std::uintmax_t bytes = 0;
    for (const auto& h : headers) bytes += fs::file_size(h) + fs::file_size(h.parent_path() / DataName(h));
    const std::size_t files = 2 * headers.size();

    QxConf::ConfigServer server;
    server.Start();
    if (!server.GetStartFailures().IsEmpty()) {
        std::fprintf(stderr, "the server did not start: %s\n", server.GetStartFailures().Format().c_str());
        return 1;
    }
    const QxMubStr::String_t host("127.0.0.1:" + std::to_string(server.GetListenPort()));

    const auto install = [&](const char* step, const QxConf::InstallOptions& options) {
        const auto start = Clock::now();
        QxConf::PolicyPackage package;
        std::vector<QxMubIo::File_t> headerFiles;
        for (const auto& h : headers) headerFiles.emplace_back(h.string());
        package.AddPolicies(headerFiles);
        const double packed = Since(start);
        package.Install(host, options);
        const double seconds = Since(start);
        Row(step, seconds, files);
        std::printf("    of which reading the %zu files into the package %.3f s\n", files, packed);
        return seconds;
    };

    std::printf("package_install: %d policies, %zu files, %.1f MiB, over %s, staged files synced by %s\n", count,
                files, static_cast<double>(bytes) / (1024.0 * 1024.0), server.IsSecure() ? "HTTPS" : "HTTP",
                syncfs ? "one syncfs" : "an fsync of each");
    Row("write and sign", signSeconds, 0);
    const double first = install("install (new)", QxConf::InstallOptions());
    QxConf::InstallOptions disable;
    disable.ForceState().SetDisabled();
    const double update = install("install (update)", disable);
    const double unchanged = install("install (unchanged)", disable);
    // Ten policies spread over the package get new data, signed anew.
    const std::size_t padding = Padding(root / "src");
    for (int k = 0; k < 10 && k < count; ++k) {
        const int i = k * count / 10;
        const fs::path header = headers[static_cast<std::size_t>(i)];
        fs::remove_all(header.parent_path());
        QxTest::WritePolicyFiles(header.parent_path(), Policy(i, padding, 1));
        QxConf::PolicyHeader::SignData(QxMubIo::File_t(header.string()));
    }
    const double tenChanged = install("install (ten changed)", disable);

    const auto listStart = Clock::now();
    const QxConf::PolicyContainer listed = QxConf::PolicyForwarder().List(host, QxConf::Selection());
    const double listSeconds = Since(listStart);
    std::printf("  %-22s %8.3f s  %9.0f policies/s (%d listed)\n", "list", listSeconds,
                static_cast<double>(listed.GetCount()) / listSeconds, listed.GetCount());
    server.Stop();

    const double baseline = Baseline(headers, root / "baseline");
    Row("baseline: write files", baseline, files);
    std::printf("  ratio install/baseline: new %.2f, update %.2f, unchanged %.2f, ten changed %.2f\n",
                first / baseline, update / baseline, unchanged / baseline, tenChanged / baseline);
    const double scale = static_cast<double>(count) / 1000.0;
    const auto goal = [&](const char* what, double seconds, double limit) {
        std::printf("  goal: %s at most %.2f s: %s (%.3f s)\n", what, limit * scale,
                    seconds <= limit * scale ? "met" : "NOT met", seconds);
    };
    goal("new", first, 0.35);
    goal("unchanged", unchanged, 0.15);
    goal("ten changed", tenChanged, 0.2);
    return listed.GetCount() == count ? 0 : 1;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const QxMubMsg::Exception_t& e) {
        std::fprintf(stderr, "package_install: %s\n", e.GetMessageList().Format().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "package_install: %s\n", e.what());
    }
    return 1;
}
