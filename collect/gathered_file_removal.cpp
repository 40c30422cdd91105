// Removing a gathered file through a handle opened on the entry itself.
#include "gathered_file_removal.h"

#include <windows.h>

#include "handle_deletion.h"
#include "scoped_handles.h"

bool RemoveGatheredFile(const char* path)
{
    ScopedHandle entry(OpenForDeletion(path, false));
    if (!entry) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    // A folder of that name is no file of the gathering's; a link to one goes as a link.
    if ((tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY)
        return false;
    return DeleteThroughHandle(entry.get());
}
