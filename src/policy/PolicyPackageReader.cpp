#include "PolicyPackageReader.h"

#include <QxConf/PolicyUtil.h>
#include <QxConf/Trace.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubIo::File_t;

namespace {

// A policy takes some 40 us to read; a thread costs about as much as one
// to start, so a thread gets at least this many files, and no more than
// a few threads share the disk and the caller's memory.
constexpr std::size_t kFilesPerThread = 32;
constexpr std::size_t kMaxThreads = 4;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// The most room reserved for a run on the guess of its first array.
constexpr std::size_t kMaxGuess = 256u << 20;

// One contiguous run of the files, read in order until one fails.
struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    CharArray_t* output = nullptr;
    // The arrays the output will hold in the end (the first run's output
    // receives the others' as well).
    std::size_t expected = 0;
    CharArray_t own;
    std::size_t added = 0;
    std::exception_ptr failure;
};

// The index of the first file known to fail: a run stops at a file after
// it, whose array would never be used.
void NoteFailure(std::atomic<std::size_t>& firstFailure, std::size_t index) {
    std::size_t known = firstFailure.load();
    while (index < known && !firstFailure.compare_exchange_weak(known, index)) {
    }
}

// Room for the arrays still to come, judged by the first one (with an
// eighth more): growing on demand would copy the arrays again and again,
// and fault in each copy's pages. Room reserved and never written costs
// no memory. Only a guess: it is bounded, and room that cannot be had is
// left to growing on demand.
void ReserveLike(CharArray_t& output, std::size_t start, std::size_t expected) noexcept {
    const std::size_t first = output.Size() - start;
    const std::size_t perArray = first + first / 8;
    const std::size_t more = perArray != 0 && expected > kMaxGuess / perArray ? kMaxGuess : perArray * expected;
    try {
        output.Reserve(start + more);
    } catch (...) {
    }
}

void Read(const std::vector<File_t>& files, Run& run, std::atomic<std::size_t>& firstFailure) noexcept {
    for (std::size_t i = run.begin; i < run.end; ++i) {
        if (i > firstFailure.load(std::memory_order_relaxed)) return;
        try {
            const std::size_t start = run.output->Size();
            PolicyUtil::ReadPolicyInMemory(files[i], *run.output);
            if (i == run.begin) ReserveLike(*run.output, start, run.expected);
            ++run.added;
        } catch (...) {
            run.failure = std::current_exception();
            NoteFailure(firstFailure, i);
            return;
        }
    }
}

std::vector<Run> Split(std::size_t count, CharArray_t& output) {
    const std::size_t threads = std::clamp<std::size_t>(count / kFilesPerThread, 1, kMaxThreads);
    std::vector<Run> runs(threads);
    for (std::size_t k = 0; k < threads; ++k) {
        runs[k].begin = count * k / threads;
        runs[k].end = count * (k + 1) / threads;
        runs[k].output = k == 0 ? &output : &runs[k].own;
        runs[k].expected = k == 0 ? count : runs[k].end - runs[k].begin;
    }
    return runs;
}

// Appends the other runs' arrays behind the first run's, in order, up to
// the first failure. Without room for a run, the policies before it are
// what was added and the failure to make room is the one raised.
PolicyPackageReader::Outcome Collect(std::vector<Run>& runs, CharArray_t& output) {
    PolicyPackageReader::Outcome outcome;
    try {
        std::size_t more = 0;
        for (std::size_t k = 1; k < runs.size(); ++k) more += runs[k].own.Size();
        output.Reserve(output.Size() + more);
        for (Run& run : runs) {
            if (run.output != &output) output.Append(run.own);
            outcome.added += run.added;
            if (run.failure) {
                outcome.failure = run.failure;
                break;
            }
            run.own = CharArray_t();
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

}  // namespace

bool PolicyPackageReader::IsQuiet() {
    return GetPolicyBlockTrace().GetLevelMask() == 0 && GetPolicyTrace().GetLevelMask() == 0 &&
           GetMessageBlockTrace().GetLevelMask() == 0 && GetMessageTrace().GetLevelMask() == 0;
}

PolicyPackageReader::Outcome PolicyPackageReader::Append(const std::vector<File_t>& files, CharArray_t& output,
                                                         const std::function<void()>& alongside) {
    std::vector<Run> runs = Split(files.size(), output);
    std::atomic<std::size_t> firstFailure{kNone};

    // Nothing raises once a thread runs, so that every thread is joined.
    std::vector<std::thread> threads;
    threads.reserve(runs.size());
    // What runs alongside is work saved for later, not owed: without a
    // thread for it, it is left undone.
    std::thread side;
    if (alongside) {
        try {
            side = std::thread(alongside);
        } catch (...) {
        }
    }
    // The first run is read here, straight into output; a run whose thread
    // cannot be started is read here as well.
    for (std::size_t k = 1; k < runs.size(); ++k) {
        try {
            threads.emplace_back(Read, std::cref(files), std::ref(runs[k]), std::ref(firstFailure));
        } catch (...) {
            break;
        }
    }
    Read(files, runs[0], firstFailure);
    for (std::size_t k = threads.size() + 1; k < runs.size(); ++k) Read(files, runs[k], firstFailure);
    for (std::thread& thread : threads) thread.join();
    if (side.joinable()) side.join();

    return Collect(runs, output);
}

}  // namespace QxConf
