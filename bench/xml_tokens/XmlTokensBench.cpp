// A document with one huge token (element name, attribute value, text run)
// must cost time in proportion to its size, read from memory as the server
// reads a request or from a stream as policy files are read. Each shape is
// read at 1, 4 and 16 MB; the program prints the time per MB of each size
// against that of 1 MB and fails when 16 MB cost more than four times as
// much per MB (a reader that rescans a token takes sixteen times as much).

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/DefaultHandler_t.h>
#include <QxMub/InputSource_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/SAXParser_t.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kMaxGrowth = 4.0;

std::string Document(int shape, std::size_t size) {
    switch (shape) {
    case 0: return "<" + std::string(size, 'n') + "/>";
    case 1: return "<a v='" + std::string(size, 'v') + "'/>";
    default: return "<a>" + std::string(size, 't') + "</a>";
    }
}

const char* ShapeName(int shape) {
    static const char* const names[] = {"name", "attribute", "text"};
    return names[shape];
}

// The limits the server sets: names short, texts as long as a body.
QxMubXml::SAXParser_t::Options_t Limits() {
    return QxMubXml::SAXParser_t::Options_t().MaxNameSize(1024).MaxTextSize(64u << 20);
}

void Read(benchmark::State& state, bool fromMemory) {
    const int shape = static_cast<int>(state.range(0));
    const std::string xml = Document(shape, static_cast<std::size_t>(state.range(1)) << 20);
    QxMubXml::SAX::DefaultHandler_t handler;
    for (auto _ : state) {
        QxMubXml::SAXParser_t parser(Limits());
        parser.SetContentHandler(&handler);
        try {
            if (fromMemory) {
                parser.ParseDocument(xml);
            } else {
                QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(xml)};
                parser.Parse(QxMubXml::SAX::InputSource_t(in));
            }
        } catch (const QxMubXml::SAX::SAXParseException_t&) {
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
    state.SetLabel(ShapeName(shape));
}

void BM_FromMemory(benchmark::State& state) { Read(state, true); }
void BM_FromStream(benchmark::State& state) { Read(state, false); }

void Sizes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < 3; ++shape) {
        for (int mb : {1, 4, 16}) b->Args({shape, mb});
    }
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_FromMemory)->Apply(Sizes);
BENCHMARK(BM_FromStream)->Apply(Sizes);

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.aggregate_name == "median")
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // False when a size costs more per MB than kMaxGrowth times 1 MB does.
    bool PrintGrowth() const {
        bool linear = true;
        for (const char* reader : {"BM_FromMemory", "BM_FromStream"}) {
            for (int shape = 0; shape < 3; ++shape) {
                const double base = Time(reader, shape, 1);
                if (base <= 0) continue;
                for (int mb : {4, 16}) {
                    const double growth = Time(reader, shape, mb) / mb / base;
                    std::printf("%s %s %d MB: %.1f ms, %.2f x the time per MB of 1 MB (goal <= %.1f)\n",
                                reader, ShapeName(shape), mb, Time(reader, shape, mb), growth, kMaxGrowth);
                    if (mb == 16 && growth > kMaxGrowth) linear = false;
                }
            }
        }
        return linear;
    }

private:
    double Time(const char* reader, int shape, int mb) const {
        const auto it = m_times.find(std::string(reader) + "/" + std::to_string(shape) + "/" + std::to_string(mb) +
                                     "/repeats:5");
        return it == m_times.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool linear = reporter.PrintGrowth();
    benchmark::Shutdown();
    return linear ? 0 : 1;
}
