// The copy from an off-screen picture to a window that does not paint over the window's
// children (the grid's drop list stays visible while the grid repaints under it).
#include "vBitmap.h"

namespace {

const char kSource[] = "vBitmap\\MagicChildBlit";

struct ExcludeChildren {
    HWND window;
    HRGN region;
};

// Removes one visible direct child from the region: its window region when it has one, else
// its whole window rectangle (borders and scroll bars are the child's too).
BOOL CALLBACK ExcludeChild(HWND child, LPARAM lParam)
{
    const ExcludeChildren* work = reinterpret_cast<const ExcludeChildren*>(lParam);
    if (GetParent(child) != work->window || !(GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE))
        return TRUE;  // deeper descendants lie inside a direct child anyway; hidden ones protect nothing
    RECT frame;
    if (!GetWindowRect(child, &frame))
        return TRUE;
    MapWindowPoints(nullptr, work->window, reinterpret_cast<POINT*>(&frame), 2);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    if (!shape)
        return TRUE;
    const int kind = GetWindowRgn(child, shape);
    if (kind == ERROR || kind == NULLREGION) {
        SetRectRgn(shape, frame.left, frame.top, frame.right, frame.bottom);
    } else {
        OffsetRgn(shape, frame.left, frame.top);  // window regions are relative to the window
    }
    CombineRgn(work->region, work->region, shape, RGN_DIFF);
    DeleteObject(shape);
    return TRUE;
}

} // namespace

BOOL MagicChildBlit(HWND window, HDC destination, HDC source)
{
    RECT client = {};
    GetClientRect(window, &client);
    HRGN saved = CreateRectRgnIndirect(&client);
    HRGN working = CreateRectRgnIndirect(&client);

    // GetClipRgn answers 1 with a copy of the clipping, 0 when there is none (the region is
    // then left as it was), -1 on failure.
    const int hadClip = saved ? GetClipRgn(destination, saved) : -1;
    if (hadClip == -1)
        ReportBitmapError(kSource, 188, "GetClipRgn(%p) failed.", static_cast<void*>(destination));
    if (working && GetClipRgn(destination, working) == -1)
        ReportBitmapError(kSource, 195, "GetClipRgn(%p) failed.", static_cast<void*>(destination));

    if (working) {
        ExcludeChildren work = { window, working };
        EnumChildWindows(window, ExcludeChild, reinterpret_cast<LPARAM>(&work));
        SelectClipRgn(destination, working);
    }
    BitBlt(destination, 0, 0, client.right - client.left, client.bottom - client.top, source, 0, 0,
           SRCCOPY);
    SelectClipRgn(destination, hadClip == 1 ? saved : nullptr);

    BOOL result = FALSE;
    if (saved)
        result = DeleteObject(saved);
    if (working)
        result = DeleteObject(working);
    return result;
}
