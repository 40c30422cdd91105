// Waiting for an outside program that this thread started, or for a slow question asked on a
// thread of its own, while this thread's windows go on answering: an installer that sends or
// broadcasts a message to them would otherwise wait for this thread while this thread waits
// for it, and a window that does not answer looks hung.
#pragma once
#include <windows.h>

#include <functional>

// Waits up to `timeoutMs` (INFINITE: no limit) for `process` to end, dispatching this thread's
// messages meanwhile. A quit message met on the way is posted again before returning.
// Returns WAIT_OBJECT_0 when the process ended, WAIT_TIMEOUT, or WAIT_FAILED (last error set).
DWORD WaitForProcessAnswering(HANDLE process, DWORD timeoutMs);

// Runs `work` on a thread of its own and waits for it, dispatching this thread's messages
// meanwhile. An exception `work` throws is thrown again here.
void RunAnswering(const std::function<void()>& work);
