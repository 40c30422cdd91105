// Waits for a child process or a helper thread that keep dispatching this thread's messages.
#include "process_wait.h"

#include <exception>

#include "windows_error.h"

namespace {

// What a helper thread of RunAnswering runs, and the exception it ended with.
struct AnsweringWork {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

DWORD WINAPI RunWork(void* parameter)
{
    AnsweringWork* job = static_cast<AnsweringWork*>(parameter);
    try {
        (*job->work)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return 0;
}

} // namespace

DWORD WaitForProcessAnswering(HANDLE process, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, remaining, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + 1) {
            if (quit)
                PostQuitMessage(static_cast<int>(quitCode));
            return result;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Keep it for whoever runs the message loop once the wait is over.
                quit = true;
                quitCode = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void RunAnswering(const std::function<void()>& work)
{
    AnsweringWork job = {&work, nullptr};
    HANDLE thread = CreateThread(nullptr, 0, RunWork, &job, 0, nullptr);
    if (!thread)
        throw CWindowsError("CreateThread()");
    if (WaitForProcessAnswering(thread, INFINITE) != WAIT_OBJECT_0)
        WaitForSingleObject(thread, INFINITE);   // the job lives on this stack
    CloseHandle(thread);
    if (job.failure)
        std::rethrow_exception(job.failure);
}
