// Scanner detection. The device queries come with the scanner model table; for now the
// answer is that no scanner is attached, which lets the USB power tool go ahead.
#include "device_detection.h"

bool IsTellerScanAttached(HWND)
{
    return false;
}
