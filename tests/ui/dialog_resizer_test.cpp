// The dialog resizer on real dialogs: the layout after size changes (automatic rules and
// anchors, restored exactly when the size returns), the minimum size under a real grip drag,
// the grip (themed, classic without themes, none for a child dialog), and its clean detach.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "dialog_resizer.h"
#include "dialog_template.h"
#include "mouse_input.h"
#include "test_files.h"

namespace {

// The ids run without gaps from kHeader to kRightButton, because Rects() walks that range and
// expects a control at every id; an id added outside it would never be compared.
enum {
    kHeader = 10, kList, kLeftButton, kCheckBox, kEdit, kMiddleButton, kHalfStatic, kRightButton,
};

// The dialog the tests resize, 200 x 120 dialog units: a header and a list on top, a check
// box, an edit field right of the middle, a push button crossing the middle mostly on its right
// side, and two push buttons at the bottom, left and right.
DialogTemplate ResizableTemplate(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE)
{
    DialogTemplate dialog("Resizer test", style, 10, 10, 200, 120);
    // Positions are in dialog units, so the horizontal middle is 100 and the vertical middle is
    // 60. Mid spans 95 to 145, 5 units left of 100 and 45 right. The check box spans 60 to 140 and
    // crosses the middle. The edit starts at 150, and both bottom buttons lie below 60.
    dialog.Add("STATIC", "header", kHeader, SS_LEFT, 5, 5, 190, 10)
        .Add("LISTBOX", "", kList, WS_BORDER | LBS_NOINTEGRALHEIGHT, 5, 20, 190, 25)
        .Add("BUTTON", "check", kCheckBox, BS_AUTOCHECKBOX, 60, 50, 80, 10)
        .Add("EDIT", "", kEdit, WS_BORDER, 150, 50, 40, 12)
        .Add("BUTTON", "Mid", kMiddleButton, BS_PUSHBUTTON, 95, 65, 50, 14)
        .Add("STATIC", "half", kHalfStatic, SS_LEFT, 5, 65, 40, 10)
        .Add("BUTTON", "Left", kLeftButton, BS_PUSHBUTTON, 5, 100, 40, 14)
        .Add("BUTTON", "Right", kRightButton, BS_DEFPUSHBUTTON, 140, 100, 40, 14);
    // The template is returned by value and needs to live only until CreateDialogIndirectParamA
    // has built the dialog from it.
    return dialog;
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // Returns TRUE only for WM_INITDIALOG, so the dialog manager sets the default focus; every
    // other message falls through to default dialog handling.
    return message == WM_INITDIALOG;
}

// A modeless resizable dialog with its resizer attached and the anchors of a typical user.
struct ResizedDialog {
    // The anchors set here are what the layout test expects. The header stretches across and stays
    // at the top, and the list stretches both ways. The edit with -1 vertical factors keeps its
    // height and place when the height grows. The half static moves by half of any width change.
    explicit ResizedDialog(HWND parent = nullptr,
                           DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE)
    {
        const DialogTemplate layout = ResizableTemplate(style);
        dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), layout.get(), parent, PlainDialogProc, 0);
        resizer = new DialogResizer;
        // A failed attach is recorded, but construction goes on, so the test reports it together
        // with whatever follows.
        EXPECT_TRUE(AttachResizer(resizer, dialog));
        SetControlAnchor(resizer, Item(kHeader), 0.0, 1.0, 0.0, 0.0);
        SetControlAnchor(resizer, Item(kList), 0.0, 1.0, 0.0, 1.0);
        SetControlAnchor(resizer, Item(kEdit), 0.0, 1.0, -1.0, -1.0);
        SetControlAnchor(resizer, Item(kHalfStatic), 0.5, 0.5, 0.0, 0.0);
        UpdateWindow(dialog);
    }
    ~ResizedDialog()
    {
        // The handle may already be gone, for instance after a test destroyed the dialog or its
        // parent.
        if (IsWindow(dialog))
            DestroyWindow(dialog);
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    RECT Rect(int id) const
    {
        RECT rect;
        GetWindowRect(Item(id), &rect);
        // Treats the RECT as two POINTs and maps them from screen into dialog client coordinates,
        // so the rects do not change when the dialog itself moves.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    std::map<int, RECT> Rects() const
    {
        std::map<int, RECT> rects;
        for (int id = kHeader; id <= kRightButton; ++id)
            rects[id] = Rect(id);
        return rects;
    }
    // This is the outer window size, frame included, which is the size SetWindowPos takes;
    // Resize(Size()) is therefore a resize with no change.
    SIZE Size() const
    {
        RECT frame;
        GetWindowRect(dialog, &frame);
        return SIZE{ frame.right - frame.left, frame.bottom - frame.top };
    }
    void Resize(int width, int height)
    {
        // SWP_NOMOVE keeps the dialog's place, so only the size and the resizer's response to it
        // change.
        SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Flush();
    }
    // Gives queued messages, such as painting, 30 ms to be handled before the test reads positions
    // or pixels.
    static void Flush() { PumpMessagesFor(30); }

    HWND dialog = nullptr;
    DialogResizer* resizer = nullptr;
};

POINT GripPoint(HWND dialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    // Four pixels inside the client's bottom-right corner, where the grip is drawn. It is
    // converted to screen coordinates because WM_NCHITTEST takes screen coordinates in lParam.
    POINT point = { client.right - 4, client.bottom - 4 };
    ClientToScreen(dialog, &point);
    return point;
}

// RECT has no operator==, so each edge is compared on its own, and a failure names the edge that
// differs.
void ExpectRect(const RECT& expected, const RECT& actual)
{
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

RECT Shifted(const RECT& r, int left, int top, int right, int bottom)
{
    // Adds a delta to each edge: (dx, 0, dx, 0) moves a rect right by dx, and (0, 0, dx, 0)
    // stretches it by dx.
    return RECT{ r.left + left, r.top + top, r.right + right, r.bottom + bottom };
}

TEST(DialogResizer, LaysControlsOutByRulesAndAnchorsAndRestoresThemExactly)
{
    ResizedDialog d;
    const std::map<int, RECT> a = d.Rects();
    const SIZE start = d.Size();
    // Resizing to the current size is a change of zero, and every control must keep its rect.
    d.Resize(start.cx, start.cy);
    for (const auto& item : d.Rects())
        ExpectRect(a.at(item.first), item.second);  // no change of size, no layout

    // dx is even, so the half static's expected shift dx / 2 = 75 is exact and rounding plays no
    // part.
    const int dx = 150;
    const int dy = 90;
    d.Resize(start.cx + dx, start.cy + dy);
    const struct { int id; const char* rule; RECT expected; } cases[] = {
        {kHeader, "anchored: stretches, stays at the top", Shifted(a.at(kHeader), 0, 0, dx, 0)},
        {kList, "anchored: stretches both ways", Shifted(a.at(kList), 0, 0, dx, dy)},
        {kCheckBox, "crosses the split: stretches", Shifted(a.at(kCheckBox), 0, 0, dx, 0)},
        {kEdit, "right of the split, anchored to stretch", Shifted(a.at(kEdit), 0, 0, dx, 0)},
        {kMiddleButton, "push button mostly right of the split: moves", Shifted(a.at(kMiddleButton), dx, 0, dx, 0)},
        {kHalfStatic, "factor 0.5: half the change", Shifted(a.at(kHalfStatic), dx / 2, 0, dx / 2, 0)},
        {kLeftButton, "push button at the bottom left", Shifted(a.at(kLeftButton), 0, dy, 0, dy)},
        {kRightButton, "push button at the bottom right", Shifted(a.at(kRightButton), dx, dy, dx, dy)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        ExpectRect(c.expected, d.Rect(c.id));
    }
    // The odd change of 37 leaves the half-factor static half a pixel from a whole position. Only
    // when the layout comes back to the first rects on return, with no drift, does the loop below
    // pass.
    d.Resize(start.cx + 37, start.cy + 11);
    d.Resize(start.cx, start.cy);
    for (const auto& item : d.Rects()) {
        SCOPED_TRACE(item.first);
        ExpectRect(a.at(item.first), item.second);
    }
}

TEST(DialogResizer, MinimisingLaysNothingOutAndMaximisingHidesTheSizingCorner)
{
    ResizedDialog d;
    const std::map<int, RECT> a = d.Rects();
    // While the dialog is minimised, WM_SIZE reports SIZE_MINIMIZED. After the restore, every rect
    // must equal its first value.
    ShowWindow(d.dialog, SW_MINIMIZE);
    d.Flush();
    ShowWindow(d.dialog, SW_RESTORE);
    d.Flush();
    for (const auto& item : d.Rects())
        ExpectRect(a.at(item.first), item.second);

    POINT grip = GripPoint(d.dialog);
    EXPECT_EQ(HTBOTTOMRIGHT, SendMessageA(d.dialog, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)));
    ShowWindow(d.dialog, SW_MAXIMIZE);
    d.Flush();
    // If the window manager does not maximise the dialog, the checks that follow mean nothing, so
    // the test stops here.
    ASSERT_TRUE(IsZoomed(d.dialog));
    EXPECT_GT(d.Rect(kRightButton).left, a.at(kRightButton).left) << "maximising lays out";
    grip = GripPoint(d.dialog);
    // Once maximised, the same corner must no longer offer bottom-right sizing.
    EXPECT_NE(HTBOTTOMRIGHT, SendMessageA(d.dialog, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)));
}

TEST(DialogResizer, MinimumTrackSizeIsTheFirstSize)
{
    ResizedDialog d;
    const SIZE start = d.Size();
    MINMAXINFO limits = {};
    // A window procedure that handles WM_GETMINMAXINFO returns 0.
    EXPECT_EQ(0, SendMessageA(d.dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits)));
    EXPECT_EQ(start.cx, limits.ptMinTrackSize.x);
    EXPECT_EQ(start.cy, limits.ptMinTrackSize.y);
}

