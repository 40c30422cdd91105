// Entry point of Supportal.
#include <windows.h>

#include "supportal.h"
#include "system_library.h"
#include "top_level.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Before anything can load a library by its bare name.
    NarrowLibrarySearch();
    return RunGuarded(RunSupportal, instance);
}
