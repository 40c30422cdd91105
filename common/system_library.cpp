// Loading a library from the system folder by its full path, and binding its entry points
// with a readable reason for whatever is missing.
#include "system_library.h"

#include "windows_error.h"

namespace {

std::string ErrorText(DWORD code)
{
    std::string text = SystemMessageText(code);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace

bool SystemLibraryPath(const char* name, char* path)
{
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 1 + lstrlenA(name) >= MAX_PATH)
        return false;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return true;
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
        m_error = m_name + " could not be loaded from the system folder: " + ErrorText(m_errorCode);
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
