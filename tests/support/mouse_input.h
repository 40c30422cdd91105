// The real pointer for tests: moves and button presses through SendInput, which Wine handles
// like a user's mouse (including the system's sizing loop and captured drags).
#pragma once
#include <windows.h>

// Moves the pointer to a screen point and waits a little for the events to arrive.
void MovePointer(POINT screen);

// Presses or releases a button (MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP) where the pointer is.
void PressPointerButton(DWORD flags);

// A drag with the left button from `from` over `to` (in steps) to `release`, done by a second
// thread while this one serves its windows; returns once the drag is over and its messages
// have been handled.
void DragWithThePointer(POINT from, POINT to, POINT release);
