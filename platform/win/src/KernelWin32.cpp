// The kernel calls of Kernel.h on Windows: the system's own.
#ifdef _WIN32

#include <QxWin/Kernel.h>

#include <windows.h>

namespace QxWin {

// The leading :: selects the system's function; without it these wrappers would call themselves.
// The casts only change the handle's type, since Kernel.h declares its own Module struct.
HMODULE LoadLibraryA(const char* fileName) { return reinterpret_cast<HMODULE>(::LoadLibraryA(fileName)); }

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    return reinterpret_cast<FARPROC>(::GetProcAddress(reinterpret_cast<::HMODULE>(module), procName));
}

BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(reinterpret_cast<::HMODULE>(module)); }

DWORD GetLastError() { return ::GetLastError(); }

void SetLastError(DWORD code) { ::SetLastError(code); }

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) { return ::LocalAlloc(flags, bytes); }

void* LocalLock(HLOCAL memory) { return ::LocalLock(memory); }

BOOL LocalUnlock(HLOCAL memory) { return ::LocalUnlock(memory); }

HLOCAL LocalFree(HLOCAL memory) { return ::LocalFree(memory); }

BOOL GetComputerNameA(char* buffer, DWORD* size) {
    ::DWORD n = *size;
    // The system's DWORD is unsigned long and QxWin's is uint32_t, distinct types of equal width,
    // so the size travels through a local. It is copied back on failure too, when it holds the
    // size needed.
    const BOOL ok = ::GetComputerNameA(buffer, &n);
    *size = n;
    return ok;
}

}  // namespace QxWin

extern "C" void QxWinSetLastError(std::uint32_t code) { ::SetLastError(code); }

#endif  // _WIN32
