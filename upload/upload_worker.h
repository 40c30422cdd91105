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
const UINT WM_UPLOAD_DONE = WM_USER;          // wParam: the exit code; the job holds the texts
const UINT WM_UPLOAD_PROGRESS = WM_USER + 1;  // the bar's range and position are in the job
const UINT WM_UPLOAD_TEXTS = WM_USER + 2;     // the status and detail texts are in the job

struct UploadJob {
    // What the worker sends, copied from the context.
    std::string host;
    INTERNET_PORT port = 0;
    bool secure = false;
    char userName[128] = "";
    char* password = nullptr;             // 128 bytes of credential memory, wiped and freed with the job
    char locationCode[128] = "";
    std::string archivePath;              // for the part's file name only
    HANDLE archive = INVALID_HANDLE_VALUE; // the job's own handle to the archive (see CreateUploadJob)
    DWORD archiveSize = 0;
    UploadTuning tuning = {};

    // Shared state: under `lock`.
    CRITICAL_SECTION lock;
    LONG references = 2;                  // the dialog's and the worker's
    HWND dialog = nullptr;                // null once the dialog stopped listening
    HANDLE cancelEvent = nullptr;         // manual reset
    HINTERNET request = nullptr;          // open request; Cancel closes it
    bool requestClosedByCancel = false;
    bool bodyMayHaveArrived = false;      // the whole body, tail included, was written before any Cancel
    std::string status;                   // the dialog's two lines
    std::string detail;
    unsigned rangeShift = 0;              // the bar counts bytes >> rangeShift
    DWORD barRange = 0;
    DWORD barPosition = 0;
    bool progressQueued = false;
    DWORD lastProgressPost = 0;

    // The outcome, written by the worker before it posts WM_UPLOAD_DONE.
    DWORD exitCode = 0;                   // 0, a negated HTTP status, or a system error code
    UploadOutcome outcome = UploadOutcome::NotRun;
    long httpStatus = 0;
    char replyContentType[128] = "";
    long replyContentLength = -1;
    bool finished = false;

    UploadJob();
    ~UploadJob();
    UploadJob(const UploadJob&) = delete;
    UploadJob& operator=(const UploadJob&) = delete;
};

// A job for `context`'s server and archive, with a new cancel event; null when no event or no
// handle to the archive can be made. The job reads the archive through a handle of its own:
// a duplicate of `context.archiveFile`, or where that is null the file opened by its path
// here, on the caller's thread, with read and delete sharing; so a worker that is let go never
// opens a file by the archive's name later, and the next round can move the old archive aside
// and pack a new one under that name while the worker still holds the old one. Both references
// (the dialog's and the worker's) are held.
UploadJob* CreateUploadJob(const UploadContext& context);

// Drops one reference; the last one frees the job.
void ReleaseUploadJob(UploadJob* job);

// Signals the cancel event and closes the open request, which ends a call blocked in it
// where the system allows. Returns at once.
void CancelUpload(UploadJob* job);

// The dialog's two lines for an upload that ended by Cancel: "Upload aborted." while the server
// cannot have the whole archive yet, otherwise words that say it may have received the files.
void DescribeCancelledUpload(const UploadJob* job, std::string& statusLine, std::string& detailLine);

// True once the cancel event is signalled (a zero-timeout wait).
bool IsUploadCancelled(UploadJob* job);

// The worker thread: `parameter` is the job. Its exit code is the job's.
DWORD WINAPI UploadWorker(void* parameter);

// The worker's reporting of a failed WinINet call: the thread's last error as
// "WININET error code %d, <text>" and "Upload failed in operation: <operation>".
void ReportWininetError(UploadJob* job, const char* operation);

// Plain words for a certificate the server's identity could not be checked with, naming the
// host and the check that failed, or empty when `error` is no certificate error. `flags` are
// the request's security flags after the failure (with the combined error mask set they say
// which checks failed).
std::string DescribeCertificateError(DWORD error, DWORD flags, const std::string& host);

// The dialog's two lines for a server's answer other than 200: the status, and the
// credentials hint for 401 and 403 or where a redirect pointed.
void DescribeRefusal(long status, const std::string& statusText, const std::string& location,
                     std::string& statusLine, std::string& detailLine);
