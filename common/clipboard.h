// Putting a text on the clipboard for the user to paste elsewhere.
#pragma once
#include <windows.h>

// Puts `text` on the clipboard as CF_TEXT with CR LF line ends (a bare LF becomes CR LF,
// a CR of the input is dropped), with `owner` as the clipboard's owner while it is filled:
// Windows refuses SetClipboardData on a clipboard that was opened, and so emptied, with no
// owner. With a null `owner` a hidden message-only window of this thread owns it for the copy.
// Returns false, and leaves the clipboard alone as far as it can, when another program keeps
// it open for longer than a brief retry, the memory cannot be had or the clipboard refuses the
// data; the caller's work goes on without the copy and tells the user so.
bool CopyTextToClipboard(HWND owner, const char* text);
