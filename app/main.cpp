// Entry point of Supportal.
#include <windows.h>

#include "supportal.h"
#include "top_level.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return RunGuarded(RunSupportal, instance);
}
