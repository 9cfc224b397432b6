// Reading conf/authorization.ini: the one place that knows its syntax
// (described in Authorizer.h). Private to qxsecauth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace QxSecAuth {

// namespace -> identity -> rights
using RightsTable = std::map<std::string, std::map<std::string, std::uint32_t>, std::less<>>;

// The rights of one value text; unknown tokens grant nothing.
std::uint32_t ParseRights(std::string_view value);

RightsTable ParseAuthorizationText(std::string_view text);

// The file's content, or nothing when it does not exist. Any other failure
// raises QxMubIo::IOException_t.
std::optional<std::string> ReadAuthorizationFile(const std::filesystem::path& file);

}  // namespace QxSecAuth
