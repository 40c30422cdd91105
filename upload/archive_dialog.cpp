// The "Preparing upload data..." dialog and its worker. The worker only posts to the dialog
// (progress, the file being packed, completion), so the dialog never waits for a worker that waits for it, and Cancel
// only signals: the dialog ends when the worker reports that it has stopped.
#include "archive_dialog.h"

#include <commctrl.h>

#include <new>

#include "dialog_caption.h"
#include "dialog_guard.h"
#include "resource.h"
#include "scoped_handles.h"

namespace {

const UINT WM_ARCHIVE_DONE = WM_USER;          // the worker has finished; the job holds the result
const UINT WM_ARCHIVE_PROGRESS = WM_USER + 1;  // the bar's new position is in the job
const UINT WM_ARCHIVE_SOURCE = WM_USER + 2;    // the source being packed is in the job

// Bytes read and written at a time: under Wine a read costs about as much as copying 10 KiB,
// so blocks of a quarter MiB make reading cheap next to writing.
const DWORD kCopyBlock = 256 * 1024;

// Shared by the dialog and its worker.
struct ArchiveJob {
    const char* archivePath = nullptr;   // the caller's; or
    HANDLE file = nullptr;               // the caller's open file, which the caller removes
    Sha256* digest = nullptr;            // with `file`: gets every byte written
    std::vector<ArchiveSource> sources;
    HWND dialog = nullptr;
    HWND bar = nullptr;
    ScopedHandle cancelEvent;            // manual reset
    volatile LONG cancelRequested = 0;   // set with the event; read without a system call
    ScopedHandle worker;
    ArchiveResult result;
    volatile LONG position = 0;          // blocks written, for the bar
    volatile LONG progressQueued = 0;    // 1 while a progress message waits in the queue
    CRITICAL_SECTION lock;               // guards `source`
    std::string source;                  // the source being packed, for the dialog's line
    bool cancelShown = false;            // the line reads "Cancelling..." (dialog thread only)

    ArchiveJob() { InitializeCriticalSection(&lock); }
    ~ArchiveJob() { DeleteCriticalSection(&lock); }
    ArchiveJob(const ArchiveJob&) = delete;
    ArchiveJob& operator=(const ArchiveJob&) = delete;
};

// The bar is moved at most this often: each move repaints it, which costs more than packing
// a block.
const DWORD kProgressIntervalMs = 50;

// Reports the packing to the dialog by posted messages only.
class DialogSink : public ArchiveSink {
public:
    explicit DialogSink(ArchiveJob& job) : m_job(job) {}

    // Asked after every block: the flag, not a wait on the event, which is a system call.
    bool Cancelled() override { return m_job.cancelRequested != 0; }

    void Started(unsigned long long blocks) override
    {
        PostMessageA(m_job.bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(blocks));
    }

