// SendInput-based pointer moves and drags for tests.
#include "mouse_input.h"

#include <atomic>
#include <thread>

#include "test_files.h"

void MovePointer(POINT screen)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Absolute moves use a scale of 0 to 65535 across the screen; dividing by the width minus one
    // maps the last pixel to 65535, so x 1023 on a 1024-wide screen gives 65535.
    input.mi.dx = screen.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = screen.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
    Sleep(50);
}

void PressPointerButton(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
    Sleep(50);
}

void DragWithThePointer(POINT from, POINT to, POINT release)
{
    std::atomic<bool> done(false);
    std::thread robot([&] {
        MovePointer(from);
        PressPointerButton(MOUSEEVENTF_LEFTDOWN);
        for (int step = 1; step <= 6; ++step)
            MovePointer(POINT{ from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6 });
        MovePointer(release);
        PressPointerButton(MOUSEEVENTF_LEFTUP);
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 15000);
    // join waits for the thread to finish even when WaitUntil has given up first.
    robot.join();
    PumpMessagesFor(200);
}
