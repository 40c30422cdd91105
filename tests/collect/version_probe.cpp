// A program that only carries a version resource (1.2.3.4), for the driver-file report's tests.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
