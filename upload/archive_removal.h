// Removing the upload archive so that its name is free at once: the next round packs into the
// same name even while an upload worker that the dialog let go still reads the old archive.
#pragma once

// Opens the file at `path` as itself (a link is never followed), moves it through that handle to
// a new name beside it and deletes it there. A reader that opened it with delete sharing keeps
// reading until it closes its handle, when the system removes the file; the name `path` is free
// as soon as this returns. Deletes it in place where the move is refused; a link at `path` is
// deleted as a link, a folder left. True when nothing is left at `path` (also when nothing was
// there).
bool RemoveArchiveFile(const char* path);

// Deletes the archives an earlier removal moved aside beside `path` and could not delete then
// ("<name>.<pid>-<n>.removed", e.g. held by another program without delete sharing). Each is
// opened as itself, checked on its handle to be a file, and deleted through that handle.
void RemoveArchivesSetAside(const char* path);
