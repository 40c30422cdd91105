// The removal list: the driver traces (files and registry keys) that a cleanup run has found
// and will delete once the user agrees, and the text of the list for the clipboard. Every
// item that gets in is one that may be deleted as shown: file paths inside the Windows
// folder, key paths strictly below the key that was searched.
#pragma once
#include <windows.h>

#include <string>

enum RemovalKind : DWORD {
    REMOVAL_FILE = 0,
    REMOVAL_REGISTRY_KEY = 1,
};

// One node of the list. The list is its first node; an empty list is no node at all. Every
// collector takes the current head and returns the new one, and a found item becomes the new
// first node, so a list reads in the reverse order of discovery.
struct RemovalItem {
    std::string text;     // full path of a file, or a key path below HKEY_LOCAL_MACHINE
    DWORD kind;           // RemovalKind
    int modelId;          // the scanner model whose collector found the item
    RemovalItem* next;
    REGSAM view;          // a key's registry view for every open and delete (NativeRegistryView), or 0
};
typedef RemovalItem* RemovalList;

// Key paths are kept to this many characters; a longer one is dropped, never cut.
const size_t kMaxKeyPathLength = 255;

// Adds the file `path` in front of `list`. The path is canonicalised first; a path that then
// lies outside the Windows folder (or holds '/' or a stream name) is dropped and traced.
RemovalList AddFileRemoval(RemovalList list, int modelId, const char* path);

// Adds the key `root`\`below` (below HKEY_LOCAL_MACHINE) in front of `list`. `root` is the
// key the collector searched and `below` the path found under it: the item is dropped and
// traced when `below` is empty, when either has an empty component (a leading, trailing or
// doubled backslash, which would make SHDeleteKey delete a parent) or when the whole path
// is longer than kMaxKeyPathLength. `view` is the registry view the key is opened and deleted
// in (KEY_WOW64_64KEY for a key of the 64-bit view under WOW64, else 0).
RemovalList AddKeyRemoval(RemovalList list, int modelId, const char* root, const char* below,
                          REGSAM view = 0);

// Frees every node of `list`.
void FreeRemovalList(RemovalList list);

// Calls `visitor` with (text, kind, model id, context) for every node from the head.
typedef void (*RemovalVisitor)(const char* text, DWORD kind, int modelId, void* context);
void ForEachRemoval(RemovalList list, RemovalVisitor visitor, void* context);

// A RemovalVisitor that appends the item's line to the std::string `target` points to:
// "(file) PATH\n" for a file, "(registry HKLM\KEY\n" for a key, nothing for another kind.
void AppendRemovalLine(const char* text, DWORD kind, int modelId, void* target);

// The clipboard text of the whole list: AppendRemovalLine over every node, from the head.
std::string RemovalListText(RemovalList list);

// Puts RemovalListText on the clipboard (CF_TEXT, CR LF line ends) with `owner` as its owner;
// false when the copy failed (see CopyTextToClipboard). An empty list puts an empty text there.
bool CopyRemovalListToClipboard(HWND owner, RemovalList list);

// The canonical form of `path` (into `canonical`, MAX_PATH bytes) when it names something
// strictly inside the Windows folder; false for anything else, including relative paths,
// forward slashes and stream names.
bool CanonicalPathInWindowsFolder(const char* path, char* canonical);
