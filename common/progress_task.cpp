// Progress dialog thread: a ready handshake at start, posted messages while the work runs,
// and the end decided inside the dialog when the posted end message arrives.
#include "progress_task.h"

#include <commctrl.h>

namespace {

const DWORD kTaskTag = 0x6F2B8A12;

} // namespace

struct ProgressTask {
    DWORD tag;
    HINSTANCE instance;
    int templateId;
    HWND owner;
    int textId;
    int progressId;
    HWND dialog;               // set while the dialog exists; only under `lock`
    HANDLE thread;
    DWORD threadId;
    CRITICAL_SECTION lock;
    HANDLE ready;              // manual reset; set once the dialog is initialised
};

namespace {

HWND DialogOf(ProgressTask* task)
{
    EnterCriticalSection(&task->lock);
    HWND dialog = task->dialog;
    LeaveCriticalSection(&task->lock);
    return dialog;
}

void SetDialogOf(ProgressTask* task, HWND dialog)
{
    EnterCriticalSection(&task->lock);
    task->dialog = dialog;
    LeaveCriticalSection(&task->lock);
}

INT_PTR CALLBACK ProgressTaskDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        ProgressTask* task = reinterpret_cast<ProgressTask*>(lParam);
        SetDialogOf(task, dialog);
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        if (task->progressId) {
            HWND bar = GetDlgItem(dialog, task->progressId);
            RECT client;
            GetClientRect(bar, &client);
            SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, client.right - client.left));
            SendMessageA(bar, PBM_SETPOS, 0, 0);
            SendMessageA(bar, PBM_SETSTEP, 1, 0);
        }
        SetEvent(task->ready);
        return TRUE;
    }
    case WM_DESTROY: {
        ProgressTask* task = reinterpret_cast<ProgressTask*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        if (task)
            SetDialogOf(task, nullptr);
        return FALSE;
    }
    case WM_PROGRESS_END:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_PROGRESS_STEP: {
        ProgressTask* task = reinterpret_cast<ProgressTask*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        if (task && task->progressId)
            SendDlgItemMessageA(dialog, task->progressId, PBM_STEPIT, 0, 0);
        return TRUE;
    }
    case WM_PROGRESS_SET_RANGE: {
        ProgressTask* task = reinterpret_cast<ProgressTask*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        if (task && task->progressId)
            SendDlgItemMessageA(dialog, task->progressId, PBM_SETRANGE, 0, lParam);
        return TRUE;
    }
    }
    return FALSE;
}

DWORD WINAPI ProgressTaskThread(void* parameter)
{
    ProgressTask* task = static_cast<ProgressTask*>(parameter);
    INT_PTR result = DialogBoxParamA(task->instance, MAKEINTRESOURCEA(task->templateId), task->owner,
                                     ProgressTaskDialogProc, reinterpret_cast<LPARAM>(task));
    return static_cast<DWORD>(result);
}

// Waits for the ready event or the end of the dialog thread while dispatching this thread's
// messages: creating and destroying a dialog owned by one of this thread's windows sends
// messages to that window (it is disabled and enabled again), which must be answered.
// 0: ready (the event is reset again); 1: the thread has ended; -1: a quit message arrived
// (it is posted again for the caller's own loop) or the wait failed.
int PumpUntilReady(ProgressTask* task)
{
    HANDLE handles[2] = { task->ready, task->thread };
    for (;;) {
        // All input, sent messages among it: MsgWaitForMultipleObjects does not deliver those.
        DWORD wait = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) {
            ResetEvent(task->ready);
            return 0;
        }
        if (wait == WAIT_OBJECT_0 + 1)
            return 1;
        if (wait != WAIT_OBJECT_0 + 2)
            return -1;
        // Drain the queue without blocking: the wait can report input that a previous round
        // already dispatched.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return -1;
            }
            HWND dialog = DialogOf(task);
            if (!dialog || !IsDialogMessageA(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
    }
}

