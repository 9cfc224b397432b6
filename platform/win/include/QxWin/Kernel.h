#pragma once
// The parts of the Windows kernel the Microsoft cluster adapter uses:
// loading a library and its functions by name at run time, the thread's
// last error, the local heap and the computer name.
//
// On Windows these are the system's own. Elsewhere:
//  - a library "name.dll" is the shared object "libname.so" in the "lib"
//    directory below the install root (QxMubRuntime::Dir_t key 3); only
//    plain names are accepted and no other directory is searched;
//  - the local heap is the C heap (LocalFree releases with free, so a
//    library may hand out memory it took with calloc);
//  - the computer name is the host name's first label, cut to
//    MAX_COMPUTERNAME_LENGTH characters as Windows derives its NetBIOS name.
// Failures leave a code for GetLastError, as on Windows.

#include <QxWin/Registry.h>

#include <QxMub/Export.h>

#include <cstddef>
#include <cstdint>

namespace QxWin {

using BOOL = int;
using UINT = unsigned;
#ifdef _WIN32
using WCHAR = wchar_t;
#else
using WCHAR = char16_t;  // UTF-16, as on Windows
#endif

struct Module;
using HMODULE = Module*;
using FARPROC = void (*)();
using HLOCAL = void*;

constexpr UINT LPTR = 0x0040;  // fixed, zero-initialised memory
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

// Null when the library cannot be loaded (ERROR_MOD_NOT_FOUND elsewhere).
HMODULE LoadLibraryA(const char* fileName);
// Null when the library has no such function (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);

DWORD GetLastError();
void SetLastError(DWORD code);

// Null when the memory cannot be had; LocalLock answers the memory itself.
HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
void* LocalLock(HLOCAL memory);
BOOL LocalUnlock(HLOCAL memory);
// Null on success, as on Windows.
HLOCAL LocalFree(HLOCAL memory);

// *size: the buffer's size on entry, the name's length on return; when the
// buffer is too small, ERROR_BUFFER_OVERFLOW and *size the size it needs.
BOOL GetComputerNameA(char* buffer, DWORD* size);

}  // namespace QxWin

// The last error of the calling thread, for libraries written in C (such as
// the stand-ins tests load in place of the cluster libraries).
extern "C" QX_EXPORT void QxWinSetLastError(std::uint32_t code);