TEST(DialogResizer, ARealGripDragCannotShrinkTheDialogBelowItsFirstSize)
{
    ResizedDialog d;
    // The synthetic pointer input goes to the foreground window, so the dialog is brought there
    // first.
    SetForegroundWindow(d.dialog);
    const SIZE start = d.Size();
    POINT grip = GripPoint(d.dialog);
    EXPECT_EQ(HTBOTTOMRIGHT, SendMessageA(d.dialog, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)));
    DragWithThePointer(grip, POINT{ grip.x + 60, grip.y + 40 }, POINT{ grip.x + 60, grip.y + 40 });
    SIZE size = d.Size();
    // The drag moves 60 by 40 pixels, and the size is allowed to land within 3 pixels of that.
    EXPECT_NEAR(start.cx + 60, size.cx, 3);
    EXPECT_NEAR(start.cy + 40, size.cy, 3);
    EXPECT_GT(d.Rect(kRightButton).left, 0);

    grip = GripPoint(d.dialog);
    // This drag tries to shrink the dialog by 200 by 150 pixels, well below its first size; the
    // size must stop exactly at the first size.
    DragWithThePointer(grip, POINT{ grip.x - 200, grip.y - 150 }, POINT{ grip.x - 200, grip.y - 150 });
    size = d.Size();
    EXPECT_EQ(start.cx, size.cx);
    EXPECT_EQ(start.cy, size.cy);
}

