// make_node ROOT COUNT: writes COUNT installed policy headers below the data
// root ROOT, for the resident memory run of qxconfd (run_memory).

#include "InstalledHeaders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_node ROOT COUNT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    if (count <= 0) {
        std::fprintf(stderr, "make_node: COUNT must be a positive number\n");
        return 2;
    }
    QxBench::WriteInstalledHeaders(argv[1], count);
    return 0;
}
