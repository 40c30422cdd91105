// Removing a file an earlier gathering wrote, so that it is never sent as this run's: the
// gathering deletes every report, dump and backup before it writes new ones.
#pragma once

// Deletes the file at `path`, read-only or not. True when no file is left there (also when
// none was there).
bool RemoveGatheredFile(const char* path);
