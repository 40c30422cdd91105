// Makes a fixed-layout dialog resizable: it cannot shrink below its first size, shows a size
// grip in the bottom-right corner (themed when visual styles are available) and moves and
// stretches its direct child controls on every size change, by automatic rules or anchors.
//
// Use, in the dialog's WM_INITDIALOG:
//     DialogResizer* resizer = new DialogResizer;          // split 50 / 67, enabled
//     if (!AttachResizer(resizer, dialog)) delete resizer;  // the dialog now owns it
//     resizer->splitXPercent = 99;                           // optional
//     SetControlAnchor(resizer, GetDlgItem(dialog, ID), 0.0, 1.0, 0.0, 1.0);
// The resizer frees itself at the dialog's WM_DESTROY.
#pragma once
#include <windows.h>

#include <deque>

// Edge factors: 0.0 the edge stays, 1.0 it moves by the whole size change (width for left and
// right, height for top and bottom), another f >= 0 puts it at the initial coordinate plus
// f times (new size - initial size); a negative factor leaves that edge to the automatic rule.
struct ControlAnchor {
    double left = -1.0;
    double right = -1.0;
    double top = -1.0;
    double bottom = -1.0;
    RECT initial = {};   // the control's window rectangle in dialog client coordinates at creation
    HWND control = nullptr;
};

typedef HANDLE (WINAPI *OpenThemeDataFunction)(HWND, LPCWSTR);
typedef HRESULT (WINAPI *DrawThemeBackgroundFunction)(HANDLE, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT (WINAPI *CloseThemeDataFunction)(HANDLE);

struct DialogResizer {
    WNDPROC previousProc = nullptr;
    HWND dialog = nullptr;
    int initialWidth = 0;    // window size when attached; also the minimum tracking size
    int initialHeight = 0;
    int currentWidth = 0;    // window size at the last layout
    int currentHeight = 0;
    int newWidth = 0;        // size being laid out
    int newHeight = 0;
    HDWP deferral = nullptr;
    int splitXPercent = 50;  // automatic rule: edges right of this share of the width move
    int splitYPercent = 67;  // edges below this share of the height move
    bool isChildWindow = false;  // WS_CHILD dialogs get no grip and no sizing corner
    bool enabled = true;         // layouts run only while set
    OpenThemeDataFunction openThemeData = nullptr;
    DrawThemeBackgroundFunction drawThemeBackground = nullptr;
    CloseThemeDataFunction closeThemeData = nullptr;
    HANDLE theme = nullptr;  // the "status" theme class, for the grip
    // Explicit rules. A deque, so that an anchor handed out stays where it is while more are
    // added.
    std::deque<ControlAnchor> anchors;
};

// Subclasses `dialog` and registers the resizer on it (window property "ResizerClass"); from
// then on the dialog owns and frees it. Refused (false, nothing changed, the caller still owns
// the resizer) when the dialog already has a resizer or is not a window.
bool AttachResizer(DialogResizer* resizer, HWND dialog);

// The anchor of `control`. When there is none and `create` is true, a new one with all
// factors -1.0 and the control's present rectangle. Null for a null or missing control.
ControlAnchor* FindControlAnchor(DialogResizer* resizer, HWND control, bool create);

// The control's window rectangle in the dialog's client coordinates.
void GetControlRect(DialogResizer* resizer, HWND control, RECT* rectangle);

// Vertical rule of `control`: 1 stays (top 0, bottom 0), 2 moves down with the bottom edge
// (1, 1), 3 stretches (0, 1); other modes only create the anchor. A missing control does nothing.
void SetVerticalAnchor(DialogResizer* resizer, HWND control, int mode);

// All four factors of `control`'s anchor at once (created when needed); pass -1.0 to leave an
// edge to the automatic rule. False for a missing control.
bool SetControlAnchor(DialogResizer* resizer, HWND control, double left, double right, double top,
                      double bottom);

// The resizer attached to `dialog`, or null.
DialogResizer* GetDialogResizer(HWND dialog);
