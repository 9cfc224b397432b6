/*
 * Turns settings text of [section] headers and "key = value" lines into a Document and back. Parse
 * goes line by line, opens sections with Document::Get and leaves entries to ParseEntry, which
 * stores them with Section::Set; Format writes them in their stored order through AppendSection.
 * The writer's quoting rules mirror what the parser trims or treats specially, so a change to one
 * side needs the same change on the other. Comments and blank lines are not stored, so parsing and
 * formatting a text loses them.
 */
#include "ConfigIni.h"

#include <algorithm>
#include <cstdio>

namespace QxMubConfig::Ini {
namespace {

constexpr std::size_t kMaxNameLength = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The parameter is unsigned so that the bytes of UTF-8 text from 0x80 up do not count as control
// characters; as negative chars they would be below 0x20.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at text[0] == '"'; answers the text and
// leaves in `rest` what follows the closing quote.
std::string ReadQuoted(std::string_view text, std::string_view& rest, std::size_t line) {
    std::string out;
    std::size_t i = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            rest = text.substr(i + 1);
            return out;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A backslash at the very end escapes nothing, and the text is reported as unclosed.
        if (i + 1 >= text.size()) break;
        const char e = text[i + 1];
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // The bounds are checked for each digit, so a text ending in "\x4" raises the
                // error instead of reading past the end. "\x1F" gives 1 * 16 + 15 = 31.
                const int hi = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                const int lo = i + 3 < text.size() ? HexDigit(text[i + 3]) : -1;
                if (hi < 0 || lo < 0) throw SyntaxError(line, "\\x must be followed by two hex digits");
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the step after the switch skips the backslash and the 'x',
                // four characters in all.
                i += 2;
                break;
            }
            default: throw SyntaxError(line, std::string("unknown escape \\") + e);
        }
        i += 2;
    }
    throw SyntaxError(line, "missing closing quote");
}

// Quotes the keys that a plain line would not bring back: outer blanks are trimmed, an '=' would
// end the key early, and a leading '[', '#' or ';' would make the line a header or a comment. An
// empty key is accepted by the parser only in quotes.
bool KeyNeedsQuotes(std::string_view key) {
    if (key.empty() || IsBlank(key.front()) || IsBlank(key.back())) return true;
    if (key.front() == '"' || key.front() == '[' || key.front() == '#' || key.front() == ';') return true;
    return std::any_of(key.begin(), key.end(),
                       [](char c) { return c == '=' || IsControl(static_cast<unsigned char>(c)); });
}

bool ValueNeedsQuotes(std::string_view value) {
    // An empty value is written as nothing after the '=', which ParseEntry reads back as empty.
    if (value.empty()) return false;
    // An '=' or '#' inside a value needs no quotes: the line is split at the '=' that follows the
    // key, and comments are recognised only at the start of a line.
    if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"') return true;
    return std::any_of(value.begin(), value.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (IsControl(static_cast<unsigned char>(c))) {
                    // Room for the backslash, the 'x', two digits and the NUL.
                    char buf[5];
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Expects a trimmed line that is not empty, as Parse passes it; front() needs at least one
// character.
void ParseEntry(std::string_view line, std::size_t number, Section& section) {
    std::string key;
    std::string_view rest;
    if (line.front() == '"') {
        key = ReadQuoted(line, rest, number);
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=') throw SyntaxError(number, "expected '=' after the quoted key");
    } else {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) throw SyntaxError(number, "expected 'key = value'");
        key = std::string(Trim(line.substr(0, eq)));
        if (key.empty()) throw SyntaxError(number, "empty key");
        // Keeps the '=' in rest, as the quoted branch does, so that both go on alike below. "a = b
        // = c" gives the key "a" and the value "b = c".
        rest = line.substr(eq);
    }
    rest = Trim(rest.substr(1));  // past the '='
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
        std::string_view after;
        value = ReadQuoted(rest, after, number);
        if (!Trim(after).empty()) throw SyntaxError(number, "text after the quoted value");
    } else {
        value = std::string(rest);
    }
    // A key repeated in a section keeps its first position and takes the last value.
    section.Set(key, value);
}

}  // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

