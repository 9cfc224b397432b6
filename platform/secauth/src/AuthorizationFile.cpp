/*
 * Reads an authorization file and turns its text into rights, by namespace and then by identity.
 * ReadAuthorizationFile fetches the content and raises when it cannot be read or does not look
 * like text. ParseAuthorizationText splits such content into sections and lines, and ParseRights
 * turns each value into a bit mask. The parser reports no errors: a line or word it cannot
 * understand is passed over and adds no rights. A missing file comes back as no value, apart from
 * an unreadable one.
 */
#include "AuthorizationFile.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/MessageCatalog_t.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace QxSecAuth {

namespace {

struct RightName {
  std::string_view name;
  std::uint32_t bits;
};

// Names must be lower case here, because EqualsIgnoreCase folds only the token. Each right is one
// bit, and all is their sum: 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256 = 511.
constexpr std::array<RightName, 10> kRightNames{{
    {"install", 1},
    {"remove", 2},
    {"enable", 4},
    {"disable", 8},
    {"list", 16},
    {"modify", 32},
    {"settings_get", 64},
    {"settings_set", 128},
    {"sign", 256},
    {"all", 511},
}};

// A new right needs its bit here as well, or a number that asks for it is masked to nothing.
constexpr std::uint32_t kKnownBits = 511;

// A settings file of a few hundred lines; the cap keeps a stray large file
// out of memory.
constexpr off_t kMaxFileSize = 1 << 20;

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\f\v";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters of a are folded, so b must already be lower case.
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::uint32_t TokenRights(std::string_view token) {
  for (const RightName& right : kRightNames) {
    if (EqualsIgnoreCase(token, right.name)) return right.bits;
  }
  int base = 10;
  // At least one character must follow the prefix. A bare 0x is read as decimal, stops at the x
  // and grants nothing.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    token.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
  // A number too large for 32 bits, or one with anything after it such as 16k, grants nothing
  // rather than a part.
  if (error != std::errc() || end != token.data() + token.size()) return 0;
  return value & kKnownBits;
}

const QxMubMsg::MessageCatalog_t& Catalog() {
  static const QxMubMsg::MessageCatalog_t catalog("secauth");
  return catalog;
}

[[noreturn]] void RaiseUnreadable(const std::filesystem::path& file, const char* reason) {
  QxMubMsg::CreateError_t message(Catalog(), 1, "The authorization file '%1' cannot be read: %2.");
  message << file.string() << reason;
  throw QxMubIo::IOException_t(message);
}

}  // namespace

// The value "list, 0x20 sign" splits into list, an empty piece that is skipped, 0x20 and sign,
// which gives 16 | 32 | 256 = 304.
std::uint32_t ParseRights(std::string_view value) {
  std::uint32_t rights = 0;
  while (!value.empty()) {
    std::size_t end = value.find_first_of(", \t");
    std::string_view token = Trim(value.substr(0, end));
    if (!token.empty()) rights |= TokenRights(token);
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return rights;
}

RightsTable ParseAuthorizationText(std::string_view text) {
  RightsTable table;
  std::map<std::string, std::uint32_t>* section = nullptr;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // A header seen before finds the same table entry again, so its lines join the earlier ones.
    if (line.front() == '[') {
      std::string_view name = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : "";
      // A broken header must not let its lines fall into the section above.
      section = name.empty() ? nullptr : &table[std::string(name)];
      continue;
    }
    std::size_t equals = line.find('=');
    if (section == nullptr || equals == std::string_view::npos) continue;
    // The first equals sign splits the line. The assignment below overwrites rather than adds, so
    // a later line whose value names no right leaves the identity with 0.
    std::string_view identity = Trim(line.substr(0, equals));
    if (identity.empty()) continue;
    if (identity.front() == '@' && identity != "@unauthenticated") continue;
    (*section)[std::string(identity)] = ParseRights(line.substr(equals + 1));
  }
  return table;
}

// Why text cannot be a rights file written by hand, or null when it can:
// a byte order mark, UTF-16 or binary data would otherwise read as no
// grants at all, without a word.
const char* NotText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return "it begins with a byte order mark";
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return "it is not UTF-8 text";
  for (const char c : text) {
    // Where char is signed, the bytes of UTF-8 letters would be negative and fall below 0x20; as
    // unsigned they are 0x80 or more and pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\n' && c != '\r' && c != '\t') return "it holds control characters, not text";
    if (byte == 0x7f) return "it holds control characters, not text";
  }
  return nullptr;
}

std::optional<std::string> ReadAuthorizationFile(const std::filesystem::path& file) {
  // Without O_NONBLOCK a FIFO in its place would hold the open until a
  // writer came; it is refused below like any other file that is not regular.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    RaiseUnreadable(file, std::strerror(errno));
  }
  // Closes the descriptor on the normal return and on each exception raised below.
  struct Closer { int fd; ~Closer() { ::close(fd); } } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) RaiseUnreadable(file, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) RaiseUnreadable(file, "not a regular file");
  if (info.st_size > kMaxFileSize) RaiseUnreadable(file, "file too large");
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseUnreadable(file, std::strerror(errno));
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // st_size held only at the time of fstat; a file that grows during the read is stopped here.
    if (content.size() > static_cast<std::size_t>(kMaxFileSize)) RaiseUnreadable(file, "file too large");
  }
  if (const char* reason = NotText(content)) RaiseUnreadable(file, reason);
  return content;
}

}  // namespace QxSecAuth
