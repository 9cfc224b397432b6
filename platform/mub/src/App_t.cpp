/*
 * Keeps one process-wide list of the program's arguments and answers its name, count and single
 * arguments from it. Init stores the list it is given; if a getter runs first, Args reads
 * /proc/self/cmdline instead, and a later Init still replaces that. g_mutex guards the list and
 * its flag, and the getters work on a copy taken under it.
 */
#include <QxMub/App_t.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace QxMubRuntime {

using QxMubStr::String_t;

namespace {

std::mutex g_mutex;
bool g_known = false;
std::vector<std::string> g_args;

std::vector<std::string> ReadOwnCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        // A NUL ends each argument, so "a\0\0b\0" gives "a", "" and "b"; an empty argument keeps
        // its place and the indexes stay right.
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::vector<std::string> Args() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_known) {
        g_args = ReadOwnCommandLine();
        g_known = true;
    }
    return g_args;
}

}  // namespace

void App_t::Init(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // A null argv gives an empty list, which still counts as known, so /proc is not read
    // afterwards.
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_args = std::move(args);
    g_known = true;
}

String_t App_t::GetName() {
    std::vector<std::string> args = Args();
    if (args.empty()) return String_t("");
    const std::string& program = args.front();
    std::size_t slash = program.rfind('/');
    return String_t(slash == std::string::npos ? program : program.substr(slash + 1));
}

int App_t::GetArgCount() { return static_cast<int>(Args().size()); }

String_t App_t::GetArg(int index) {
    std::vector<std::string> args = Args();
    if (index < 0 || static_cast<std::size_t>(index) >= args.size()) return String_t();
    return String_t(args[static_cast<std::size_t>(index)]);
}

}  // namespace QxMubRuntime
