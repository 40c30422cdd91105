// A 32-bit program on 64-bit Windows sees its own half of the machine: HKLM\Software is
// redirected to the 32-bit view. These helpers let the gathering read both registry views
// (the native system folder is NativeSystemFolder's).
#pragma once
#include <windows.h>

// True on 64-bit Windows (a 64-bit build, or a 32-bit process under WOW64 as the system facts
// tell).
bool IsWindows64Bit();

// The registry views to read where the whole machine matters, in the order they are read
// (the first one's entries win): on 64-bit Windows the 32-bit view, then the 64-bit view;
// elsewhere the one view there is (no flag, which old systems require). Returns the count.
int MachineRegistryViews(REGSAM views[2]);