// Waits for one of `handles` while answering only the messages other threads send to this
// one (as an owned dialog's creation and destruction need), leaving posted ones queued.
// Returns the WaitForMultipleObjects result.
DWORD WaitAnsweringSentMessages(DWORD count, const HANDLE* handles)
{
    for (;;) {
        DWORD wait = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_SENDMESSAGE);
        if (wait != WAIT_OBJECT_0 + count)
            return wait;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// Without an owner nothing needs dispatching: wait for the dialog or for its thread to end
// (a dialog that cannot be created ends the thread at once). 0: ready; 1: thread ended.
int WaitUntilReady(ProgressTask* task)
{
    HANDLE handles[2] = { task->ready, task->thread };
    DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0) {
        ResetEvent(task->ready);
        return 0;
    }
    return 1;
}

void FreeTask(ProgressTask* task)
{
    task->tag = 0;
    CloseHandle(task->ready);
    CloseHandle(task->thread);
    DeleteCriticalSection(&task->lock);
    delete task;
}

void WaitForDialogThread(ProgressTask* task)
{
    if (!task->owner) {
        WaitForSingleObject(task->thread, INFINITE);
        return;
    }
    int pumped;
    do {
        pumped = PumpUntilReady(task);  // 0 only for a ready event left over from a late dialog
    } while (pumped == 0);
    // The task is freed next, so even when pumping stopped early, wait for the thread.
    if (pumped == -1)
        WaitAnsweringSentMessages(1, &task->thread);
}

bool IsLiveTask(ProgressTask* task)
{
    return task && task->tag == kTaskTag;
}

} // namespace

ProgressTask* StartProgressTask(HINSTANCE instance, HWND owner, int templateId, int textId,
                                int progressId)
{
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_PROGRESS_CLASS };
    InitCommonControlsEx(&controls);

    ProgressTask* task = new ProgressTask();
    task->tag = kTaskTag;
    task->instance = instance;
    task->templateId = templateId;
    task->owner = owner;
    task->textId = textId;
    task->progressId = progressId;
    task->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    InitializeCriticalSection(&task->lock);
    if (!task->ready) {
        DeleteCriticalSection(&task->lock);
        delete task;
        return nullptr;
    }

    task->thread = CreateThread(nullptr, 0, ProgressTaskThread, task, 0, &task->threadId);
    if (!task->thread) {
        CloseHandle(task->ready);
        DeleteCriticalSection(&task->lock);
        delete task;
        return nullptr;
    }

    int started = owner ? PumpUntilReady(task) : WaitUntilReady(task);
    if (started == 1) {
        // The dialog never came up and its thread is gone.
        FreeTask(task);
        return nullptr;
    }
    return task;
}

bool PostProgressTaskMessage(ProgressTask* task, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLiveTask(task))
        return false;
    EnterCriticalSection(&task->lock);
    const bool posted = task->dialog && PostMessageA(task->dialog, message, wParam, lParam);
    LeaveCriticalSection(&task->lock);
    return posted;
}

bool StepProgressTask(ProgressTask* task)
{
    return PostProgressTaskMessage(task, WM_PROGRESS_STEP, 0, 0);
}

bool SetProgressTaskRange(ProgressTask* task, unsigned steps)
{
    return PostProgressTaskMessage(task, WM_PROGRESS_SET_RANGE, 0,
                                   static_cast<LPARAM>(static_cast<DWORD>(steps & 0xFFFF) << 16));
}

int EndProgressTask(ProgressTask* task)
{
    if (!IsLiveTask(task))
        return -1;
    if (!PostProgressTaskMessage(task, WM_PROGRESS_END, 0, 0)) {
        // Either the dialog is gone (its thread is ending) or it is not up yet, because Start
        // returned early on a quit message. Wait for whichever comes first.
        HANDLE handles[2] = { task->ready, task->thread };
        if (WaitAnsweringSentMessages(2, handles) != WAIT_OBJECT_0
            || !PostProgressTaskMessage(task, WM_PROGRESS_END, 0, 0)) {
            WaitAnsweringSentMessages(1, &task->thread);
            FreeTask(task);
            return -1;
        }
    }
    WaitForDialogThread(task);
    DWORD exitCode = static_cast<DWORD>(-1);
    GetExitCodeThread(task->thread, &exitCode);
    FreeTask(task);
    return static_cast<int>(exitCode);
}
