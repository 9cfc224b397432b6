// Installs 1,000 signed policies (a header of about 2.4 KiB and one 4 KiB
// data file each) as one PolicyPackage into a configuration server that
// serves HTTPS on loopback in this process, installs the same 1,000 again
// (each one an update), and lists them all. Prints the wall time of each
// step with its files per second, and the ratio of the install to a
// baseline measured in the same run: the same 2,000 files written one by
// one into a fresh directory of the same file system (temporary file,
// fsync, rename: what an install must do at least). The goal is the 2,000
// files installed in at most 0.5 s.
//   QX_BENCH_POLICIES   number of policies (default 1000)

#include <QxConf/ConfigServer.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyPackage.h>
#include <QxConf/Selection.h>

#include <QxMub/Exception_t.h>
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
QxTest::PolicyFile Policy(int i, std::size_t padding) {
    const std::string id = "bench-" + std::to_string(i);
    std::string data(kDataSize, ' ');
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    return {id, "Bench policy " + std::to_string(i), "benchtype", id + ".cfg", data, std::string(padding, 'd'),
            "bench", "tier=" + std::to_string(i % 7)};
}

std::vector<fs::path> WritePolicies(const fs::path& dir, int count) {
    // One signed trial header tells how much the signature and the
    // certificate add.
    const fs::path trial = QxTest::WritePolicyFiles(dir / "trial", Policy(0, 0));
    QxConf::PolicyHeader::SignData(QxMubIo::File_t(trial.string()));
    const std::size_t signedSize = fs::file_size(trial);
    const std::size_t padding = signedSize < kHeaderTarget ? kHeaderTarget - signedSize : 0;
    fs::remove_all(trial.parent_path());

    std::vector<fs::path> headers;
    for (int i = 0; i < count; ++i)
        headers.push_back(QxTest::WritePolicyFiles(dir / std::to_string(i), Policy(i, padding)));
    return headers;
}

void WriteDurably(const fs::path& path, const std::string& bytes) {
    const fs::path temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
        throw std::runtime_error("baseline write failed: " + temp.string());
    ::close(fd);
    fs::rename(temp, path);
}

// The same files' bytes, written one by one as an install at least must.
double Baseline(const std::vector<fs::path>& headers, const fs::path& dir) {
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& h : headers) {
        const fs::path target = dir / h.parent_path().filename();
        files.emplace_back(target / h.filename(), ReadFile(h));
        files.emplace_back(target / DataName(h), ReadFile(h.parent_path() / DataName(h)));
    }
    const auto start = Clock::now();
    for (const auto& [path, bytes] : files) {
        fs::create_directories(path.parent_path());
        WriteDurably(path, bytes);
    }
    return Since(start);
}

void Row(const char* step, double seconds, std::size_t files) {
    std::printf("  %-22s %8.3f s", step, seconds);
    if (files != 0) std::printf("  %9.0f files/s", static_cast<double>(files) / seconds);
    std::printf("\n");
}

int Run() {
    const char* countText = std::getenv("QX_BENCH_POLICIES");
    const int count = countText != nullptr && std::atoi(countText) > 0 ? std::atoi(countText) : 1000;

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
        "[conf.server]\nAUDIT_LOGGING = true\n");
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

    const auto install = [&](const char* step) {
        const auto start = Clock::now();
        QxConf::PolicyPackage package;
        for (const auto& h : headers) package.AddPolicy(QxMubIo::File_t(h.string()));
        const double packed = Since(start);
        package.Install(host);
        const double seconds = Since(start);
        Row(step, seconds, files);
        std::printf("    of which reading the %zu files into the package %.3f s\n", files, packed);
        return seconds;
    };

    std::printf("package_install: %d policies, %zu files, %.1f MiB, over %s\n", count, files,
                static_cast<double>(bytes) / (1024.0 * 1024.0), server.IsSecure() ? "HTTPS" : "HTTP");
    Row("write and sign", signSeconds, 0);
    const double first = install("install (new)");
    const double update = install("install (update)");

    const auto listStart = Clock::now();
    const QxConf::PolicyContainer listed = QxConf::PolicyForwarder().List(host, QxConf::Selection());
    const double listSeconds = Since(listStart);
    std::printf("  %-22s %8.3f s  %9.0f policies/s (%d listed)\n", "list", listSeconds,
                static_cast<double>(listed.GetCount()) / listSeconds, listed.GetCount());
    server.Stop();

    const double baseline = Baseline(headers, root / "baseline");
    Row("baseline: write files", baseline, files);
    std::printf("  ratio install/baseline: new %.2f, update %.2f\n", first / baseline, update / baseline);
    const double goal = 0.5 * static_cast<double>(files) / 2000.0;
    std::printf("  goal: %zu files in %.2f s: new %s (%.2f s), update %s (%.2f s)\n", files, goal,
                first <= goal ? "met" : "NOT met", first, update <= goal ? "met" : "NOT met", update);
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
