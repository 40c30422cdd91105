// The upload dialog: starts the worker, shows what it posts, and ends only on Close. Cancel
// signals the worker and closes its request; a worker that a stalled server still holds after
// a short grace is let go (it ends at its timeout and frees its job), so the dialog is never
// held by the network. An upload that did not complete offers Save Archive As beside Close.
#include "upload_dialog.h"

#include <commctrl.h>
#include <stdio.h>

#include <string>

#include "archive_saving.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "resource.h"
#include "upload_worker.h"

namespace {

const UINT_PTR kLetGoTimer = 1;
const UINT kLetGoAfterMs = 500;

UploadContext* ContextOf(HWND dialog)
{
    return reinterpret_cast<UploadContext*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

// Shows "Save Archive As..." left of Close, the two centred together as the one button was.
void OfferSaveArchive(UploadContext* context)
{
    HWND save = GetDlgItem(context->dialog, IDC_UPLOAD_SAVE);
    if (!save || !context->archiveFile || context->archiveFile == INVALID_HANDLE_VALUE || IsWindowVisible(save))
        return;
    RECT saveRect = {}, closeRect = {}, client = {};
    GetWindowRect(save, &saveRect);
    GetWindowRect(context->cancelButton, &closeRect);
    MapWindowPoints(nullptr, context->dialog, reinterpret_cast<POINT*>(&saveRect), 2);
    MapWindowPoints(nullptr, context->dialog, reinterpret_cast<POINT*>(&closeRect), 2);
    GetClientRect(context->dialog, &client);
    RECT gapRect = { 0, 0, 6, 0 };
    MapDialogRect(context->dialog, &gapRect);
    const int saveWidth = saveRect.right - saveRect.left;
    const int closeWidth = closeRect.right - closeRect.left;
    const int left = (client.right - (saveWidth + gapRect.right + closeWidth)) / 2;
    SetWindowPos(save, nullptr, left, closeRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(context->cancelButton, nullptr, left + saveWidth + gapRect.right, closeRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(save, SW_SHOWNA);
}

// The outcome in the two lines and Close; an upload that did not complete offers to save the
// archive for another route.
void ShowFinished(UploadContext* context, const std::string& status, const std::string& detail)
{
    SetWindowTextA(context->statusLine, status.c_str());
    SetWindowTextA(context->detailLine, detail.c_str());
    SetWindowTextA(context->cancelButton, "Close");
    if (context->lastOutcome != UploadOutcome::Uploaded)
        OfferSaveArchive(context);
}

// Takes the upload's end into the context and shows it.
void ShowEnd(UploadContext* context, const UploadEnd& end)
{
    context->lastOutcome = end.outcome;
    context->httpStatus = end.httpStatus;
    context->replyContentLength = end.replyContentLength;
    lstrcpynA(context->replyContentType, end.replyContentType.c_str(), sizeof context->replyContentType);
    ShowFinished(context, end.statusLine, end.detailLine);
}

// Stops listening to the worker. One that finished meanwhile gives its own outcome; one still
// running is cancelled and goes on until its call returns, then frees the job (it holds the
// archive through a handle of its own, never by name). Shows how the upload ended when `show`
// is set.
void LetGo(HWND dialog, UploadContext* context, bool show)
{
    KillTimer(dialog, kLetGoTimer);
    UploadJob* job = context->job;
    if (!job)
        return;
    context->job = nullptr;
    const UploadEnd end = LetGoOfUpload(job);
    CloseHandle(context->workerThread);
    context->workerThread = nullptr;
    if (show)
        ShowEnd(context, end);
    else
        context->lastOutcome = end.outcome;
}

void OnInitDialog(HWND dialog, UploadContext* context)
{
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
    context->dialog = dialog;
    context->progressBar = GetDlgItem(dialog, IDC_UPLOAD_BAR);
    context->detailLine = GetDlgItem(dialog, IDC_UPLOAD_DETAIL);
    context->statusLine = GetDlgItem(dialog, IDC_UPLOAD_STATUS);
    context->cancelButton = GetDlgItem(dialog, IDCANCEL);
    context->lastOutcome = UploadOutcome::NotRun;
    SetDialogCaption(dialog, "Upload Files");
    SetWindowTextA(context->detailLine, context->archivePath);
    SendMessageA(context->progressBar, PBM_SETRANGE32, 0, 0);
    SendMessageA(context->progressBar, PBM_SETPOS, 0, 0);
    SendMessageA(context->progressBar, PBM_SETSTEP, 1, 0);

    UploadJob* job = CreateUploadJob(*context, dialog);
    HANDLE worker = nullptr;
    if (job) {
        worker = CreateThread(nullptr, 0, UploadWorker, job, 0, nullptr);
    }
    if (!worker) {
        const DWORD error = GetLastError();
        if (job) {
            ReleaseUploadJob(job);   // the worker's reference
            ReleaseUploadJob(job);
        }
        char detail[64];
        snprintf(detail, sizeof detail, "The upload could not be started (error %lu).",
                 static_cast<unsigned long>(error));
        context->lastOutcome = UploadOutcome::Failed;
        ShowFinished(context, "Upload failed.", detail);
        return;
    }
    context->job = job;
    context->workerThread = worker;
}

void OnCancel(HWND dialog, UploadContext* context)
{
    if (!context->job) {
        EndDialog(dialog, 0);   // finished: the button reads "Close"
        return;
    }
    if (!IsUploadCancelled(context->job)) {
        CancelUpload(context->job);
        SetTimer(dialog, kLetGoTimer, kLetGoAfterMs, nullptr);
    }
}

void OnProgress(UploadContext* context)
{
    if (!context->job)
        return;
    const UploadProgress progress = TakeUploadProgress(context->job);
    SendMessageA(context->progressBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(progress.range));
    SendMessageA(context->progressBar, PBM_SETPOS, progress.position, 0);
}

void OnTexts(UploadContext* context)
{
    if (!context->job)
        return;
    std::string status, detail;
    GetUploadTexts(context->job, status, detail);
    SetWindowTextA(context->statusLine, status.c_str());
    SetWindowTextA(context->detailLine, detail.c_str());
}

void OnDone(HWND dialog, UploadContext* context)
{
    UploadJob* job = context->job;
    if (!job)
        return;
    KillTimer(dialog, kLetGoTimer);
    // It has posted its last message and is returning.
    WaitForSingleObject(context->workerThread, INFINITE);
    CloseHandle(context->workerThread);
    context->workerThread = nullptr;
    OnProgress(context);
    context->job = nullptr;
    ShowEnd(context, LetGoOfUpload(job));
}

} // namespace

INT_PTR CALLBACK UploadDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, reinterpret_cast<UploadContext*>(lParam));
        return TRUE;
    }
    UploadContext* context = ContextOf(dialog);
    if (!context)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel(dialog, context);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_UPLOAD_SAVE) {
            // The archive packed for the upload, copied as it is; it stays for the next login.
            if (!context->job && IsWindowVisible(GetDlgItem(dialog, IDC_UPLOAD_SAVE)))
                SaveArchiveCopy(dialog, context->archiveFile, context->archiveSize);
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        if (wParam == kLetGoTimer && context->job)
            LetGo(dialog, context, true);
        return TRUE;
    case WM_UPLOAD_PROGRESS:
        OnProgress(context);
        return TRUE;
    case WM_UPLOAD_TEXTS:
        OnTexts(context);
        return TRUE;
    case WM_UPLOAD_DONE:
        OnDone(dialog, context);
        return TRUE;
    case WM_DESTROY:
        LetGo(dialog, context, false);
        context->dialog = nullptr;
        return FALSE;
    }
    return FALSE;
}

INT_PTR ShowUploadDialog(UploadContext* context)
{
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_PROGRESS_CLASS };
    InitCommonControlsEx(&controls);
    return ShowModalDialog(IDD_UPLOAD_PROGRESS, nullptr, GuardedDialogProc<UploadDialogProc>,
                           reinterpret_cast<LPARAM>(context));
}
