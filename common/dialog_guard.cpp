// The per-thread slot that holds an exception between a dialog procedure and its caller.
#include "dialog_guard.h"

#include <exception>

#include "environment.h"

namespace {
thread_local std::exception_ptr t_pendingException;
// What DialogBoxParam returns for a dialog ended by an exception; the caller never sees it.
const INT_PTR kEndedByException = -2;
} // namespace

void CaptureDialogException(HWND dialog)
{
    if (!t_pendingException)
        t_pendingException = std::current_exception();
    EndDialog(dialog, kEndedByException);
}

void RethrowDialogException()
{
    if (t_pendingException) {
        std::exception_ptr pending = t_pendingException;
        t_pendingException = nullptr;
        std::rethrow_exception(pending);
    }
}

INT_PTR ShowModalDialog(int templateId, HWND owner, DLGPROC proc, LPARAM param)
{
    INT_PTR result = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(templateId), owner, proc, param);
    RethrowDialogException();
    return result;
}
