// The upload itself: one HTTP POST of the archive as a multipart/form-data body through
// WinINet, on a worker thread. The worker works on an UploadJob, its own copy of what it needs,
// which it shares with the upload dialog through reference counting: the dialog can let go of
// a worker that a stalled server holds in a call (WinINet under Wine does not end a blocked
// call when its handle is closed), and the worker frees the job when it ends.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <string>

#include "upload_context.h"

// Messages the worker posts to the dialog (never sends: the dialog never waits for it).
const UINT WM_UPLOAD_DONE = WM_USER;          // wParam: the exit code; LetGoOfUpload gives the end
const UINT WM_UPLOAD_PROGRESS = WM_USER + 1;  // TakeUploadProgress gives the bar's range and position
const UINT WM_UPLOAD_TEXTS = WM_USER + 2;     // GetUploadTexts gives the two lines

// The job: what the worker sends, copied from the context, and what it shares with the
// dialog, behind a lock that only upload_worker.cpp takes. Opaque to the dialog.
struct UploadJob;

// A job for `context`'s server and archive, with a new cancel event; null when no event or no
// handle to the archive can be made. The job reads the archive through a handle of its own:
// a duplicate of `context.archiveFile`, or where that is null the file opened by its path
// here, on the caller's thread, with read and delete sharing; so a worker that is let go never
// opens a file by the archive's name later, and the next round can move the old archive aside
// and pack a new one under that name while the worker still holds the old one. The worker
// posts its messages to `dialog`. Both references (the dialog's and the worker's) are held.
UploadJob* CreateUploadJob(const UploadContext& context, HWND dialog);

// Drops one reference; the last one frees the job. For a job whose worker never started.
void ReleaseUploadJob(UploadJob* job);

// Signals the cancel event and closes the open request, which ends a call blocked in it
// where the system allows. Returns at once.
void CancelUpload(UploadJob* job);

// The bar's range and position; after this a new progress message may be posted.
struct UploadProgress {
    DWORD range = 0;
    DWORD position = 0;
};
UploadProgress TakeUploadProgress(UploadJob* job);

// The dialog's two lines as the worker last set them.
void GetUploadTexts(UploadJob* job, std::string& statusLine, std::string& detailLine);

// How the upload ended, for the dialog and the caller.
struct UploadEnd {
    UploadOutcome outcome = UploadOutcome::NotRun;
    std::string statusLine;
    std::string detailLine;
    DWORD exitCode = 0;                   // 0, a negated HTTP status, or a system error code
    long httpStatus = 0;
    std::string replyContentType;
    long replyContentLength = -1;
};

// Ends the dialog's part in the job and drops its reference. A worker that finished gives its
// own outcome, whatever Cancel asked; one still running is cancelled, no longer posts to the
// dialog, goes on until its call returns and frees the job: its end is told as cancelled, with
// words that say whether the server may have the whole archive. One decision under the job's
// lock, so a completion cannot fall between the check and the letting go.
UploadEnd LetGoOfUpload(UploadJob* job);

// True once the cancel event is signalled (a zero-timeout wait).
bool IsUploadCancelled(UploadJob* job);

// The worker thread: `parameter` is the job. Its exit code is the job's.
DWORD WINAPI UploadWorker(void* parameter);

// Plain words for a certificate the server's identity could not be checked with, naming the
// host and the check that failed, or empty when `error` is no certificate error. `flags` are
// the request's security flags after the failure (with the combined error mask set they say
// which checks failed).
std::string DescribeCertificateError(DWORD error, DWORD flags, const std::string& host);
