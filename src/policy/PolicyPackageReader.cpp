#include "PolicyPackageReader.h"

#include <QxConf/PolicyUtil.h>
#include <QxConf/Trace.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubIo::File_t;

namespace {

// A policy takes some 30 us to read; a thread costs about as much as one
// to start, so a thread gets at least this many files, and no more than
// a few threads share the disk and the caller's memory.
constexpr std::size_t kFilesPerThread = 32;
constexpr std::size_t kMaxThreads = 4;
// The files read as one piece of work: small enough that the caller,
// which gathers the pieces in order, seldom waits for one, and that a
// piece's bytes come from the reading thread's own heap and go back to it.
constexpr std::size_t kFilesPerChunk = 16;
// The most room reserved on a guess from the first arrays.
constexpr std::size_t kMaxGuess = 256u << 20;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Room for count more arrays of about the size given (with an eighth
// more): growing on demand would copy the arrays again and again. Room
// reserved and never written costs no memory. Only a guess: it is bounded,
// and room that cannot be had is left to growing on demand.
void ReserveLike(CharArray_t& bytes, std::size_t arraySize, std::size_t count) noexcept {
    const std::size_t perArray = arraySize + arraySize / 8;
    const std::size_t more = perArray != 0 && count > kMaxGuess / perArray ? kMaxGuess : perArray * count;
    try {
        bytes.Reserve(bytes.Size() + more);
    } catch (...) {
    }
}

// A run of files read in order into bytes of its own, until one fails.
struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    CharArray_t bytes;
    std::size_t added = 0;
    std::exception_ptr failure;
    bool done = false;  // under the reading's mutex
};

// Chunks are claimed in order by every thread, the caller's among them;
// the caller gathers the finished ones in order into the output while the
// others read on, and reads a chunk itself only when the next one in order
// is not finished yet.
class ChunkedReading {
public:
    ChunkedReading(const std::vector<File_t>& files, CharArray_t& output) : m_files(files), m_output(output) {
        m_chunks.resize((files.size() + kFilesPerChunk - 1) / kFilesPerChunk);
        for (std::size_t k = 0; k < m_chunks.size(); ++k) {
            m_chunks[k].begin = k * kFilesPerChunk;
            m_chunks[k].end = std::min(m_chunks[k].begin + kFilesPerChunk, files.size());
        }
    }

    // Reads until no chunk is left (on a thread of its own).
    void Work() noexcept {
        while (ReadNext()) {
        }
    }

    PolicyPackageReader::Outcome Gather() noexcept {
        PolicyPackageReader::Outcome outcome;
        for (Chunk& chunk : m_chunks) {
            WaitFor(chunk);
            try {
                m_output.Append(chunk.bytes);
            } catch (...) {
                outcome.failure = std::current_exception();
                NoteFailure(chunk.begin);
                return outcome;
            }
            outcome.added += chunk.added;
            if (chunk.failure) {
                outcome.failure = chunk.failure;
                return outcome;
            }
            if (&chunk == &m_chunks.front() && chunk.added != 0)
                ReserveLike(m_output, chunk.bytes.Size() / chunk.added, m_files.size() - chunk.added);
            chunk.bytes = CharArray_t();
        }
        return outcome;
    }

private:
    // Until the chunk is finished, the caller reads chunks nobody claimed.
    void WaitFor(const Chunk& chunk) noexcept {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (chunk.done) return;
            }
            if (!ReadNext()) break;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return chunk.done; });
    }

    bool ReadNext() noexcept {
        const std::size_t index = m_nextClaim.fetch_add(1);
        if (index >= m_chunks.size()) return false;
        Chunk& chunk = m_chunks[index];
        Read(chunk);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            chunk.done = true;
        }
        m_finished.notify_all();
        return true;
    }

    // A file after one known to fail is not read: its array would never
    // be used.
    void Read(Chunk& chunk) noexcept {
        for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
            if (i > m_firstFailure.load(std::memory_order_relaxed)) return;
            try {
                PolicyUtil::ReadPolicyInMemory(m_files[i], chunk.bytes);
                ++chunk.added;
            } catch (...) {
                chunk.failure = std::current_exception();
                NoteFailure(i);
                return;
            }
            if (i == chunk.begin) ReserveLike(chunk.bytes, chunk.bytes.Size(), chunk.end - chunk.begin - 1);
        }
    }

    void NoteFailure(std::size_t index) noexcept {
        std::size_t known = m_firstFailure.load();
        while (index < known && !m_firstFailure.compare_exchange_weak(known, index)) {
        }
    }

    const std::vector<File_t>& m_files;
    CharArray_t& m_output;
    std::vector<Chunk> m_chunks;
    std::atomic<std::size_t> m_nextClaim{0};
    std::atomic<std::size_t> m_firstFailure{kNone};
    std::mutex m_mutex;
    std::condition_variable m_finished;
};

}  // namespace

bool PolicyPackageReader::IsQuiet() {
    return GetPolicyBlockTrace().GetLevelMask() == 0 && GetPolicyTrace().GetLevelMask() == 0 &&
           GetMessageBlockTrace().GetLevelMask() == 0 && GetMessageTrace().GetLevelMask() == 0;
}

PolicyPackageReader::Outcome PolicyPackageReader::Append(const std::vector<File_t>& files, CharArray_t& output,
                                                         const std::function<void()>& alongside) {
    ChunkedReading reading(files, output);
    const std::size_t helpers = std::clamp<std::size_t>(files.size() / kFilesPerThread, 1, kMaxThreads) - 1;

    // Nothing raises once a thread runs, so that every thread is joined.
    std::vector<std::thread> threads;
    threads.reserve(helpers + 1);
    // What runs alongside is work saved for later, not owed: without a
    // thread for it, it is left undone; the caller reads what a helper
    // that cannot be started would have.
    try {
        if (alongside) threads.emplace_back(alongside);
    } catch (...) {
    }
    for (std::size_t k = 0; k < helpers; ++k) {
        try {
            threads.emplace_back([&reading] { reading.Work(); });
        } catch (...) {
            break;
        }
    }
    const Outcome outcome = reading.Gather();
    for (std::thread& thread : threads) thread.join();
    return outcome;
}

}  // namespace QxConf
