// The native system folder and registry view, from the system facts.
#include "native_system.h"

#include <stdio.h>

#include <string>

#include "checked_file.h"
#include "folder_tree.h"
#include "system_facts.h"

bool RunsUnderWow64()
{
    return CurrentSystemFacts().isWow64();
}

bool NativeSystemFolder(char* path)
{
    if (RunsUnderWow64())
        return CurrentSystemFacts().getNativeSystemFolder(path);
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // GetSystemDirectoryA returns 0 on failure, and a value of MAX_PATH or more when the buffer is
    // too small, so only a count below MAX_PATH means the whole path was written.
    return length > 0 && length < MAX_PATH;
}

bool NativeSystemPath(const char* relative, char* path)
{
    if (!RunsUnderWow64()) {
        const std::string file = SystemFolderFile(relative);
        lstrcpynA(path, file.c_str(), MAX_PATH);
        return !file.empty();
    }
    char folder[MAX_PATH];
    // Under WOW64 the folder comes from the system facts; the call fails when JoinPath cannot fit
    // folder + "\" + `relative`.
    return CurrentSystemFacts().getNativeSystemFolder(folder) && JoinPath(path, folder, relative);
}

REGSAM NativeRegistryView()
{
    return RunsUnderWow64() ? KEY_WOW64_64KEY : 0;
}

bool NativeSoftwareKeyPath(const char* belowSoftware, char* keyPath, size_t size)
{
    const char* root = RunsUnderWow64() ? CurrentSystemFacts().nativeSoftwareKey() : "SOFTWARE";
    const int written = snprintf(keyPath, size, "%s\\%s", root, belowSoftware);
    // snprintf reports the full length it needed, so a result of `size` or more means truncated
    // text.
    return written > 0 && static_cast<size_t>(written) < size;
}
