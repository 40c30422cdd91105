// The dialog resizer: a subclass of the dialog's window procedure that keeps a minimum size,
// draws the size grip and lays the direct children out again after every size change.
#include "dialog_resizer.h"

#include <string.h>

#include "checked_file.h"

namespace {

const char kProperty[] = "ResizerClass";

// Class names of controls made under a version-6 activation context may carry a version
// prefix ("6.0.2600.2982!Button" under Wine): compare the part after the last '!'.
bool IsClass(HWND window, const char* name)
{
    char className[128] = "";
    GetClassNameA(window, className, sizeof className);
    const char* base = strrchr(className, '!');
    return lstrcmpiA(base ? base + 1 : className, name) == 0;
}

// The visual-styles library, loaded once from the system folder (never from the program's
// folder or the current one) and never unloaded. Null where it does not exist.
HMODULE ThemeLibrary()
{
    static HMODULE library = [] {
        const std::string path = SystemFolderFile("uxtheme.dll");
        return path.empty() ? static_cast<HMODULE>(nullptr) : LoadLibraryA(path.c_str());
    }();
    return library;
}

// GetProcAddress's result as the function type it really is (through a neutral function
// pointer type, which the compilers accept without a warning).
template <typename Function>
Function LookUp(HMODULE library, const char* name)
{
    if (!library)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

SIZE WindowSize(HWND window)
{
    RECT frame = {};
    GetWindowRect(window, &frame);
    return SIZE{ frame.right - frame.left, frame.bottom - frame.top };
}

// The grip's square in the bottom-right corner of `area`.
RECT GripRect(const RECT& area)
{
    const int width = GetSystemMetrics(SM_CXHSCROLL);
    const int height = GetSystemMetrics(SM_CYVSCROLL);
    return RECT{ area.right - width, area.bottom - height, area.right, area.bottom };
}

// One edge's new coordinate: factor 0 keeps it, 1 moves it by the change since the last
// layout, another factor places it relative to where it started.
LONG PlaceEdge(LONG current, double factor, int newSize, int currentSize, int initialSize,
               LONG initialCoordinate)
{
    if (factor == 0.0)
        return current;
    if (factor == 1.0)
        return current + (newSize - currentSize);
    return static_cast<LONG>((newSize - initialSize) * factor + initialCoordinate);
}

BOOL CALLBACK LayOutChild(HWND child, LPARAM lParam)
{
    DialogResizer* resizer = reinterpret_cast<DialogResizer*>(lParam);
    if (GetParent(child) != resizer->dialog)
        return TRUE;  // only direct children move; their own children go with them
    RECT edge;
    GetControlRect(resizer, child, &edge);
    const int splitX = resizer->currentWidth * resizer->splitXPercent / 100;
    const int splitY = resizer->currentHeight * resizer->splitYPercent / 100;
    double left = edge.left >= splitX ? 1.0 : 0.0;
    double right = edge.right >= splitX ? 1.0 : 0.0;
    double top = edge.top >= splitY ? 1.0 : 0.0;
    double bottom = edge.bottom >= splitY ? 1.0 : 0.0;

    if (IsClass(child, "Button")) {
        const LONG_PTR type = GetWindowLongPtrA(child, GWL_STYLE) & 0xF;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON
            || type == BS_OWNERDRAW) {
            // A push button keeps its size and follows the side of the split it mostly lies on.
            if (splitX - edge.left < edge.right - splitX)
                left = right;
            else
                right = left;
            if (splitY - edge.top < edge.bottom - splitY)
                top = bottom;
            else
                bottom = top;
        }
    } else if (IsClass(child, "STATIC")) {
        InvalidateRect(child, nullptr, FALSE);
    }

    RECT initial = edge;
    if (const ControlAnchor* anchor = FindControlAnchor(resizer, child, false)) {
        if (anchor->left >= 0.0) left = anchor->left;
        if (anchor->right >= 0.0) right = anchor->right;
        if (anchor->top >= 0.0) top = anchor->top;
        if (anchor->bottom >= 0.0) bottom = anchor->bottom;
        initial = anchor->initial;
    }

    const RECT placed = {
        PlaceEdge(edge.left, left, resizer->newWidth, resizer->currentWidth, resizer->initialWidth, initial.left),
        PlaceEdge(edge.top, top, resizer->newHeight, resizer->currentHeight, resizer->initialHeight, initial.top),
        PlaceEdge(edge.right, right, resizer->newWidth, resizer->currentWidth, resizer->initialWidth, initial.right),
        PlaceEdge(edge.bottom, bottom, resizer->newHeight, resizer->currentHeight, resizer->initialHeight, initial.bottom),
    };
    const int width = placed.right - placed.left;
    const int height = placed.bottom - placed.top;
    if (resizer->deferral) {
        resizer->deferral = DeferWindowPos(resizer->deferral, child, nullptr, placed.left, placed.top,
                                           width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // The batch could not grow (no memory): move this one at once rather than not at all.
        SetWindowPos(child, nullptr, placed.left, placed.top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

void OnSize(DialogResizer* resizer, WPARAM type)
{
    if (!resizer->enabled || (type != SIZE_RESTORED && type != SIZE_MAXIMIZED))
        return;
    const SIZE size = WindowSize(resizer->dialog);
    resizer->newWidth = size.cx;
    resizer->newHeight = size.cy;
    if (size.cx == resizer->currentWidth && size.cy == resizer->currentHeight)
        return;
    resizer->deferral = BeginDeferWindowPos(20);
    EnumChildWindows(resizer->dialog, LayOutChild, reinterpret_cast<LPARAM>(resizer));
    if (resizer->deferral)
        EndDeferWindowPos(resizer->deferral);
    resizer->deferral = nullptr;

    if (!resizer->isChildWindow) {
        RECT client;
        GetClientRect(resizer->dialog, &client);
        const RECT grip = GripRect(client);
        RECT oldGrip = grip;
        OffsetRect(&oldGrip, resizer->currentWidth - size.cx, resizer->currentHeight - size.cy);
        RECT both;
        UnionRect(&both, &grip, &oldGrip);
        InvalidateRect(resizer->dialog, &both, TRUE);
    }
    resizer->currentWidth = size.cx;
    resizer->currentHeight = size.cy;
}

void PaintGrip(DialogResizer* resizer)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(resizer->dialog, &paint);
    RECT client;
    GetClientRect(resizer->dialog, &client);
    const RECT grip = GripRect(client);
    if (resizer->theme && resizer->drawThemeBackground)
        resizer->drawThemeBackground(resizer->theme, dc, 3 /* SP_GRIPPER */, 0, &grip, nullptr);
    else
        DrawFrameControl(dc, const_cast<RECT*>(&grip), DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    EndPaint(resizer->dialog, &paint);
}

// Frees the resizer and gives the dialog its own procedure back; returns that procedure.
WNDPROC Detach(DialogResizer* resizer)
{
    const WNDPROC previous = resizer->previousProc;
    SetWindowLongPtrA(resizer->dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(resizer->dialog, kProperty);
    resizer->dialog = nullptr;
    resizer->anchors.clear();
    if (resizer->theme && resizer->closeThemeData)
        resizer->closeThemeData(resizer->theme);
    delete resizer;
    return previous;
}

LRESULT CALLBACK ResizerWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogResizer* resizer = GetDialogResizer(dialog);
    if (!resizer)
        return DefWindowProcA(dialog, message, wParam, lParam);
    switch (message) {
    case WM_GETMINMAXINFO: {
        MINMAXINFO* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = resizer->initialWidth;
        limits->ptMinTrackSize.y = resizer->initialHeight;
        return 0;
    }
    case WM_SIZE:
        OnSize(resizer, wParam);
        break;
    case WM_PAINT:
        if (!resizer->isChildWindow && !IsZoomed(dialog))
            PaintGrip(resizer);
        break;
    case WM_NCHITTEST: {
        const LRESULT hit = CallWindowProcA(resizer->previousProc, dialog, message, wParam, lParam);
        if (resizer->isChildWindow || hit != HTCLIENT || IsZoomed(dialog))
            return hit;
        RECT frame;
        GetWindowRect(dialog, &frame);
        const RECT grip = GripRect(frame);
        const POINT point = { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
        return PtInRect(&grip, point) ? HTBOTTOMRIGHT : hit;
    }
    case WM_DESTROY:
        return CallWindowProcA(Detach(resizer), dialog, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcA(resizer->previousProc, dialog, message, wParam, lParam);
}

} // namespace

DialogResizer* GetDialogResizer(HWND dialog)
{
    return static_cast<DialogResizer*>(GetPropA(dialog, kProperty));
}

bool AttachResizer(DialogResizer* resizer, HWND dialog)
{
    if (!resizer || !IsWindow(dialog) || GetDialogResizer(dialog) || resizer->dialog)
        return false;
    if (!SetPropA(dialog, kProperty, resizer))
        return false;
    resizer->dialog = dialog;
    resizer->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ResizerWindowProc)));

    const HMODULE library = ThemeLibrary();
    resizer->openThemeData = LookUp<OpenThemeDataFunction>(library, "OpenThemeData");
    resizer->closeThemeData = LookUp<CloseThemeDataFunction>(library, "CloseThemeData");
    resizer->drawThemeBackground = LookUp<DrawThemeBackgroundFunction>(library, "DrawThemeBackground");
    // The class list is a wide string: ANSI bytes find no theme.
    if (resizer->openThemeData)
        resizer->theme = resizer->openThemeData(dialog, L"status");

    const SIZE size = WindowSize(dialog);
    resizer->initialWidth = resizer->currentWidth = size.cx;
    resizer->initialHeight = resizer->currentHeight = size.cy;
    resizer->isChildWindow = (GetWindowLongPtrA(dialog, GWL_STYLE) & WS_CHILD) != 0;
    return true;
}

ControlAnchor* FindControlAnchor(DialogResizer* resizer, HWND control, bool create)
{
    if (!resizer || !control)
        return nullptr;
    for (ControlAnchor& anchor : resizer->anchors) {
        if (anchor.control == control)
            return &anchor;
    }
    if (!create || !IsWindow(control))
        return nullptr;
    ControlAnchor anchor;
    anchor.control = control;
    GetControlRect(resizer, control, &anchor.initial);
    resizer->anchors.push_back(anchor);
    return &resizer->anchors.back();
}

void GetControlRect(DialogResizer* resizer, HWND control, RECT* rectangle)
{
    if (!rectangle)
        return;
    SetRectEmpty(rectangle);
    if (!resizer || !GetWindowRect(control, rectangle))
        return;
    MapWindowPoints(nullptr, resizer->dialog, reinterpret_cast<POINT*>(rectangle), 2);
}

void SetVerticalAnchor(DialogResizer* resizer, HWND control, int mode)
{
    ControlAnchor* anchor = FindControlAnchor(resizer, control, true);
    if (!anchor)
        return;
    switch (mode) {
    case 1: anchor->top = 0.0; anchor->bottom = 0.0; break;
    case 2: anchor->top = 1.0; anchor->bottom = 1.0; break;
    case 3: anchor->top = 0.0; anchor->bottom = 1.0; break;
    default: break;
    }
}

bool SetControlAnchor(DialogResizer* resizer, HWND control, double left, double right, double top,
                      double bottom)
{
    ControlAnchor* anchor = FindControlAnchor(resizer, control, true);
    if (!anchor)
        return false;
    anchor->left = left;
    anchor->right = right;
    anchor->top = top;
    anchor->bottom = bottom;
    return true;
}
