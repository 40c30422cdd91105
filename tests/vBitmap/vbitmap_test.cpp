// The bitmap effects: the child-sparing copy (which areas it leaves alone, the destination's
// clipping kept) and the fade (exact bytes of a small 32-bit picture, a caller's per-pixel
// function, a handle that is not a bitmap), with their debugger lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "debug_output.h"
#include "vBitmap.h"

namespace {

const COLORREF kRed = 0x0000FF;
const COLORREF kWhite = 0xFFFFFF;
const char kWindowClass[] = "SupportalBlitTestWindow";

// Formats a handle with %p, the form the tails of the expected error lines are built from.
std::string PointerText(const void* pointer)
{
    char text[32];
    snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// A 200 x 100 popup window with a white background, and a red picture of its size.
class BlitScene {
public:
    BlitScene()
    {
        // The class is registered once per process; every later scene reuses it.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            windowClass.lpszClassName = kWindowClass;
            RegisterClassA(&windowClass);
            registered = true;
        }
        // A popup has no frame, so the whole 200 x 100 window is client area and pixel (x, y) of
        // the window's DC lines up with pixel (x, y) of the picture.
        window = CreateWindowExA(0, kWindowClass, "blit", WS_POPUP | WS_VISIBLE, 50, 50, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        UpdateWindow(window);
        HDC screen = GetDC(window);
        source = CreateCompatibleDC(screen);
        picture = CreateCompatibleBitmap(screen, 200, 100);
        // The DC's original bitmap is kept so the destructor can select it back before it deletes
        // the picture.
        previous = SelectObject(source, picture);
        RECT all = { 0, 0, 200, 100 };
        HBRUSH red = CreateSolidBrush(kRed);
        FillRect(source, &all, red);
        DeleteObject(red);
        ReleaseDC(window, screen);
    }
    ~BlitScene()
    {
        SelectObject(source, previous);
        DeleteObject(picture);
        DeleteDC(source);
        DestroyWindow(window);
    }

    // Children are text-less STATIC controls; the default style makes them visible, while plain
    // WS_CHILD makes a hidden one.
    HWND Child(HWND parent, int x, int y, int width, int height, DWORD style = WS_CHILD | WS_VISIBLE)
    {
        return CreateWindowExA(0, "STATIC", "", style, x, y, width, height, parent, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
    }

    // Whitens the window through its own DC, copies the picture and reads the pixels back
    // without letting anything repaint in between.
    std::vector<COLORREF> Blit(HRGN clip = nullptr, HRGN* clipAfter = nullptr, int* hadClipAfter = nullptr)
    {
        HDC dc = GetDC(window);
        RECT all = { 0, 0, 200, 100 };
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (clip)
            SelectClipRgn(dc, clip);
        MagicChildBlit(window, dc, source);
        if (clipAfter && hadClipAfter)
            *hadClipAfter = GetClipRgn(dc, *clipAfter);
        // Clipping is removed before reading because GetPixel returns CLR_INVALID outside it; the
        // clipping test needs (60, 60) to read back as white.
        SelectClipRgn(dc, nullptr);
        std::vector<COLORREF> pixels;
        // Row-major, 20000 values, matching At's index of y * 200 + x.
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        }
        ReleaseDC(window, dc);
        return pixels;
    }

    HWND window;
    HDC source;
    HBITMAP picture;
    HGDIOBJ previous;
};

COLORREF At(const std::vector<COLORREF>& pixels, int x, int y)
{
    // For example, (199, 99) gives 99 * 200 + 199 = 19999, the last pixel.
    return pixels[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)];
}

TEST(MagicChildBlit, CopiesEverythingButTheVisibleDirectChildren)
{
    // A childX of -1 means no child; rightHalf is the colour expected for x 100 to 199, white
    // where a visible child shields it and red where the picture is copied.
    struct Case {
        const char* label;
        int childX;
        DWORD childStyle;
        bool grandchild;
        COLORREF rightHalf;
    };
    const Case cases[] = {
        {"no children", -1, 0, false, kRed},
        {"visible child on the right half", 100, WS_CHILD | WS_VISIBLE, false, kWhite},
        {"hidden child on the right half", 100, WS_CHILD, false, kRed},
        {"visible grandchild inside a hidden child", 100, WS_CHILD, true, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BlitScene scene;
        if (c.childX >= 0) {
            HWND child = scene.Child(scene.window, c.childX, 0, 100, 100, c.childStyle);
            // The grandchild has the visible style, but its hidden parent keeps it from showing,
            // so it shields nothing and the right half turns red.
            if (c.grandchild)
                scene.Child(child, 0, 0, 100, 100);
        }
        const std::vector<COLORREF> pixels = scene.Blit();
        // No child covers x 0 to 99 in any row, so the left half always gets the picture.
        EXPECT_EQ(kRed, At(pixels, 10, 50));
        EXPECT_EQ(kRed, At(pixels, 99, 50));
        EXPECT_EQ(c.rightHalf, At(pixels, 100, 50));
        EXPECT_EQ(c.rightHalf, At(pixels, 199, 99));
    }
}

TEST(MagicChildBlit, ProtectsAChildsBordersAndFollowsItsWindowRegion)
{
    {
        BlitScene scene;
        // The child covers x 100 to 179 and y 10 to 89, border included, so (100, 50) and (179,
        // 89) stay white while (180, 50) and (150, 9), just outside, turn red.
        scene.Child(scene.window, 100, 10, 80, 80, WS_CHILD | WS_VISIBLE | WS_BORDER);
        const std::vector<COLORREF> pixels = scene.Blit();
        EXPECT_EQ(kWhite, At(pixels, 100, 50)) << "the border column";
        EXPECT_EQ(kWhite, At(pixels, 179, 89)) << "the bottom-right border corner";
        EXPECT_EQ(kRed, At(pixels, 180, 50));
        EXPECT_EQ(kRed, At(pixels, 150, 9));
    }
    {
        BlitScene scene;
        HWND child = scene.Child(scene.window, 100, 0, 100, 100);
        SetWindowRgn(child, CreateEllipticRgn(0, 0, 100, 100), TRUE);  // the window owns the region
        const std::vector<COLORREF> pixels = scene.Blit();
        // (150, 50) is the ellipse's centre, (50, 50) in the child; (101, 1) and (198, 98) lie in
        // its square's corners, outside the ellipse, and get the picture.
        EXPECT_EQ(kWhite, At(pixels, 150, 50)) << "inside the ellipse";
        EXPECT_EQ(kRed, At(pixels, 101, 1)) << "a corner outside it";
        EXPECT_EQ(kRed, At(pixels, 198, 98));
    }
}

TEST(MagicChildBlit, KeepsTheDestinationsClipping)
{
    BlitScene scene;
    HRGN clip = CreateRectRgn(0, 0, 50, 50);
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    // -5 is not a value GetClipRgn returns, so reading 1 shows the query ran and found the region.
    int hadClip = -5;
    std::vector<COLORREF> pixels = scene.Blit(clip, &after, &hadClip);
    EXPECT_EQ(kRed, At(pixels, 10, 10));
    EXPECT_EQ(kWhite, At(pixels, 60, 60)) << "nothing outside the clipping";
    EXPECT_EQ(1, hadClip);
    RECT box;
    // The region read back still ends at (50, 50): the copy left the caller's clipping as it was.
    GetRgnBox(after, &box);
    EXPECT_EQ(50, box.right);
    EXPECT_EQ(50, box.bottom);

    pixels = scene.Blit(nullptr, &after, &hadClip);
    EXPECT_EQ(0, hadClip) << "no clipping before, none after";
    EXPECT_EQ(kRed, At(pixels, 60, 60));
    DeleteObject(clip);
    DeleteObject(after);
}

TEST(MagicChildBlit, ReportsAFailedClipQueryAndGoesOn)
{
    BlitScene scene;
    // A handle value that names no device context, so each clip query made during the copy fails.
    HDC notADc = reinterpret_cast<HDC>(static_cast<INT_PTR>(0x4321));
    DebugOutputCapture catcher;
    MagicChildBlit(scene.window, notADc, scene.source);
    ASSERT_EQ(2u, catcher.lines().size());
    // Each of the two expected lines carries its own number after the function name, and both end
    // with the failed call and the bad handle.
    const int lines[] = { 188, 195 };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string line = catcher.lines()[i];
        const std::string head = "ERROR: vBitmap::vBitmap\\MagicChildBlit::" + std::to_string(lines[i]) + ", (win32: ";
        EXPECT_EQ(head, line.substr(0, head.size()));
        const std::string tail = "), GetClipRgn(" + PointerText(notADc) + ") failed.\n";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
    }
}

// A 3 x 1 top-down 32-bit picture whose bytes the test reads directly.
struct TinyPicture {
    TinyPicture()
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 3;
        // A negative height makes the DIB top-down; at 32 bits each pixel takes 4 bytes, 12 for
        // the three.
        info.bmiHeader.biHeight = -1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        screen = GetDC(nullptr);
        void* memory = nullptr;
        bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        bytes = static_cast<BYTE*>(memory);
        // Each pixel's bytes are blue, green, red, then a fourth byte set to 0x11, 0x22 or 0x33,
        // so a test can see that byte left alone.
        const BYTE start[12] = { 0, 0, 0, 0x11, 255, 255, 255, 0x22, 0, 0, 255, 0x33 };  // black, white, red
        memcpy(bytes, start, sizeof start);
    }
    ~TinyPicture()
    {
        DeleteObject(bitmap);
        ReleaseDC(nullptr, screen);
    }
    std::vector<int> Bytes() const
    {
        // GdiFlush completes any batched GDI drawing before the bytes are read straight from
        // memory.
        GdiFlush();
        return std::vector<int>(bytes, bytes + 12);
    }
    HDC screen;
    HBITMAP bitmap;
    BYTE* bytes;
};

