#pragma once
// The Windows registry as the library sees it: a key is opened to test
// that it is there and its string values are read. On this system the
// registry is an INI file below the data root, "registry.ini" beside the
// node's settings files (QxMubConfig::ConfigBase_t::GetConfigDirectory):
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\VERITAS\VCS\Base]
//   HomeDirectory = C:\VCS
//
// A key exists when a section names it or a key below it; key and value
// names ignore letter case, as on Windows. Values are REG_SZ texts, taken
// as typed after blanks around them are trimmed. The file is read when a
// key is opened; an open key keeps what it read.

#include <cstdint>

namespace QxWin {

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BYTE = unsigned char;
using REGSAM = DWORD;

struct RegKey;
using HKEY = RegKey*;

// The predefined root key (the only one the library uses).
extern const HKEY HKEY_LOCAL_MACHINE;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr DWORD REG_SZ = 1;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;

// Opens parent\subKey into *result (null when it fails); ERROR_FILE_NOT_FOUND
// when the key is not there or the file cannot be read.
LONG RegOpenKeyExA(HKEY parent, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Without data, *size becomes the size the value needs (its terminating
// NUL included); with data too small for it, ERROR_MORE_DATA and *size set.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// Closing a predefined key or a null key does nothing.
LONG RegCloseKey(HKEY key);

}  // namespace QxWin
