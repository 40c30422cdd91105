// Removing an earlier gathering's file, clearing the read-only attribute where that stops the
// delete.
#include "gathered_file_removal.h"

#include <windows.h>

bool RemoveGatheredFile(const char* path)
{
    if (DeleteFileA(path))
        return true;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return true;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
}