    void Written(unsigned long long archiveBytes, const std::string& source) override
    {
        // A new source is named at once (it changes once per file, not per block).
        if (!source.empty() && source != m_lastSource) {
            m_lastSource = source;
            EnterCriticalSection(&m_job.lock);
            m_job.source = source;
            LeaveCriticalSection(&m_job.lock);
            PostMessageA(m_job.dialog, WM_ARCHIVE_SOURCE, 0, 0);
        }
        InterlockedExchange(&m_job.position, static_cast<LONG>((archiveBytes + 511) / 512));
        const DWORD now = GetTickCount();
        if (now - m_lastPost < kProgressIntervalMs)
            return;
        m_lastPost = now;
        // One message in the queue at a time: the dialog reads the latest position.
        if (InterlockedExchange(&m_job.progressQueued, 1) == 0
            && !PostMessageA(m_job.dialog, WM_ARCHIVE_PROGRESS, 0, 0))
            InterlockedExchange(&m_job.progressQueued, 0);
    }

private:
    ArchiveJob& m_job;
    std::string m_lastSource;
    DWORD m_lastPost = GetTickCount() - kProgressIntervalMs;
};

ArchiveResult FailedWith(DWORD error)
{
    ArchiveResult result;
    result.status = ArchiveStatus::Failed;
    result.error = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
    result.errorText = SystemErrorText(result.error);
    return result;
}

DWORD WINAPI ArchiveWorker(void* parameter)
{
    ArchiveJob* job = static_cast<ArchiveJob*>(parameter);
    try {
        DialogSink sink(*job);
        job->result = job->file ? WriteArchive(job->file, job->sources, sink, kCopyBlock, job->digest)
                                : WriteUploadArchive(job->archivePath, job->sources, sink, kCopyBlock);
    } catch (const std::bad_alloc&) {
        // An archive begun is deleted through its own handle as the packing unwinds.
        job->result = FailedWith(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        job->result = FailedWith(ERROR_GEN_FAILURE);
    }
    const bool made = job->result.status == ArchiveStatus::Created || job->result.status == ArchiveStatus::Incomplete;
    PostMessageA(job->dialog, WM_ARCHIVE_DONE, made, 0);
    return made ? 1 : 0;
}

void Cancel(ArchiveJob* job)
{
    InterlockedExchange(&job->cancelRequested, 1);
    SetEvent(job->cancelEvent.get());
}

ArchiveJob* JobOf(HWND dialog)
{
    return reinterpret_cast<ArchiveJob*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

// Waits for the worker to end, answering messages that other threads send to this one.
void WaitForWorker(ArchiveJob* job)
{
    HANDLE worker = job->worker.get();
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    job->worker.Reset();
}

void OnInitDialog(HWND dialog, ArchiveJob* job)
{
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(job));
    job->dialog = dialog;
    job->bar = GetDlgItem(dialog, IDC_ARCHIVE_BAR);
    SetDialogCaption(dialog, "Preparing upload data...");
    SendMessageA(job->bar, PBM_SETRANGE32, 0, 0);
    SendMessageA(job->bar, PBM_SETPOS, 0, 0);
    SendMessageA(job->bar, PBM_SETSTEP, 1, 0);
    job->cancelEvent.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (job->cancelEvent)
        job->worker.Reset(CreateThread(nullptr, 0, ArchiveWorker, job, 0, nullptr));
    if (!job->worker) {
        job->result = FailedWith(GetLastError());
        EndDialog(dialog, 1);
    }
}

} // namespace

INT_PTR CALLBACK ArchiveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, reinterpret_cast<ArchiveJob*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // The worker stops at its next check and reports; the dialog ends then.
            if (ArchiveJob* job = JobOf(dialog)) {
                Cancel(job);
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
                job->cancelShown = true;
                SetDlgItemTextA(dialog, IDC_ARCHIVE_TEXT, "Cancelling...");
            }
            return TRUE;
        }
        return FALSE;
    case WM_ARCHIVE_PROGRESS:
        if (ArchiveJob* job = JobOf(dialog)) {
            InterlockedExchange(&job->progressQueued, 0);
            SendMessageA(job->bar, PBM_SETPOS, static_cast<WPARAM>(job->position), 0);
        }
        return TRUE;
    case WM_ARCHIVE_SOURCE:
        if (ArchiveJob* job = JobOf(dialog)) {
            if (!job->cancelShown) {
                EnterCriticalSection(&job->lock);
                const std::string line = "Packing " + job->source;
                LeaveCriticalSection(&job->lock);
                SetDlgItemTextA(dialog, IDC_ARCHIVE_TEXT, line.c_str());
            }
        }
        return TRUE;
    case WM_ARCHIVE_DONE:
        if (ArchiveJob* job = JobOf(dialog)) {
            WaitForWorker(job);   // it has posted its last message and is returning
            SendMessageA(job->bar, PBM_SETPOS, static_cast<WPARAM>(job->position), 0);
        }
        EndDialog(dialog, wParam ? 0 : 1);
        return TRUE;
    case WM_DESTROY:
        if (ArchiveJob* job = JobOf(dialog)) {
            if (job->worker) {
                Cancel(job);
                WaitForWorker(job);
            }
            job->cancelEvent.Reset();
            job->dialog = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

namespace {

ArchiveResult RunArchiveDialog(ArchiveJob& job)
{
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_PROGRESS_CLASS };
    InitCommonControlsEx(&controls);
    job.result.status = ArchiveStatus::Failed;
    SetLastError(ERROR_SUCCESS);
    const INT_PTR shown = ShowModalDialog(IDD_ARCHIVE_PROGRESS, nullptr, GuardedDialogProc<ArchiveDialogProc>,
                                          reinterpret_cast<LPARAM>(&job));
    if (shown == -1)
        return FailedWith(GetLastError());
    return job.result;
}

} // namespace

ArchiveResult CreateUploadArchive(const char* archivePath, const std::vector<ArchiveSource>& sources)
{
    ArchiveJob job;
    job.archivePath = archivePath;
    job.sources = sources;
    return RunArchiveDialog(job);
}

ArchiveResult CreateUploadArchive(const char* archivePath, const std::vector<std::string>& sources)
{
    return CreateUploadArchive(archivePath, ExactSources(sources));
}

ArchiveResult PackIntoFile(HANDLE file, const std::vector<ArchiveSource>& sources, Sha256* digest)
{
    ArchiveJob job;
    job.file = file;
    job.digest = digest;
    job.sources = sources;
    return RunArchiveDialog(job);
}

ArchiveResult PackIntoFile(HANDLE file, const std::vector<std::string>& sources, Sha256* digest)
{
    return PackIntoFile(file, ExactSources(sources), digest);
}
