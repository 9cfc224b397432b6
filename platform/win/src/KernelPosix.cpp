// The kernel calls of Kernel.h on systems other than Windows.
#ifndef _WIN32

#include <QxWin/Kernel.h>

#include <QxMub/Dir_t.h>
#include <QxMub/PlainName.h>
#include <QxMub/String_t.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QxWin {

namespace {

// One code for each thread, so a failure in one thread can't overwrite the code another is about
// to read.
thread_local DWORD t_lastError = 0;

// "clusapi.dll" -> "libclusapi.so"; empty for anything but a plain name.
std::string SharedObjectName(const char* fileName) {
    // The empty answer is the refusal that LoadLibraryA tests for before it builds a path.
    if (!fileName || !QxMubStr::IsPlainName(fileName)) return std::string();
    std::string lower = QxMubStr::String_t(fileName).ToLower().Str();
    // The ending is cut only when something stands before it. "clusapi" and "CLUSAPI.DLL" both
    // become "libclusapi.so".
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
        lower.resize(lower.size() - 4);
    }
    return "lib" + lower + ".so";
}

}  // namespace

HMODULE LoadLibraryA(const char* fileName) {
    const std::string soName = SharedObjectName(fileName);
    if (soName.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string path;
    // Callers expect null and an error code, so whatever is thrown while the path is built ends
    // here.
    try {
        path = QxMubRuntime::Dir_t::Path(QxMubRuntime::Dir_t::Install, "lib/" + soName).Str();
    } catch (...) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // An absolute path: the loader's own search path is never consulted.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Module is never defined; the pointer is the dlopen handle under another type and goes back
    // unchanged to dlsym and dlclose.
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    if (!module || !procName) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
        return nullptr;
    }
    void* symbol = ::dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || ::dlclose(module) != 0) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
        return 0;
    }
    return 1;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

HLOCAL LocalAlloc(UINT /*flags*/, std::size_t bytes) {
    // At least one byte is requested, because calloc may answer null for zero bytes and that would
    // look like a lack of memory. The memory is zeroed whatever the flags, as LPTR requires.
    void* memory = std::calloc(1, bytes ? bytes : 1);
    if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

void* LocalLock(HLOCAL memory) {
    if (!memory) SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return memory;
}

BOOL LocalUnlock(HLOCAL /*memory*/) {
    // Fixed memory has no lock count: Windows answers FALSE with no error.
    SetLastError(0);
    return 0;
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

BOOL GetComputerNameA(char* buffer, DWORD* size) {
    if (!buffer || !size) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return 0;
    }
    char host[HOST_NAME_MAX + 1] = {};
    // The length passed is one less than the zero-filled array, so the name stays terminated even
    // if gethostname cuts it without writing a NUL.
    if (::gethostname(host, sizeof host - 1) != 0) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return 0;
    }
    std::string name(host);
    // "db01.example" becomes "db01"; without a dot, find gives npos and substr keeps the whole
    // name.
    name = name.substr(0, name.find('.'));
    if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
    // For "db01" the buffer needs 5 bytes with the NUL. A size of 4 fails and returns 5, while
    // success returns 4, the length without the NUL.
    if (*size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return 1;
}

}  // namespace QxWin

// Writes the same per-thread code that GetLastError reads, under an unmangled name that a loaded C
// library can link to.
extern "C" void QxWinSetLastError(std::uint32_t code) { QxWin::SetLastError(code); }

#endif  // !_WIN32
