// Libraries that only some tools need, loaded when first used instead of at start-up, and only
// from the system folder: a file of the same name beside the program or in the current folder
// is never loaded into this elevated process.
#pragma once
#include <windows.h>

#include <string>

class SystemLibrary {
public:
    // Loads `name` ("wininet.dll") from the system folder. The library stays loaded for the
    // rest of the process (the functions bound from it are kept by the callers).
    explicit SystemLibrary(const char* name);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Sets `function` to the entry point `name` as the type it really is, or to null.
    template <typename Function>
    void Bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(EntryPoint(name)));
    }

    // True when the library loaded and every entry point bound so far was found.
    bool Complete() const { return m_error.empty(); }
    // Why not, for the user: the first failure ("wininet.dll could not be loaded from the
    // system folder: <system text>", "wininet.dll has no entry point InternetOpenA").
    const std::string& Error() const { return m_error; }
    // The Windows error code of that failure (ERROR_PROC_NOT_FOUND for a missing entry point).
    DWORD ErrorCode() const { return m_errorCode; }
    HMODULE Module() const { return m_module; }

private:
    FARPROC EntryPoint(const char* name);

    std::string m_name;
    HMODULE m_module = nullptr;
    std::string m_error;
    DWORD m_errorCode = ERROR_SUCCESS;
};

// The full path of `name` in the system folder into `path` (MAX_PATH bytes); false when it
// does not fit.
bool SystemLibraryPath(const char* name, char* path);

// Narrows the process's library search to the system folder (SetDefaultDllDirectories with
// LOAD_LIBRARY_SEARCH_SYSTEM32, looked up at run time: systems without it keep their order),
// so that a library loaded by its bare name, by the program or by a system library on its
// behalf, never comes from the program's folder or the current one. Called first at start-up.
// True when the search was narrowed.
bool NarrowLibrarySearch();