TEST(FadeBitmap, WashesColoursOutAndLeavesTheFourthByte)
{
    TinyPicture picture;
    FadeBitmap(picture.screen, picture.bitmap, nullptr, 0);
    // Traced byte by byte, each 0 becomes 180 and each 255 becomes 243: black gives 180, 180, 180,
    // white 243, 243, 243, and red's 0, 0, 255 gives 180, 180, 243.
    const std::vector<int> expected = { 180, 180, 180, 0x11, 243, 243, 243, 0x22, 180, 180, 243, 0x33 };
    EXPECT_EQ(expected, picture.Bytes());
}

TEST(FadeBitmap, WorksOnABitmapSelectedIntoTheGivenContext)
{
    TinyPicture picture;
    HDC memory = CreateCompatibleDC(picture.screen);
    HGDIOBJ previous = SelectObject(memory, picture.bitmap);
    FadeBitmap(memory, picture.bitmap, nullptr, 0);
    // 0xB4 is 180, so GetPixel shows the faded black through the same DC the fade used.
    EXPECT_EQ(picture.bitmap, GetCurrentObject(memory, OBJ_BITMAP)) << "still selected afterwards";
    EXPECT_EQ(0x00B4B4B4u, GetPixel(memory, 0, 0));
    SelectObject(memory, previous);
    DeleteDC(memory);
}

