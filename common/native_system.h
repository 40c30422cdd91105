// The native half of 64-bit Windows for this 32-bit program: under WOW64 the system folder is
// redirected to SysWOW64 and HKLM\SOFTWARE to its 32-bit view. The driver tools and the
// driver-file report reach the system's real driver files and driver-state keys through these.
#pragma once
#include <windows.h>

#include <stddef.h>

// Whether this is a 32-bit process on 64-bit Windows (as the system facts tell).
bool RunsUnderWow64();

// The native system folder into `path` (MAX_PATH bytes). Under WOW64 it is the Sysnative alias
// of the Windows folder, which file calls resolve to the real System32 without redirection
// being switched off, so that no library load is ever affected; elsewhere the system
// directory. False when it cannot be had or does not fit.
bool NativeSystemFolder(char* path);

// NativeSystemFolder + "\" + `relative` into `path` (MAX_PATH bytes); false when it does not fit.
bool NativeSystemPath(const char* relative, char* path);

// The view flag for keys under HKLM\SOFTWARE that belong to the system's driver state, for
// every open and delete of them: KEY_WOW64_64KEY under WOW64, else 0. (Keys under HKLM\SYSTEM
// are shared by both views and need none.)
REGSAM NativeRegistryView();

// The path below HKEY_LOCAL_MACHINE, to open with NativeRegistryView, of `belowSoftware` (a key
// below HKLM\SOFTWARE such as "Microsoft\Windows\CurrentVersion\Reinstall"): "SOFTWARE\..." on
// the real system. False when it does not fit in `size` bytes.
bool NativeSoftwareKeyPath(const char* belowSoftware, char* keyPath, size_t size);
