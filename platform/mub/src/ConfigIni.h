#pragma once
// The text form of configuration files, shared by the file reader and
// writer and by the store. Pure byte handling: no file, no lock.
//
//   # comment            (also ";"; whole lines only)
//   [namespace]          or [package:namespace]; plain names only
//   key = value
//
// Keys end at the first "=" and values run to the end of the line; both are
// trimmed of blanks and tabs. A key or value that would not survive that
// (leading or trailing blanks, control characters, a key holding "=", a
// leading quote) is written in double quotes with the escapes \\ \" \n \r
// \t and \xHH. Bare text is taken literally, so "C:\temp" stays as typed.
// Bytes from 0x80 up pass through untouched (UTF-8).

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QxMubConfig::Ini {

using Attr = std::pair<std::string, std::string>;

// One namespace's attributes in the order they were first set.
struct Section {
    std::string name;
    std::vector<Attr> attrs;

    const std::string* Find(std::string_view key) const;
    // A key that is present keeps its position and takes the new value.
    void Set(std::string_view key, std::string_view value);
    bool Erase(std::string_view key);
};

// Sections in the order they first appear; a name occurs once.
struct Document {
    std::vector<Section> sections;

    const Section* Find(std::string_view name) const;
    Section* Find(std::string_view name);
    Section& Get(std::string_view name);  // appends an empty section when missing
    bool Erase(std::string_view name);
};

class SyntaxError : public std::runtime_error {
public:
    SyntaxError(std::size_t line, const std::string& what);
    std::size_t Line() const { return m_line; }

private:
    std::size_t m_line;
};

// A repeated section continues the earlier one; a repeated key replaces the
// earlier value. Throws SyntaxError naming the first bad line.
Document Parse(std::string_view text);

void AppendSection(std::string& out, const Section& section);
std::string Format(const Document& document);

// Without the blanks (spaces and tabs) around it.
std::string_view Trim(std::string_view text);

// [A-Za-z0-9._-]+, but neither "." nor "..".
bool IsPlainName(std::string_view name);
// A plain name, or two plain names joined by ":" (package and namespace).
bool IsSectionName(std::string_view name);

}  // namespace QxMubConfig::Ini
