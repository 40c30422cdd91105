// The removal list: adding checked items, walking, freeing, and its clipboard text.
#include "removal_list.h"

#include <shlwapi.h>
#include <string.h>

#include "clipboard.h"
#include "debug_trace.h"

namespace {

// True when `path` is empty or has an empty component: a leading or trailing backslash or
// two in a row.
bool HasEmptyComponent(const char* path)
{
    // For example, "a\\b\\" and "a\\\\b" are both true, and "" is true as well.
    const size_t length = strlen(path);
    return length == 0 || path[0] == '\\' || path[length - 1] == '\\'
           || strstr(path, "\\\\") != nullptr;
}

// True when a component of the backslash-separated `path` is "." or "..".
bool HasDotComponent(const char* path)
{
    // Only exact "." and ".." components count: "..." or ".x" pass, and the last component (no
    // backslash after it) is checked too.
    for (const char* start = path; *start;) {
        const char* end = strchr(start, '\\');
        const size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
        if ((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.'))
            return true;
        if (!end)
            break;
        start = end + 1;
    }
    return false;
}

// The new node points at the old head and becomes the new head; it stays allocated until
// FreeRemovalList.
RemovalList PushItem(RemovalList list, int modelId, DWORD kind, const std::string& text, REGSAM view = 0)
{
    return new RemovalItem{text, kind, modelId, list, view};
}

} // namespace

bool CanonicalPathInWindowsFolder(const char* path, char* canonical)
{
    canonical[0] = '\0';
    // The first ':' must be the second character, so a drive-letter path passes while "dir\\x",
    // "\\\\server\\x" and colon-free paths fail.
    if (!path || strlen(path) >= MAX_PATH || strchr(path, '/') || strchr(path, ':') != path + 1)
        return false;
    char windows[MAX_PATH];
    // The returned length excludes the NUL; 0 means failure and MAX_PATH or more means the folder
    // did not fit.
    const UINT windowsLength = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    if (windowsLength == 0 || windowsLength >= MAX_PATH)
        return false;
    // PathCanonicalize folds "." and ".."; what is left must still start with the folder.
    if (!PathCanonicalizeA(canonical, path)) {
        canonical[0] = '\0';
        return false;
    }
    // With the Windows folder "C:\\Windows" (length 10), "C:\\Windows\\inf\\x.inf" passes;
    // "C:\\WindowsOld\\x" fails on character 10, "C:\\Windows\\" fails on an empty rest, and a
    // second ':' (a stream name) fails.
    const bool inside = _strnicmp(canonical, windows, windowsLength) == 0
                        && canonical[windowsLength] == '\\' && canonical[windowsLength + 1] != '\0'
                        && !HasEmptyComponent(canonical + windowsLength + 1)
                        && !HasDotComponent(canonical + windowsLength + 1)
                        && strchr(canonical + 2, ':') == nullptr;
    if (!inside)
        canonical[0] = '\0';
    return inside;
}

RemovalList AddFileRemoval(RemovalList list, int modelId, const char* path)
{
    char canonical[MAX_PATH];
    if (!CanonicalPathInWindowsFolder(path, canonical)) {
        DebugTrace("Skipped file outside the Windows folder: %.300s\n", path ? path : "(null)");
        return list;
    }
    return PushItem(list, modelId, REMOVAL_FILE, canonical);
}

RemovalList AddKeyRemoval(RemovalList list, int modelId, const char* root, const char* below, REGSAM view)
{
    // Each part is checked alone, so joining them with one backslash cannot yield an empty
    // component.
    if (!root || !below || HasEmptyComponent(root) || HasEmptyComponent(below)) {
        DebugTrace("Skipped key with an empty name: %.200s\\%.200s\n", root ? root : "(null)",
                   below ? below : "(null)");
        return list;
    }
    std::string path = std::string(root) + "\\" + below;
    // A key path of exactly 255 characters is still kept.
    if (path.size() > kMaxKeyPathLength) {
        DebugTrace("Skipped key path longer than %u characters: %.300s\n",
                   static_cast<unsigned>(kMaxKeyPathLength), path.c_str());
        return list;
    }
    return PushItem(list, modelId, REMOVAL_REGISTRY_KEY, path, view);
}

void FreeRemovalList(RemovalList list)
{
    while (list) {
        // The next pointer is read before the node is deleted.
        RemovalItem* next = list->next;
        delete list;
        list = next;
    }
}

void ForEachRemoval(RemovalList list, RemovalVisitor visitor, void* context)
{
    for (RemovalItem* item = list; item; item = item->next)
        visitor(item->text.c_str(), item->kind, item->modelId, context);
}

// The model id is ignored, and a kind other than the two known ones adds no line.
void AppendRemovalLine(const char* text, DWORD kind, int, void* target)
{
    std::string& lines = *static_cast<std::string*>(target);
    if (kind == REMOVAL_FILE)
        lines.append("(file) ").append(text).append("\n");
    else if (kind == REMOVAL_REGISTRY_KEY)
        lines.append("(registry HKLM\\").append(text).append("\n");
}

std::string RemovalListText(RemovalList list)
{
    std::string text;
    ForEachRemoval(list, AppendRemovalLine, &text);
    return text;
}

bool CopyRemovalListToClipboard(HWND owner, RemovalList list)
{
    // The temporary string lives until the end of this statement, so the pointer passed stays
    // valid during the copy.
    return CopyTextToClipboard(owner, RemovalListText(list).c_str());
}
