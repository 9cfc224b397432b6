// bench_base64_decode: the byte-array argument of a package install is one
// long Base64 text (8 MiB for 1,000 policies); the server decodes it
// through Base64InputStream_t.
//
//   Stream/OneLine     the stream over the text as the client writes it
//                      (one line), read in 16 KiB pieces like the server
//   Stream/Folded      the same bytes folded into 76-character CRLF lines
//   BlockBaseline      EVP_DecodeBlock over the one-line text in one call:
//                      the least a decoder must do
//   Incremental        Base64Decoder_t over the one-line text as the server's
//                      byte array argument now takes it: in the pieces the
//                      reader hands over (one, here), straight into an array
//                      sized from the text
//
// At the end it prints the throughput of each and the stream's time against
// the baseline's (goal: at most 1.5).

#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/Base64Decoder_t.h>
#include <QxMub/Base64InputStream_t.h>

#include "SecondsReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using QxMubArray::CharArray_t;

constexpr std::size_t kBytes = 6 * 1024 * 1024;

struct Texts {
    std::string bytes;
    std::string oneLine;
    std::string folded;
};

const Texts& Get() {
    static const Texts texts = [] {
        Texts t;
        t.bytes.resize(kBytes);
        unsigned state = 12345;
        for (char& c : t.bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        QxMubIo::CharArrayOutputStream_t text;
        QxMubIo::Base64OutputStream_t encoder(text);
        encoder.Write(t.bytes.data(), t.bytes.size());
        encoder.Close();
        t.oneLine = text.ToCharArray().ToStdString();
        for (std::size_t i = 0; i < t.oneLine.size(); i += 76) t.folded += t.oneLine.substr(i, 76) + "\r\n";
        return t;
    }();
    return texts;
}

std::size_t DecodeStream(const std::string& text) {
    QxMubIo::CharArrayInputStream_t source{CharArray_t(text)};
    QxMubIo::Base64InputStream_t decoder(source);
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    unsigned char buffer[16384];
    for (long n; (n = decoder.Read(buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + n);
    return out.size();
}

void BM_Stream(benchmark::State& state, bool folded) {
    const std::string& text = folded ? Get().folded : Get().oneLine;
    for (auto _ : state) {
        if (DecodeStream(text) != kBytes) state.SkipWithError("wrong length");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BlockBaseline(benchmark::State& state) {
    const std::string& text = Get().oneLine;
    for (auto _ : state) {
        // The copy of the text and the output vector match what the stream
        // pays for: its source holds a copy, its reader a growing array.
        CharArray_t copy(text);
        std::vector<unsigned char> out(text.size() / 4 * 3);
        const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(copy.Data()),
                                      static_cast<int>(copy.Size()));
        if (n < static_cast<int>(kBytes)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Incremental(benchmark::State& state) {
    const std::string& text = Get().oneLine;
    for (auto _ : state) {
        QxMubIo::Base64Decoder_t decoder;
        CharArray_t out;
        out.Resize(QxMubIo::Base64Decoder_t::MaxDecodedLength(text.size()));
        out.Resize(decoder.Decode(text.data(), text.size(), out.Data()));
        decoder.Finish();
        if (out.Size() != kBytes) state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_Stream, OneLine, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, Folded, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Incremental)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QxBench::SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double baseline = reporter.Seconds("BM_BlockBaseline");
    const double mib = static_cast<double>(Get().oneLine.size()) / (1024 * 1024);
    std::printf("\nBase64 text of %.1f MiB; block decoder baseline: %.2f ms (%.0f MiB/s)\n", mib, baseline * 1e3,
                baseline > 0 ? mib / baseline : 0.0);
    for (const char* name : {"BM_Stream/OneLine", "BM_Stream/Folded", "BM_Incremental"}) {
        const double seconds = reporter.Seconds(name);
        std::printf("%s: %.2f ms", name, seconds * 1e3);
        if (seconds > 0 && baseline > 0) std::printf("; ratio to the baseline %.2f (goal <= 1.5)", seconds / baseline);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
