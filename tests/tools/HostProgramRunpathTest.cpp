// Where the host programs look for their shared libraries. The loader reads
// an empty entry of a RUNPATH (or RPATH) as the working directory, and a
// relative one from it: either would load a library planted wherever an
// operator happens to start a program, ahead of the system's.

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
std::optional<T> At(const std::vector<char>& file, uint64_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

// The DT_RUNPATH and DT_RPATH strings of a 64-bit ELF file; an error text
// in place of them when the file is not one that can be read so.
struct SearchPaths {
  std::vector<std::string> paths;
  std::string error;
};

SearchPaths ReadSearchPaths(const std::string& path) {
  const std::vector<char> file = ReadFile(path);
  const auto header = At<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64)
    return {{}, "not a 64-bit ELF file"};
  auto section = [&](unsigned index) {
    return At<Elf64_Shdr>(file, header->e_shoff + uint64_t{index} * header->e_shentsize);
  };
  for (unsigned i = 0; i < header->e_shnum; ++i) {
    const auto dynamic = section(i);
    if (!dynamic || dynamic->sh_type != SHT_DYNAMIC) continue;
    const auto strings = section(dynamic->sh_link);
    if (!strings) return {{}, "no string table for the dynamic section"};
    SearchPaths found;
    for (uint64_t at = dynamic->sh_offset; at + sizeof(Elf64_Dyn) <= dynamic->sh_offset + dynamic->sh_size;
         at += sizeof(Elf64_Dyn)) {
      const auto entry = At<Elf64_Dyn>(file, at);
      if (!entry || entry->d_tag == DT_NULL) break;
      if (entry->d_tag != DT_RUNPATH && entry->d_tag != DT_RPATH) continue;
      const uint64_t start = strings->sh_offset + entry->d_un.d_val;
      if (start >= file.size()) return {{}, "search path outside the file"};
      found.paths.emplace_back(file.data() + start, strnlen(file.data() + start, file.size() - start));
    }
    return found;
  }
  return {};
}

std::vector<std::string> Entries(const std::string& searchPath) {
  std::vector<std::string> entries;
  std::stringstream in(searchPath);
  for (std::string entry; std::getline(in, entry, ':');) entries.push_back(entry);
  if (!searchPath.empty() && searchPath.back() == ':') entries.emplace_back();
  return entries;
}

TEST(HostProgramRunpathTest, EverySearchPathEntryIsAbsoluteOrBelowTheProgram) {
  for (const char* program : {QXCONFD_BIN, QXPOLICY_BIN, QXCLUSTERINFO_BIN, QXAPPINSTANCE_BIN}) {
    SCOPED_TRACE(program);
    const SearchPaths found = ReadSearchPaths(program);
    ASSERT_EQ(found.error, "");
    for (const std::string& searchPath : found.paths) {
      for (const std::string& entry : Entries(searchPath)) {
        const bool safe = entry.starts_with('/') || entry.starts_with("$ORIGIN");
        EXPECT_TRUE(safe) << "entry '" << entry << "' of '" << searchPath << "'";
      }
    }
  }
}

}  // namespace
