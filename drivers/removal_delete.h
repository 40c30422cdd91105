// Deleting what a removal list holds, once the user has agreed: files through a handle that
// never follows a link and registry keys (with all their subkeys) with SHDeleteKey. Failures are traced with
// DebugTrace only; keys and files that are already gone count as deleted.
#pragma once

#include "removal_list.h"

// Deletes every item from the head. An object that refuses with "access denied" has its owner
// and access list saved, reset with AlterAcls, and the delete is tried again; when it still
// survives it gets its saved owner and access list back. A read-only file has the attribute
// cleared for the delete and set again when it survives. Files are deleted only inside the
// Windows folder: by name, and again by what the open handle is on (a link is removed as a
// link where Windows opens it as itself, and refused when it leads outside).
void DeleteRemovalList(RemovalList list);

// Whether the file or key of `item` is still there: anything but "not found" when it is
// looked for (a key that may not be opened still exists).
bool RemovalItemExists(const RemovalItem& item);
