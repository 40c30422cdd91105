// A 32-bit program on 64-bit Windows sees its own halves of the machine: HKLM\Software is
// redirected to the 32-bit view, and System32 to SysWOW64. These helpers let the gathering see
// the whole machine: both registry views, and the real System32.
#pragma once
#include <windows.h>

// True on 64-bit Windows (a 64-bit build, or a 32-bit process under WOW64, looked up at run
// time so that systems without IsWow64Process still start).
bool IsWindows64Bit();

// The registry views to read where the whole machine matters, in the order they are read
// (the first one's entries win): on 64-bit Windows the 32-bit view, then the 64-bit view;
// elsewhere the one view there is (no flag, which old systems require). Returns the count.
int MachineRegistryViews(REGSAM views[2]);

// Switches file-system redirection off for this thread while it lives (a no-op where there is
// none), so that System32 names the real system folder. Keep it around file calls only: the
// loader follows the same switch.
class FileSystemRedirectionOff {
public:
    FileSystemRedirectionOff();
    ~FileSystemRedirectionOff();
    FileSystemRedirectionOff(const FileSystemRedirectionOff&) = delete;
    FileSystemRedirectionOff& operator=(const FileSystemRedirectionOff&) = delete;

private:
    void* m_oldValue = nullptr;
    bool m_disabled = false;
};
