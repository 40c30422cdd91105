// Loads one library the way it is told and writes where it came from, for the tests of loading
// from the system folder.   load_probe NAME system|default RESULT_FILE
// "system" is SystemLibrary, "default" plain LoadLibrary with the default search order,
// "narrowed" plain LoadLibrary after NarrowLibrarySearch as start-up calls it. The result file
// gets the loaded module's full path, or "failed: <reason>".
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "system_library.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    std::string result;
    HMODULE module = nullptr;
    if (strcmp(argv[2], "system") == 0) {
        SystemLibrary library(argv[1]);
        module = library.Module();
        result = library.Complete() ? "" : "failed: " + library.Error();
    } else {
        if (strcmp(argv[2], "narrowed") == 0 && !NarrowLibrarySearch())
            return 3;
        module = LoadLibraryA(argv[1]);
        result = module ? "" : "failed: " + std::to_string(GetLastError());
    }
    if (module) {
        char path[MAX_PATH] = "";
        GetModuleFileNameA(module, path, MAX_PATH);
        result = path;
    }
    FILE* file = fopen(argv[3], "wb");
    if (!file)
        return 1;
    fputs(result.c_str(), file);
    fclose(file);
    return 0;
}
