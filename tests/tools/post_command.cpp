// post_command CAPTION ID: presses button ID of the top-level dialog captioned CAPTION (waits
// up to 10 s for it to appear). Exit code 0 when posted, 1 when no such dialog appeared.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: post_command CAPTION ID\n");
        return 2;
    }
    const int id = atoi(argv[2]);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        HWND dialog = FindWindowA("#32770", argv[1]);
        if (dialog && IsWindowVisible(dialog)) {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
            return 0;
        }
        Sleep(10);
    }
    fprintf(stderr, "no dialog \"%s\"\n", argv[1]);
    return 1;
}