// The grip's pixels as the dialog shows them.
std::vector<COLORREF> GripPixels(HWND dialog)
{
    // Invalidating and then calling UpdateWindow repaints the dialog now, so the pixels read below
    // show its current drawing.
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
    RECT client;
    GetClientRect(dialog, &client);
    // The grip square is sized from the scroll-bar metrics; ReferenceGrip uses the same metrics,
    // so both vectors cover the same square.
    const int width = GetSystemMetrics(SM_CXHSCROLL);
    const int height = GetSystemMetrics(SM_CYVSCROLL);
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(dialog);
    // Pixels are collected row by row, in the same order as ReferenceGrip, so the two vectors
    // compare element by element.
    for (int y = client.bottom - height; y < client.bottom; ++y) {
        for (int x = client.right - width; x < client.right; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(dialog, dc);
    return pixels;
}

// The same square drawn by `draw` onto a copy of the dialog's face colour.
std::vector<COLORREF> ReferenceGrip(HWND dialog, COLORREF face, void (*draw)(HWND, HDC, RECT*))
{
    const int width = GetSystemMetrics(SM_CXHSCROLL);
    const int height = GetSystemMetrics(SM_CYVSCROLL);
    HDC screen = GetDC(dialog);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    RECT square = { 0, 0, width, height };
    HBRUSH brush = CreateSolidBrush(face);
    FillRect(memory, &square, brush);
    DeleteObject(brush);
    // The reference is drawn over the face colour, the same background the real grip is drawn
    // onto.
    draw(dialog, memory, &square);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(memory, x, y));
    }
    // The original bitmap is selected back before the bitmap is deleted, because GDI does not
    // delete a bitmap while it is selected into a DC.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(dialog, screen);
    return pixels;
}

