// Save to File in the Send Files dialog: the ticked files packed straight into an archive file
// the user chooses, with its SHA-256 beside it, for support to receive by another route when
// the upload cannot get through.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tar_writer.h"

// Asks where, packs `sources` (in order, each read as its place says) there behind the packing dialog, writes the checksum
// file and shows "Archive saved", or says why nothing was saved; Cancel in the packing dialog
// leaves nothing and says nothing. `dialog` owns the boxes and is disabled while the packing
// runs. True when the archive was saved.
bool SaveSelectionToFile(HWND dialog, const std::vector<ArchiveSource>& sources);

// The text of the box for a packing that did not give an archive (empty for Cancel).
std::string NothingSavedText(const std::string& path, const ArchiveResult& packed);
