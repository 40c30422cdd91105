// A progress dialog shown by its own thread while long work runs on the calling thread.
// The worker only posts to the dialog, so the work never waits for it and the dialog keeps
// painting while the worker is busy. Call start, steps and end on one thread.
#pragma once
#include <windows.h>

struct ProgressTask;

// Private messages of the progress dialog.
const UINT WM_PROGRESS_END = WM_USER + 10;        // EndDialog(0)
const UINT WM_PROGRESS_STEP = WM_USER + 11;       // PBM_STEPIT
const UINT WM_PROGRESS_SET_RANGE = WM_USER + 12;  // lParam = steps << 16: range 0..steps

// Starts the dialog `templateId` of `instance` on a new thread and returns once it is up.
// `textId` and `progressId` are its static text and progress bar (0: none). With an owner
// window of this thread, this thread keeps dispatching its messages while it waits; a quit
// message ends that wait early (and stays queued for the caller). Returns
// nullptr when the thread cannot be created or the dialog never comes up; every other call
// accepts nullptr and then does nothing.
ProgressTask* StartProgressTask(HINSTANCE instance, HWND owner, int templateId, int textId,
                                int progressId);

// Advances the bar one step; the bar starts again from the beginning past its end. True when
// a dialog was there to receive it (a step before the dialog is up or after it is gone is lost).
bool StepProgressTask(ProgressTask* task);

// Sets the bar's range to 0..steps (the low 16 bits of steps). By default the range is the
// bar's width in pixels, so that each step advances one pixel.
bool SetProgressTaskRange(ProgressTask* task, unsigned steps);

// Closes the dialog, waits for its thread and frees the task. Returns the dialog's result (0),
// or -1 when the dialog was already gone (the task is still freed) or `task` is not a live
// task. A dialog that is not up yet (start returned early on a quit message) is waited for
// and then closed.
int EndProgressTask(ProgressTask* task);

// Posts `message` to the task's dialog; false when there is no dialog to receive it.
bool PostProgressTaskMessage(ProgressTask* task, UINT message, WPARAM wParam, LPARAM lParam);