void DrawClassicGrip(HWND, HDC dc, RECT* square)
{
    DrawFrameControl(dc, square, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

// The themed grip drawn with the visual-styles library's own calls (looked up at run time:
// a process of these tests may run without the library).
void DrawThemedGrip(HWND dialog, HDC dc, RECT* square)
{
    HMODULE library = LoadLibraryA("uxtheme.dll");
    // ASSERT_TRUE in a void helper ends only this helper on failure; the calling test keeps
    // running and then compares an undrawn square.
    ASSERT_TRUE(library);
    // The cast goes through void (*)() to convert the FARPROC to another function type without a
    // cast warning.
    auto open = reinterpret_cast<OpenThemeDataFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "OpenThemeData")));
    auto draw = reinterpret_cast<DrawThemeBackgroundFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DrawThemeBackground")));
    auto close = reinterpret_cast<CloseThemeDataFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CloseThemeData")));
    HANDLE theme = open(dialog, L"status");
    draw(theme, dc, 3, 0, square, nullptr);
    close(theme);
    FreeLibrary(library);
}

COLORREF FaceColour(HWND dialog)
{
    HDC dc = GetDC(dialog);
    RECT client;
    GetClientRect(dialog, &client);
    // Samples the middle of the bottom edge, 2 pixels up. No control covers that spot: the bottom
    // buttons end at 45 and start at 140 of 200 dialog units.
    const COLORREF face = GetPixel(dc, client.right / 2, client.bottom - 2);
    ReleaseDC(dialog, dc);
    return face;
}

TEST(DialogResizer, GripIsThemedWithVisualStylesAndClassicWithout)
{
    ResizedDialog d;
    ASSERT_TRUE(d.resizer->theme) << "the \"status\" class opened (a wide string)";
    const COLORREF face = FaceColour(d.dialog);
    const std::vector<COLORREF> themed = GripPixels(d.dialog);
    EXPECT_EQ(ReferenceGrip(d.dialog, face, DrawThemedGrip), themed);
    const std::vector<COLORREF> classic = ReferenceGrip(d.dialog, face, DrawClassicGrip);
    // A grip that differs from the classic drawing and matches the themed one shows that the
    // theme, not the fallback, drew it.
    EXPECT_NE(classic, themed);
}

