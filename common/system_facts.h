// The few facts about the running system that the well-known paths and the driver tools depend
// on: processor architecture, Windows version, the shell folders and WOW64. The program asks the real system;
// tests install their own answers to cover systems the test machine is not.
#pragma once
#include <windows.h>

struct SystemFacts {
    // Fills `info` as GetNativeSystemInfo does (GetSystemInfo where that is missing).
    void (*getSystemInfo)(SYSTEM_INFO* info);
    // The major and minor version of Windows.
    void (*getWindowsVersion)(DWORD* major, DWORD* minor);
    // SHGetFolderPath for `csidl` into `path` (MAX_PATH bytes); sets the last error on failure.
    HRESULT (*getShellFolder)(int csidl, DWORD flags, char* path);
    // Whether this is a 32-bit process on 64-bit Windows (WOW64).
    bool (*isWow64)();
    // Under WOW64: the folder through which file calls reach the native system folder (the
    // Windows folder's Sysnative alias) into `path` (MAX_PATH bytes); false on failure.
    bool (*getNativeSystemFolder)(char* path);
    // Under WOW64: the key below HKEY_LOCAL_MACHINE that is HKLM\SOFTWARE of the 64-bit view
    // when opened with KEY_WOW64_64KEY ("SOFTWARE").
    const char* (*nativeSoftwareKey)();
};

// The facts in force: the real system unless a test installed others.
const SystemFacts& CurrentSystemFacts();

// Installs `facts` (kept by pointer; nullptr restores the real system).
void SetSystemFacts(const SystemFacts* facts);
