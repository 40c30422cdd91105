// Dialog caption and icon.
#include "dialog_caption.h"

#include <stdio.h>

#include "environment.h"
#include "product.h"
#include "resource.h"

// Builds the caption into a fixed buffer: snprintf cuts anything past 127 characters and always
// ends it with a NUL. With a null `toolName` only the product name is used, passed through "%s" so
// that it is not read as a format.
void SetDialogCaption(HWND window, const char* toolName)
{
    char caption[128];
    if (toolName)
        snprintf(caption, sizeof caption, PRODUCT_NAME " - %s", toolName);
    else
        snprintf(caption, sizeof caption, "%s", PRODUCT_NAME);
    SetWindowTextA(window, caption);

    // Shared icons: the system frees them with the module, not the window.
    HICON bigIcon = static_cast<HICON>(LoadImageA(g_hInstance, MAKEINTRESOURCEA(IDI_SUPPORTAL), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                              LR_SHARED));
    // Both icons come from the same resource. They are asked for at the big and small sizes the
    // system metrics give, so the loader picks the image of each size that the resource holds.
    HICON smallIcon = static_cast<HICON>(LoadImageA(g_hInstance, MAKEINTRESOURCEA(IDI_SUPPORTAL), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                LR_SHARED));
    // ICON_BIG is the icon shown when switching between windows, and ICON_SMALL the one in the
    // caption bar.
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}