// Without the visual-styles library the grip is the classic one. CTest runs this test alone
// in a process where Wine has the library switched off (WINEDLLOVERRIDES=uxtheme=d, read when a
// process starts, see CMakeLists.txt); elsewhere it is skipped.
TEST(DialogResizerWithoutThemes, GripIsClassic)
{
    // If the library loads, themes are available in this process, and the classic-only case cannot
    // be observed.
    if (HMODULE library = LoadLibraryA("uxtheme.dll")) {
        FreeLibrary(library);
        GTEST_SKIP() << "visual styles are available in this process";
    }
    ResizedDialog d;
    // Without the library, the resizer finds no theme function and opens no theme.
    EXPECT_EQ(nullptr, d.resizer->openThemeData);
    EXPECT_EQ(nullptr, d.resizer->theme);
    EXPECT_EQ(ReferenceGrip(d.dialog, FaceColour(d.dialog), DrawClassicGrip), GripPixels(d.dialog));
}

TEST(DialogResizer, AChildDialogIsLaidOutWithoutGripOrSizingCorner)
{
    // A 700 by 500 popup hosts the child dialog, so it has room to grow by 100 by 50 pixels.
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 20, 20, 700, 500, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    {
        ResizedDialog d(host, WS_CHILD | WS_VISIBLE | DS_CONTROL);
        EXPECT_TRUE(d.resizer->isChildWindow);
        const std::map<int, RECT> a = d.Rects();
        const SIZE start = d.Size();
        d.Resize(start.cx + 100, start.cy + 50);
        // A child dialog is still laid out: the bottom-right button follows both changes in full.
        ExpectRect(Shifted(a.at(kRightButton), 100, 50, 100, 50), d.Rect(kRightButton));
        const POINT grip = GripPoint(d.dialog);
        EXPECT_NE(HTBOTTOMRIGHT, SendMessageA(d.dialog, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)));
        const std::vector<COLORREF> pixels = GripPixels(d.dialog);
        // Every grip pixel equals the first one, so the square holds nothing drawn over the
        // background.
        for (COLORREF pixel : pixels)
            EXPECT_EQ(pixels[0], pixel) << "no grip drawn";
    }
    // The host is destroyed only after the inner scope, so the child dialog is destroyed first, by
    // its own destructor.
    DestroyWindow(host);
}

// The resizer leaves at WM_DESTROY: the dialog's own procedure is back and the property gone
// by the time the dialog procedure sees the message.
struct DestroyWatch {
    LONG_PTR procedureBefore = 0;
    LONG_PTR procedureAtDestroy = 0;
    // Starts non-null, so a null value afterwards shows that WM_DESTROY was seen and the property
    // was gone by then.
    HANDLE propertyAtDestroy = reinterpret_cast<HANDLE>(1);
};
DestroyWatch g_watch;

INT_PTR CALLBACK WatchingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_DESTROY) {
        // Read inside WM_DESTROY, the moment by which the resizer must already have put the
        // procedure back and removed the property.
        g_watch.procedureAtDestroy = GetWindowLongPtrA(dialog, GWLP_WNDPROC);
        g_watch.propertyAtDestroy = GetPropA(dialog, "ResizerClass");
    }
    return message == WM_INITDIALOG;
}

TEST(DialogResizer, AttachesOncePerDialogAndDetachesAtDestruction)
{
    const DialogTemplate layout = ResizableTemplate();
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), layout.get(), nullptr, WatchingDialogProc, 0);
    // The procedure before attaching is the one the resizer must restore.
    g_watch.procedureBefore = GetWindowLongPtrA(dialog, GWLP_WNDPROC);
    DialogResizer* first = new DialogResizer;
    ASSERT_TRUE(AttachResizer(first, dialog));
    // The resizer is found through a window property with this name.
    EXPECT_EQ(first, GetPropA(dialog, "ResizerClass"));
    EXPECT_EQ(first, GetDialogResizer(dialog));

    DialogResizer second;
    EXPECT_FALSE(AttachResizer(&second, dialog)) << "a dialog has one resizer";
    EXPECT_FALSE(AttachResizer(nullptr, dialog));
    EXPECT_FALSE(AttachResizer(&second, nullptr));
    EXPECT_FALSE(AttachResizer(first, dialog)) << "and a resizer one dialog";
    EXPECT_EQ(first, GetDialogResizer(dialog));
    // Attaching replaced the dialog's window procedure.
    EXPECT_NE(g_watch.procedureBefore, GetWindowLongPtrA(dialog, GWLP_WNDPROC));

    DestroyWindow(dialog);
    EXPECT_EQ(g_watch.procedureBefore, g_watch.procedureAtDestroy);
    EXPECT_EQ(nullptr, g_watch.propertyAtDestroy);
}

