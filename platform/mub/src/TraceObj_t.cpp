/*
 * Filters trace lines by area and level and writes those that pass to a sink. Each TraceObj_t
 * registers itself on construction and takes its mask from QX_TRACE, or from the text of Configure
 * once that was called; Configure also sets the masks of the objects already registered. DoTrace
 * builds the line and hands it to the sink from SetSink, or else to the file.
 */
#include <QxMub/TraceObj_t.h>

#include <QxMub/TextEscape.h>

#include <QxMub/TimeText.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace QxMubTrc {

namespace {

// Appends to the file of QX_TRACE_FILE, opened at the first line.
class FileSink : public TraceSink_i {
public:
    void Write(const std::string& line) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The path is looked up once. If it is unset or cannot be opened, later lines are dropped
        // without another try.
        if (!m_opened) {
            m_opened = true;
            const char* path = std::getenv("QX_TRACE_FILE");
            if (path && *path) m_fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        }
        if (m_fd < 0) return;
        // Line and newline go out in one write, so that another process appending to the file does
        // not get in between.
        std::string out = line + "\n";
        ssize_t n = ::write(m_fd, out.data(), out.size());
        (void)n;
    }

private:
    std::mutex m_mutex;
    bool m_opened = false;
    int m_fd = -1;
};

std::atomic<TraceSink_i*> g_sink{nullptr};

TraceSink_i& Sink() {
    static FileSink fileSink;
    TraceSink_i* s = g_sink.load();
    return s ? *s : fileSink;
}

// Every trace object, so that Configure reaches them all.
struct Registry {
    std::mutex mutex;
    std::set<TraceObj_t*> objects;
    bool configured = false;  // Configure was called: its text replaces QX_TRACE
    std::string spec;
};

// Built on first use, at the latest in the first TraceObj_t constructor, so it is ready for static
// trace objects in any order of initialisation and is destroyed after them.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

std::string Strip(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Base 0 accepts 31, 0x1f and 037 alike. Trailing text or more than 32 bits is refused, and mask
// is then left untouched.
bool ParseMask(const std::string& text, std::uint32_t& mask) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || v > 0xffffffffUL) return false;
    mask = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

// With "net=1,net.http=6,*=8" the area net.http.client gets 6, net.ftp gets 1, and network gets 8,
// since a prefix must end at a dot. A number alone stands for all areas, unreadable entries are
// skipped, and no match gives 0.
std::uint32_t TraceObj_t::MaskFor(const std::string& spec, const std::string& area) {
    std::uint32_t result = 0;
    std::size_t bestLength = 0;
    bool found = false;
    std::size_t pos = 0;
    while (pos <= spec.size()) {
        std::size_t comma = spec.find(',', pos);
        if (comma == std::string::npos) comma = spec.size();
        std::string entry = spec.substr(pos, comma - pos);
        pos = comma + 1;
        std::size_t eq = entry.find('=');
        std::string name = eq == std::string::npos ? "*" : Strip(entry.substr(0, eq));
        std::uint32_t mask;
        if (!ParseMask(Strip(eq == std::string::npos ? entry : entry.substr(eq + 1)), mask)) continue;
        bool matches = name == "*" || area == name ||
                       (area.size() > name.size() && area.compare(0, name.size(), name) == 0 &&
                        area[name.size()] == '.');
        std::size_t length = name == "*" ? 0 : name.size() + 1;
        // The most specific entry wins; among equals the last.
        if (matches && (!found || length >= bestLength)) {
            found = true;
            bestLength = length;
            result = mask;
        }
    }
    return result;
}

TraceObj_t::TraceObj_t(const QxMubStr::String_t& area, unsigned category) : m_area(area), m_category(category) {
    Registry& r = GetRegistry();
    // Held over both the choice of the mask and the insertion, so a Configure on another thread is
    // either seen here or finds this object in the set.
    std::lock_guard<std::mutex> lock(r.mutex);
    const char* env = std::getenv("QX_TRACE");
    std::string spec = r.configured ? r.spec : std::string(env ? env : "");
    SetLevelMask(MaskFor(spec, area.Str()));
    r.objects.insert(this);
}

TraceObj_t::~TraceObj_t() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.erase(this);
}

void TraceObj_t::Configure(const std::string& spec) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.configured = true;
    r.spec = spec;
    for (TraceObj_t* t : r.objects) t->SetLevelMask(MaskFor(spec, t->m_area.Str()));
}

// The sink is not owned. Null switches back to the file, and the previous sink is returned for
// restoring.
TraceSink_i* TraceObj_t::SetSink(TraceSink_i* sink) { return g_sink.exchange(sink); }

void TraceObj_t::DoTrace(std::uint32_t level, const QxMubStr::String_t& text, const char* file,
                         int line) const noexcept {
    try {
        if (!IsOn(level)) return;
        const char* base = file ? file : "";
        if (const char* slash = std::strrchr(base, '/')) base = slash + 1;
        std::string out = QxMubTime::NowText() + " " + m_area.Str() + " " + std::to_string(level) + " " + base +
                          ":" + std::to_string(line) + " " + QxMubStr::EscapeControl(text.Str());
        Sink().Write(out);
    } catch (...) {
        // A trace must never change what the traced operation does.
    }
}

}  // namespace QxMubTrc
