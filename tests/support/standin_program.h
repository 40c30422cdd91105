// The stand-in for outside programs (tests/standins): putting it where the program under test
// expects an outside program, and reading what it recorded.
#pragma once

#include <string>
#include <vector>

// Copies the stand-in to `path`, creating the folders above it. False when the copy failed.
bool PutStandIn(const std::string& path);

// The lines the stand-in at `path` recorded: its command line and working folder, two lines
// per run; empty before the first run.
std::vector<std::string> StandInLog(const std::string& path);