TEST(DialogResizer, AnchorsForMissingControlsDoNothingAndStayFoundAsMoreAreAdded)
{
    ResizedDialog d;
    const size_t count = d.resizer->anchors.size();
    EXPECT_EQ(nullptr, FindControlAnchor(d.resizer, nullptr, true));
    // A handle of no control in this dialog: no anchor may be made for it.
    EXPECT_EQ(nullptr, FindControlAnchor(d.resizer, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x5678)), true));
    EXPECT_EQ(nullptr, FindControlAnchor(nullptr, d.Item(kHeader), true));
    SetVerticalAnchor(d.resizer, nullptr, 3);
    EXPECT_FALSE(SetControlAnchor(d.resizer, nullptr, 0.0, 1.0, 0.0, 1.0));
    // None of the calls with a missing control or resizer added an anchor.
    EXPECT_EQ(count, d.resizer->anchors.size());

    // An anchor handed out first is still the one used after a hundred more were added.
    ControlAnchor* left = FindControlAnchor(d.resizer, d.Item(kLeftButton), true);
    ASSERT_TRUE(left);
    for (int i = 0; i < 100; ++i) {
        HWND extra = CreateWindowExA(0, "STATIC", "", WS_CHILD, 1, 1, 2, 2, d.dialog, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        // Each of the hundred extra controls gets a new anchor, so the collection grows well past
        // its first size.
        ASSERT_TRUE(FindControlAnchor(d.resizer, extra, true));
    }
    // The pointer handed out before the growth still names the same anchor, and the lookup without
    // creating returns it.
    EXPECT_EQ(left, FindControlAnchor(d.resizer, d.Item(kLeftButton), false));
    // The anchor is changed through that old pointer, so the layout below shows whether the
    // pointer is the anchor the resizer uses.
    left->left = 0.0;
    left->right = 1.0;  // stretch instead of staying
    const RECT before = d.Rect(kLeftButton);
    const SIZE start = d.Size();
    d.Resize(start.cx + 40, start.cy);
    // With left factor 0 and right factor 1, a 40-pixel wider dialog stretches the button by 40
    // and does not move it.
    ExpectRect(Shifted(before, 0, 0, 40, 0), d.Rect(kLeftButton));
}

TEST(DialogResizer, VerticalAnchorModes)
{
    // Every case grows only the height, by 30 pixels: the shifts are what each mode gives the top
    // and bottom edges.
    const struct { int mode; int id; int topShift; int bottomShift; } cases[] = {
        {1, kRightButton, 0, 0},    // below the split, but told to stay
        {2, kCheckBox, 30, 30},     // above the split, told to move down
        {3, kCheckBox, 0, 30},      // stretches
        {7, kRightButton, 30, 30},  // unknown mode: the automatic rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case uses a new dialog, so the anchor from one mode cannot carry over into the
        // next.
        ResizedDialog d;
        const size_t count = d.resizer->anchors.size();
        SetVerticalAnchor(d.resizer, d.Item(c.id), c.mode);
        // SetVerticalAnchor adds exactly one anchor for a control that had none, whatever the
        // mode.
        EXPECT_EQ(count + 1, d.resizer->anchors.size());
        const RECT before = d.Rect(c.id);
        const SIZE start = d.Size();
        d.Resize(start.cx, start.cy + 30);
        const RECT after = d.Rect(c.id);
        EXPECT_EQ(before.top + c.topShift, after.top);
        EXPECT_EQ(before.bottom + c.bottomShift, after.bottom);
    }
}

} // namespace
