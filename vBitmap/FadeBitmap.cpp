// The fade of a bitmap (the grid drawn pale while something else has its attention), or any
// per-pixel change the caller supplies, through a top-down 32-bit copy of the pixels.
#include "vBitmap.h"

#include <stdlib.h>

namespace {

const char kSource[] = "vBitmap\\FadeBitmap";

// Each colour byte becomes a quarter of itself plus 180: black 180, white 243.
void Fade(BYTE* pixel)
{
    for (int i = 0; i < 3; ++i)
        pixel[i] = static_cast<BYTE>((pixel[i] >> 2) - 0x4C);
}

} // namespace

void FadeBitmap(HDC dc, HBITMAP bitmap, BitmapPixelFunction function, LPARAM value)
{
    // GetObject also succeeds for pens and brushes: only the object type tells a bitmap.
    BITMAP shape = {};
    if (GetObjectType(bitmap) != OBJ_BITMAP || GetObjectA(bitmap, sizeof shape, &shape) == 0) {
        ReportBitmapError(kSource, 142, "GetObject(%p) failed.", static_cast<void*>(bitmap));
        return;
    }
    const long long width = shape.bmWidth;
    const long long height = shape.bmHeight;
    // The pixel count must fit the header's 32-bit image size and one allocation.
    if (width <= 0 || height <= 0 || width * height > 0x1FFFFFFF / 4) {
        ReportBitmapError(kSource, 142, "Bitmap %p has an unusable size %lldx%lld.",
                          static_cast<void*>(bitmap), width, height);
        return;
    }

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down: memory order is row order
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);

    const size_t pixelCount = static_cast<size_t>(width * height);
    BYTE* pixels = static_cast<BYTE*>(malloc(pixelCount * 4));
    if (!pixels)
        return;
    HDC work = CreateCompatibleDC(dc);
    if (!work) {
        free(pixels);
        return;
    }
    // A bitmap may not be selected into a device context while its bits are read or written:
    // take it out of the caller's context for that time (the grid passes its memory bitmap).
    HBITMAP placeholder = nullptr;
    HGDIOBJ previous = nullptr;
    if (dc && GetCurrentObject(dc, OBJ_BITMAP) == bitmap) {
        placeholder = CreateBitmap(1, 1, 1, 1, nullptr);
        previous = SelectObject(dc, placeholder);
    }

    const int lines = static_cast<int>(height);
    if (GetDIBits(work, bitmap, 0, lines, pixels, &info, DIB_RGB_COLORS) == lines) {
        for (size_t i = 0; i < pixelCount; ++i) {
            if (function)
                function(value, pixels + i * 4);
            else
                Fade(pixels + i * 4);
        }
        SetDIBits(work, bitmap, 0, lines, pixels, &info, DIB_RGB_COLORS);
    }

    if (previous)
        SelectObject(dc, previous);
    if (placeholder)
        DeleteObject(placeholder);
    DeleteDC(work);
    free(pixels);
}
