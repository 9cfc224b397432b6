/*
 * Formats the current local time with milliseconds and the offset from UTC. Both parts come from
 * one clock reading, so they belong together, and 42 ms is padded to .042.
 */
#include <QxMub/TimeText.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace QxMubTime {

std::string NowText() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03ld%s", date, ms, zone);
    return out;
}

}  // namespace QxMubTime
