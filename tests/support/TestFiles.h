#pragma once
// Whole-file reads and writes for tests that prepare or inspect files.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace TestFiles {

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the text, making the missing parent directories.
inline void Put(const std::filesystem::path& path, const std::string& text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace TestFiles
