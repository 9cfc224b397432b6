#pragma once
// The time stamp of trace and log lines: local time with milliseconds and
// the UTC offset, "2024-05-01T12:00:00.123+0200".

#include <string>

namespace QxMubTime {

std::string NowText();

}  // namespace QxMubTime