struct PixelCalls {
    std::vector<const BYTE*> pixels;
    LPARAM value = 0;
};

// Records each pixel's address and the caller's value, then replaces each of the first three bytes
// x with 255 - x, leaving the fourth.
void Invert(LPARAM value, BYTE* pixel)
{
    PixelCalls* calls = reinterpret_cast<PixelCalls*>(value);
    calls->pixels.push_back(pixel);
    calls->value = value;
    for (int i = 0; i < 3; ++i)
        pixel[i] = static_cast<BYTE>(255 - pixel[i]);
}

TEST(FadeBitmap, CallsTheCallersFunctionForEveryPixelInMemoryOrder)
{
    TinyPicture picture;
    PixelCalls calls;
    FadeBitmap(picture.screen, picture.bitmap, Invert, reinterpret_cast<LPARAM>(&calls));
    // Three calls, each pixel address 4 bytes past the one before, show one call per pixel in
    // memory order.
    ASSERT_EQ(3u, calls.pixels.size());
    EXPECT_EQ(calls.pixels[0] + 4, calls.pixels[1]);
    EXPECT_EQ(calls.pixels[1] + 4, calls.pixels[2]);
    EXPECT_EQ(reinterpret_cast<LPARAM>(&calls), calls.value);
    // With Invert in place of the fade, black becomes 255s, white 0s, and red's 0, 0, 255 becomes
    // 255, 255, 0.
    const std::vector<int> expected = { 255, 255, 255, 0x11, 0, 0, 0, 0x22, 255, 255, 0, 0x33 };
    EXPECT_EQ(expected, picture.Bytes());
}

TEST(FadeBitmap, ReportsAHandleThatIsNotABitmapAndChangesNothing)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0x123456);
    HBITMAP deleted = CreateBitmap(2, 2, 1, 32, nullptr);
    DeleteObject(deleted);
    // Each of the three handles must produce exactly one GetObject error line and no other output.
    const struct { const char* label; HGDIOBJ handle; } cases[] = {
        {"a pen (GetObject succeeds on it)", pen},
        {"a deleted bitmap", deleted},
        {"no handle", nullptr},
    };
    HDC screen = GetDC(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DebugOutputCapture catcher;
        FadeBitmap(screen, static_cast<HBITMAP>(c.handle), nullptr, 0);
        ASSERT_EQ(1u, catcher.lines().size());
        const std::string line = catcher.lines()[0];
        const std::string head = "ERROR: vBitmap::vBitmap\\FadeBitmap::142, (win32: ";
        EXPECT_EQ(head, line.substr(0, head.size()));
        const std::string tail = "), GetObject(" + PointerText(c.handle) + ") failed.\n";
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
    }
    ReleaseDC(nullptr, screen);
    // Reading the pen back with its colour 0x123456 shows the call left that object unchanged.
    LOGPEN still = {};
    EXPECT_EQ(static_cast<int>(sizeof still), GetObjectA(pen, sizeof still, &still));
    EXPECT_EQ(0x123456u, still.lopnColor);
    DeleteObject(pen);
}

TEST(ReportBitmapError, WritesOneLineWithTheLastErrorAndACutMessage)
{
    DebugOutputCapture catcher;
    // The last error set just before each call is printed after "win32:", as 1234 here and 0 for
    // the second call.
    SetLastError(1234);
    ReportBitmapError("here", 7, "value %d of %s", 5, "five");
    const std::string longText(3000, 'z');
    SetLastError(0);
    // 3000 'z's go in, and only the first 1023 reach the line, followed by the newline.
    ReportBitmapError("long", 1, "%s", longText.c_str());
    ASSERT_EQ(2u, catcher.lines().size());
    EXPECT_EQ("ERROR: vBitmap::here::7, (win32: 1234), value 5 of five\n", catcher.lines()[0]);
    const std::string head = "ERROR: vBitmap::long::1, (win32: 0), ";
    EXPECT_EQ(head + std::string(1023, 'z') + "\n", catcher.lines()[1]) << "the message stops at 1023 characters";
}

} // namespace
