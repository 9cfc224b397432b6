// The program the command tests run instead of a product program. Its
// arguments are a small script, done in order:
//   print TEXT   TEXT and a line feed on standard output
//   args         every argument after this one on a line of its own, then stop
//   answer DIR   stands in for the product program named by the arguments
//                after DIR: prints the file of DIR named by the program's
//                base name and those arguments joined by blanks, then stops;
//                exit code 1 when there is no such file
//   env NAME     the variable's value, or "(unset)"
//   stdin        the number of bytes standard input held
//   stderr TEXT  TEXT on standard error
//   fds          the open descriptors above 2, blank-separated ("" for none)
//   flood N      N lines of 99 "x"
//   spew         lines of 99 "x" without end
//   trickle MS   a short line every MS milliseconds, without end
//   sleep MS     waits that long
//   signal N     raises signal N
//   exit N       ends with code N (0 when the script ends without)

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <dirent.h>
#include <unistd.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string op = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        if (op == "print") {
            std::printf("%s\n", arg);
            ++i;
        } else if (op == "args") {
            for (int j = i + 1; j < argc; ++j) std::printf("%s\n", argv[j]);
            break;
        } else if (op == "answer") {
            if (i + 2 >= argc) return 1;
            std::string program = argv[i + 2];
            std::string name = program.substr(program.rfind('/') + 1);
            for (int j = i + 3; j < argc; ++j) name += std::string(" ") + argv[j];
            std::FILE* file = std::fopen((std::string(arg) + "/" + name).c_str(), "rb");
            if (!file) return 1;
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) std::fwrite(buffer, 1, n, stdout);
            std::fclose(file);
            return 0;
        } else if (op == "env") {
            const char* value = std::getenv(arg);
            std::printf("%s\n", value ? value : "(unset)");
            ++i;
        } else if (op == "stdin") {
            long count = 0;
            char buffer[256];
            ssize_t n;
            while ((n = ::read(0, buffer, sizeof buffer)) > 0) count += n;
            std::printf("%ld\n", count);
        } else if (op == "stderr") {
            std::fprintf(stderr, "%s\n", arg);
            ++i;
        } else if (op == "fds") {
            std::string list;
            DIR* dir = ::opendir("/proc/self/fd");
            while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
                if (entry->d_name[0] == '.') continue;
                const int fd = std::atoi(entry->d_name);
                if (fd > 2 && fd != ::dirfd(dir)) list += (list.empty() ? "" : " ") + std::to_string(fd);
            }
            if (dir) ::closedir(dir);
            std::printf("%s\n", list.c_str());
        } else if (op == "flood") {
            const std::string line(99, 'x');
            for (long n = std::atol(arg); n > 0; --n) std::printf("%s\n", line.c_str());
            ++i;
        } else if (op == "spew") {
            const std::string line(99, 'x');
            for (;;) std::printf("%s\n", line.c_str());
        } else if (op == "trickle") {
            const long pause = std::atol(arg);
            for (;;) {
                std::printf("tick\n");
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            }
        } else if (op == "sleep") {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(arg)));
            ++i;
        } else if (op == "signal") {
            std::fflush(stdout);
            std::raise(std::atoi(arg));
            ++i;
        } else if (op == "exit") {
            std::fflush(stdout);
            return std::atoi(arg);
        } else {
            std::fprintf(stderr, "unknown step '%s'\n", op.c_str());
            return 99;
        }
    }
    return 0;
}
