// Removing a file the gathering wrote, so that it is never sent as another's: the file at the
// name is opened as itself and deleted through that handle, so that a link at the name is
// removed as a link and never leads the deletion elsewhere.
#pragma once

// Deletes the file at `path`, read-only or not; a link there is deleted itself, never what it
// points to, and a folder is left. True when no file is left there (also when none was there).
bool RemoveGatheredFile(const char* path);
