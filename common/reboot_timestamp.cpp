// The reboot timestamp: now minus the tick count, in local time. The tick count wraps after
// 49.7 days of uptime; the client only compares the text for changes, so that is not corrected.
#include "reboot_timestamp.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "product.h"

FILETIME LastBootTime()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER boot;
    boot.LowPart = now.dwLowDateTime;
    boot.HighPart = now.dwHighDateTime;
    boot.QuadPart -= static_cast<ULONGLONG>(GetTickCount()) * 10000;  // ms to 100 ns
    FILETIME bootUtc;
    bootUtc.dwLowDateTime = boot.LowPart;
    bootUtc.dwHighDateTime = boot.HighPart;
    return bootUtc;
}

bool RecordRebootTimestamp()
{
    const FILETIME bootUtc = LastBootTime();
    FILETIME bootLocal;
    SYSTEMTIME local;
    if (!FileTimeToLocalFileTime(&bootUtc, &bootLocal) || !FileTimeToSystemTime(&bootLocal, &local))
        return false;

    char text[256];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
             local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);

    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    // The client reads exactly the characters, so no NUL is stored. RegSetValueEx counts a NUL
    // in by itself when the byte after the data is one, so the text must not be followed by one.
    const DWORD length = static_cast<DWORD>(strlen(text));
    text[length] = ' ';
    const LONG result = RegSetValueExA(key, "RebootTimestamp", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text), length);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
