// A library that does nothing, planted under the name of a system library beside a program to
// show which of the two a load picks.
#include <windows.h>

extern "C" __declspec(dllexport) int PlantedLibraryMarker()
{
    return 1;
}
