// The few facts about the running system that the well-known paths depend on: processor
// architecture, Windows version and the shell folders. The program asks the real system;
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
};

// The facts in force: the real system unless a test installed others.
const SystemFacts& CurrentSystemFacts();

// Installs `facts` (kept by pointer; nullptr restores the real system).
void SetSystemFacts(const SystemFacts* facts);
