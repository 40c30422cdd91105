// Carries a C++ exception out of a dialog procedure. An exception must not unwind through
// the system frames between DialogBoxParam and the procedure (32-bit MinGW code cannot unwind
// them and would terminate), so the procedure catches it, ends its dialog, and the exception
// is thrown again once DialogBoxParam has returned.
#pragma once
#include <windows.h>

// Keeps the exception being handled for this thread (the first one wins until it is thrown
// again) and ends `dialog`.
void CaptureDialogException(HWND dialog);

// Throws the exception kept by CaptureDialogException on this thread, if there is one.
void RethrowDialogException();

// A dialog procedure that runs `Proc` and captures whatever it throws.
template <INT_PTR (CALLBACK *Proc)(HWND, UINT, WPARAM, LPARAM)>
INT_PTR CALLBACK GuardedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return Proc(dialog, message, wParam, lParam);
    } catch (...) {
        CaptureDialogException(dialog);
        return TRUE;
    }
}

// DialogBoxParam with the program's instance, then RethrowDialogException. `proc` is
// normally a GuardedDialogProc.
INT_PTR ShowModalDialog(int templateId, HWND owner, DLGPROC proc, LPARAM param);