SyntaxError::SyntaxError(std::size_t line, const std::string& what)
    : std::runtime_error("line " + std::to_string(line) + ": " + what), m_line(line) {}

// The pointer leads to the stored value itself, so it must not be used after that entry is erased.
const std::string* Section::Find(std::string_view key) const {
    for (const auto& [k, v] : attrs)
        if (k == key) return &v;
    return nullptr;
}

void Section::Set(std::string_view key, std::string_view value) {
    for (auto& [k, v] : attrs) {
        if (k == key) {
            v = value;
            return;
        }
    }
    attrs.emplace_back(std::string(key), std::string(value));
}

bool Section::Erase(std::string_view key) {
    const auto it = std::find_if(attrs.begin(), attrs.end(), [&](const Attr& a) { return a.first == key; });
    if (it == attrs.end()) return false;
    attrs.erase(it);
    return true;
}

const Section* Document::Find(std::string_view name) const {
    for (const auto& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

Section* Document::Find(std::string_view name) {
    for (auto& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

// Adds an empty section when the name is new. Find is the lookup that changes nothing.
Section& Document::Get(std::string_view name) {
    if (Section* s = Find(name)) return *s;
    sections.push_back(Section{std::string(name), {}});
    return sections.back();
}

bool Document::Erase(std::string_view name) {
    const auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == name; });
    if (it == sections.end()) return false;
    sections.erase(it);
    return true;
}

Document Parse(std::string_view text) {
    // Skips a UTF-8 byte order mark, which would otherwise be taken as part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Document doc;
    Section* current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        // Without a newline nl is npos: substr then takes all that is left, and the text becomes
        // empty, which ends the loop.
        const std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Lets files with CRLF line ends read the same as those with LF.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') throw SyntaxError(number, "section header without ']'");
            // The line holds at least two characters here, because a lone "[" does not end in ']'
            // and was refused above; size() - 2 cannot wrap round. "[ a ]" gives "a".
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (!IsSectionName(name))
                throw SyntaxError(number, "bad section name '" + std::string(name) +
                                              "' (plain names of letters, digits, '.', '_', '-')");
            // A header that occurs again continues the earlier section, so its entries are merged
            // into one.
            current = &doc.Get(name);
            continue;
        }
        if (current == nullptr) throw SyntaxError(number, "entry before the first section");
        ParseEntry(line, number, *current);
    }
    return doc;
}

// Writes the name as it stands; only Parse checks names, so a section made in code needs a name
// that IsSectionName accepts if the text is to be read back.
void AppendSection(std::string& out, const Section& section) {
    out += '[';
    out += section.name;
    out += "]\n";
    for (const auto& [key, value] : section.attrs) {
        if (KeyNeedsQuotes(key))
            AppendQuoted(out, key);
        else
            out += key;
        out += " =";
        if (!value.empty()) {
            out += ' ';
            if (ValueNeedsQuotes(value))
                AppendQuoted(out, value);
            else
                out += value;
        }
        out += '\n';
    }
}

std::string Format(const Document& document) {
    std::string out;
    for (const auto& section : document.sections) {
        // Puts a blank line between sections but none before the first.
        if (!out.empty()) out += '\n';
        AppendSection(out, section);
    }
    return out;
}

bool IsPlainName(std::string_view name) {
    // "." and ".." consist of permitted characters and so must be refused by name.
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

// Accepts a plain name or two joined by one colon. "a:b" passes; "a:" and ":b" fail on the empty
// half, and "a:b:c" fails because the second half, "b:c", contains a colon.
bool IsSectionName(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return IsPlainName(name);
    return IsPlainName(name.substr(0, colon)) && IsPlainName(name.substr(colon + 1));
}

}  // namespace QxMubConfig::Ini
