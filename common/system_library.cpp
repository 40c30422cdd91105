// Loading a library from the system folder by its full path, and binding its entry points
// with a readable reason for whatever is missing.
#include "system_library.h"

#include "checked_file.h"
#include "windows_error.h"

namespace {

// The system's text, or the bare number where the system has none.
std::string ReasonText(DWORD code)
{
    const std::string text = SystemErrorText(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace

bool SystemLibraryPath(const char* name, char* path)
{
    const std::string full = SystemFolderFile(name);
    if (full.empty())
        return false;
    lstrcpynA(path, full.c_str(), MAX_PATH);
    return true;
}

bool NarrowLibrarySearch()
{
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
    const DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
#endif
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const SetDefaultDllDirectoriesFunction narrow = kernel
        ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
              reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
        : nullptr;
    return narrow && narrow(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

SystemLibrary::SystemLibrary(const char* name) : m_name(name)
{
    char path[MAX_PATH];
    if (!SystemLibraryPath(name, path)) {
        m_errorCode = ERROR_FILENAME_EXCED_RANGE;
        m_error = m_name + " could not be loaded: the system folder's path is too long";
        return;
    }
    // A full path: the program's folder and the current one are not searched. The library's
    // own dependencies are looked for in its folder first.
    m_module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        m_errorCode = GetLastError();
        m_error = m_name + " could not be loaded from the system folder: " + ReasonText(m_errorCode);
    }
}

FARPROC SystemLibrary::EntryPoint(const char* name)
{
    if (!m_module)
        return nullptr;
    FARPROC address = GetProcAddress(m_module, name);
    if (!address && m_error.empty()) {
        m_errorCode = ERROR_PROC_NOT_FOUND;
        m_error = m_name + " has no entry point " + name;
    }
    return address;
}
