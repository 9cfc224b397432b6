/*
 * Answers registry calls from an INI file. Opening a key normalises its path, scans the whole file
 * and copies the key's values into a new RegKey; queries then work on that copy alone, so later
 * changes to the file show only after another open. Paths and value names are lower-cased both
 * when stored and when looked up, which is what makes the comparison ignore case. An opened key
 * belongs to the caller until RegCloseKey.
 */
#include <QxWin/Registry.h>

#include <QxMub/ConfigBase_t.h>
#include <QxMub/String_t.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace QxWin {

struct RegKey {
    std::string path;  // normalised, lower-cased, no trailing backslash
    // Marks the static root key, which RegCloseKey must not delete.
    bool predefined = false;
    std::map<std::string, std::string> values;  // lower-cased name -> text
};

namespace {

RegKey g_localMachine{"hkey_local_machine", true, {}};

// Beside the node's settings files, found anew at every open.
std::string RegistryFile() { return QxMubConfig::ConfigBase_t::GetConfigDirectory().Str() + "/registry.ini"; }

std::string Lower(const std::string& s) { return QxMubStr::String_t(s).ToLower().Str(); }

// Carriage returns count as blanks, so a file with Windows line ends still has ']' as the last
// character of a section line.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "A\\B\" -> "a\b": one separator between names, none at the ends.
std::string NormalPath(const std::string& raw) {
    std::string out;
    std::string name;
    // Appends the name collected so far. Empty names are skipped, which is how doubled, leading
    // and trailing separators disappear.
    auto flush = [&] {
        if (name.empty()) return;
        if (!out.empty()) out += '\\';
        out += name;
        name.clear();
    };
    for (char c : Lower(raw)) {
        if (c == '\\' || c == '/') flush();
        else name += c;
    }
    // The last name has no separator after it and would be lost without this call.
    flush();
    return out;
}

bool IsAtOrBelow(const std::string& section, const std::string& key) {
    // The backslash test keeps "software\veritas2" from passing as a key below "software\veritas",
    // though the prefix matches.
    return section == key || (section.size() > key.size() && section.compare(0, key.size(), key) == 0 &&
                              section[key.size()] == '\\');
}

// Reads the key's values; false when no section names the key or one below it.
bool Load(RegKey& key) {
    std::ifstream in(RegistryFile());
    if (!in) return false;
    bool found = false;
    bool inKey = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string section = NormalPath(line.substr(1, line.size() - 2));
            // Values are taken only under the exact section, but a deeper one also proves the key
            // exists. Opening ...\VCS when the file has only [...\VCS\Base] succeeds with no
            // values.
            inKey = section == key.path;
            found = found || IsAtOrBelow(section, key.path);
            continue;
        }
        std::size_t eq = line.find('=');
        if (!inKey || eq == std::string::npos) continue;
        // Splits at the first '=', so the text may contain more of them. A name given twice keeps
        // its last text.
        key.values[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    return found;
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &g_localMachine;

LONG RegOpenKeyExA(HKEY parent, const char* subKey, DWORD /*options*/, REGSAM /*access*/, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!parent) return ERROR_INVALID_HANDLE;
    std::string sub = subKey ? NormalPath(subKey) : std::string();
    // The unique_ptr frees the key when Load fails; ownership passes to the caller only through
    // release.
    auto key = std::make_unique<RegKey>();
    // An empty or null subKey opens the parent's own path again, as a separate key with its values
    // loaded.
    key->path = sub.empty() ? parent->path : parent->path + '\\' + sub;
    if (!Load(*key)) return ERROR_FILE_NOT_FOUND;
    *result = key.release();
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* size) {
    if (!key) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    auto it = key->values.find(Lower(valueName ? valueName : ""));
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = REG_SZ;
    // Counts the NUL: "C:\VCS" has 6 characters and needs 7 bytes. A buffer of 6 gets
    // ERROR_MORE_DATA, the size 7 and no data.
    const DWORD needed = static_cast<DWORD>(it->second.size() + 1);
    if (!size) return ERROR_SUCCESS;
    if (!data) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, it->second.c_str(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key && !key->predefined) delete key;
    return ERROR_SUCCESS;
}

}  // namespace QxWin
