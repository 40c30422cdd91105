// Removing a gathered file through a handle opened on the entry itself.
#include "gathered_file_removal.h"

#include <windows.h>

#include "handle_deletion.h"
#include "scoped_handles.h"

bool RemoveGatheredFile(const char* path)
{
    // A folder of that name is no file of the gathering's; a link to one goes as a link.
    ScopedHandle entry(OpenFileForDeletion(path));
    if (!entry) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return DeleteThroughHandle(entry.get());
}
