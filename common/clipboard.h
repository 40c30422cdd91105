// Putting a text on the clipboard for the user to paste elsewhere.
#pragma once

// Puts `text` on the clipboard as CF_TEXT with CR LF line ends (a bare LF becomes CR LF,
// a CR of the input is dropped). Returns false, and leaves the clipboard alone, when another
// program keeps it open for longer than a brief retry or it refuses the data; the caller's
// work goes on without the copy. Throws CWindowsError when the memory cannot be allocated.
bool CopyTextToClipboard(const char* text);
