// Bitmap effects for double-buffered painting: a copy from an off-screen picture to a window
// that leaves the window's child windows alone, and a fade (or any per-pixel change) of a
// bitmap. Failures of the system calls are written as one line to the debugger output.
#pragma once
#include <windows.h>

#include "printf_like.h"

// Called for every pixel of a bitmap, in memory order, with the caller's value and the pixel's
// four bytes (blue, green, red, unused); it may change them.
typedef void (*BitmapPixelFunction)(LPARAM value, BYTE* pixel);

// Copies the client-sized picture at (0, 0) of `source` to (0, 0) of `destination`, a device
// context of `window`, except where the window's visible direct children lie (their whole
// window rectangles, or their window regions). The destination's clipping is restored after.
// Returns the result of the last region deletion.
BOOL MagicChildBlit(HWND window, HDC destination, HDC source);

// Rewrites every pixel of `bitmap` with `function` (value passed along), or, without a
// function, fades it: each colour byte b becomes (b >> 2) + 180. `dc` gives the colour format;
// the bitmap may be selected into it. A handle that is not a bitmap is reported and left alone.
void FadeBitmap(HDC dc, HBITMAP bitmap, BitmapPixelFunction function, LPARAM value);

// Writes "ERROR: vBitmap::<source>::<line>, (win32: <last error>), <message>" and a line feed
// with OutputDebugString. The last error is read before anything else.
void ReportBitmapError(const char* source, int line, const char* format, ...) PRINTF_LIKE(3, 4);
