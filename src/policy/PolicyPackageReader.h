#pragma once
// Reads the policy arrays of many header files for a package, on a few
// threads, with the outcome of reading them one after the other: the arrays
// land in the order of the files, and reading ends at the first file (in
// that order) whose array cannot be built, whose failure is handed back to
// be raised by the caller. The threads trace nothing; callers use it only
// while the array's traces are all off (IsQuiet), so that no trace line is
// lost or reordered.
//
// Private to the library (src/policy).

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace QxConf {

class PolicyPackageReader {
public:
    PolicyPackageReader() = delete;

    struct Outcome {
        // The arrays appended: those of the files before the first failure.
        std::size_t added = 0;
        // What building the first failing array raised; null when none did.
        std::exception_ptr failure;
    };

    // True while no trace of reading a policy array can print.
    static bool IsQuiet();

    // Appends to output the arrays of files, in order, up to the first that
    // fails (PolicyUtil::ReadPolicyInMemory of each file). Meanwhile, on a
    // thread of its own, alongside runs (unless null); it must not raise.
    static Outcome Append(const std::vector<QxMubIo::File_t>& files, QxMubArray::CharArray_t& output,
                          const std::function<void()>& alongside = {});
};

}  // namespace QxConf
