// The Windows INF store (the "INF" folder of the Windows folder): which INF and PNF files
// belong to a scanner model, found by name wildcard and by the bytes they contain, and
// whether a model's driver package is present there.
#pragma once
#include <windows.h>

#include <stddef.h>

#include "removal_list.h"

// Only this much of a file is examined, and at most this many patterns.
const DWORD kInfContentBytes = 65536;
const int kMaxContentPatterns = 32;

// A content rule: answers from the found-flags of a model's patterns, one byte per pattern in
// pattern order (non-zero = found); flags beyond the model's patterns read as not found.
typedef bool (*ContentRule)(const unsigned char* found);

// True when the `patternLength` bytes of `pattern` occur in the first `length` bytes of
// `buffer`, ASCII letters compared without case. A buffer shorter than the pattern never
// holds it.
bool ContainsBytesNoCase(const unsigned char* buffer, size_t length,
                         const unsigned char* pattern, size_t patternLength);

// Applies `rule` to the flags of `patterns` (narrow strings ended by a null entry, at most 32
// used) for the first 64 KiB of the file `path`. A pattern is found as its narrow bytes, or
// in UTF-16LE followed by a NUL character (as in PNF files); in a UTF-16 file that starts with
// the byte-order mark FF FE also followed by a comma, CR or LF. A file that cannot be read
// does not match.
bool InfContentMatches(const char* path, const char* const* patterns, ContentRule rule);

// Adds to `list` every file of the INF store whose long name matches `wildcard` (as
// "oem*.?nf"; compared without case, so 8.3 aliases do not count) and whose content
// satisfies `rule`. Folders are skipped.
RemovalList CollectInfFiles(RemovalList list, int modelId, const char* wildcard,
                            const char* const* patterns, ContentRule rule);

// True when CollectInfFiles would find at least one file (the plain search, no PNF test).
bool IsInfFileInStore(int modelId, const char* wildcard, const char* const* patterns,
                      ContentRule rule);

// True when a matching "<baseName>.inf" is in the INF store, and a matching
// "<baseName>.pnf" too unless Windows is set to keep no PNF files ("MinimizeFootprint").
bool IsPackageInInfStore(int modelId, const char* baseName, const char* const* patterns,
                         ContentRule rule);

// True when `name` matches `wildcard` ('*' any run, '?' one character), ASCII letters
// compared without case.
bool MatchesWildcard(const char* name, const char* wildcard);
