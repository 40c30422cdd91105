// Every dialog's caption and icon.
#include <gtest/gtest.h>

#include <string>

#include "dialog_caption.h"
#include "environment.h"

namespace {

TEST(DialogCaptionTest, CaptionWithAndWithoutAToolNameAndTheIcons)
{
    g_hInstance = GetModuleHandleA(nullptr);
    const std::string longName(200, 'x');
    // The prefix with its " - " is 25 characters, so the 200-character name keeps 102 x's for a
    // 127-character caption; a null name drops the separator, while an empty one keeps it.
    const struct { const char* name; std::string expected; } cases[] = {
        {nullptr, "Duvozo Zurorar Idirova"},
        {"Supportal", "Duvozo Zurorar Idirova - Supportal"},
        {"", "Duvozo Zurorar Idirova - "},
        // Cut to 127 characters.
        {longName.c_str(), "Duvozo Zurorar Idirova - " + std::string(127 - 25, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 40));
        // Each case gets a new window, so one case's caption and icons cannot pass for the next.
        HWND window = CreateWindowA("STATIC", "untitled", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(nullptr, window);
        SetDialogCaption(window, c.name);
        char caption[512] = "";
        GetWindowTextA(window, caption, sizeof caption);
        EXPECT_EQ(c.expected, caption);

        HICON bigIcon = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
        HICON smallIcon = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
        ASSERT_NE(nullptr, bigIcon);
        ASSERT_NE(nullptr, smallIcon);
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(smallIcon, &info));
        BITMAP bitmap = {};
        // A monochrome icon has no colour bitmap, so its width is then read from the mask.
        GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), bitmap.bmWidth) << "the small image of the icon";
        // GetIconInfo makes copies of both bitmaps, and the caller must delete them.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyWindow(window);
    }
}

} // namespace
