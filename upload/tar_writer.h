// Packing files into the upload archive: the result a caller can act on (what was packed,
// which sources could not be read whole, why packing stopped), and the packing itself, which
// reports its progress and asks whether to stop through an ArchiveSink.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "checked_file.h"
#include "windows_error.h"

// The largest archive the upload can send: it announces the body's length in 32 bits.
const unsigned long long kMaxArchiveSize = 0xFFFFFFFFULL;

enum class ArchiveStatus {
    Created,        // every source packed whole
    Incomplete,     // a well-formed archive, but some sources are missing or cut (`problems`)
    NothingPacked,  // no source could be read (`problems` names each); no archive is left
    Cancelled,      // the user cancelled; no archive is left
    TooLarge,       // the archive would reach 4 GiB (`archiveSize`); nothing was written
    Failed,         // the archive could not be created or written (`error`, `errorText`);
                    // no archive is left
};

enum class SourceProblemKind {
    CannotOpen,     // left out: could not be opened or queried (locked, gone, denied)
    ReadFailed,     // a read failed part-way: the rest of its entry is zeros
    Shrank,         // it ended before the size in its header: the rest of its entry is zeros
    Refused,        // left out: not the file where it was listed (`refusal` says why)
};

// A source that grows while it is packed is no problem: the deposit client appends to the logs
// it keeps open, and the source is packed as it was when it was opened.
struct SourceProblem {
    std::string path;
    SourceProblemKind kind;
    DWORD error;                     // the system's code for CannotOpen and ReadFailed, else 0
    unsigned long long missingBytes; // ReadFailed and Shrank: the bytes at the end that are zeros
    EntryRefusal refusal = EntryRefusal::None;   // Refused: a link, several names, elsewhere
};

// One file to pack and how it is read: a file listed from a folder users can write is opened
// as itself and must be no link, have one name and lie inside that folder (FilePlace::Inside);
// a path given alone must be exactly that file (FilePlace::Exactly); a file the person picked
// is read as named, links followed (FilePlace::AsNamed).
struct ArchiveSource {
    std::string path;
    FilePlace place;
};

// `paths`, each to be read as exactly the file it names.
std::vector<ArchiveSource> ExactSources(const std::vector<std::string>& paths);

struct ArchiveResult {
    ArchiveStatus status = ArchiveStatus::Failed;
    DWORD error = 0;                       // Failed: the system's error code
    std::string errorText;                 // Failed: the system's text for it
    std::vector<SourceProblem> problems;   // in the order of the sources
    unsigned packedFiles = 0;              // entries in the archive
    unsigned long long archiveSize = 0;    // bytes written, or for TooLarge bytes needed
};

// What the packing reports to the one who runs it, from the packing's thread.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    // Asked before each source, after each header and after each data block.
    virtual bool Cancelled() = 0;
    // The archive's expected size in 512-byte blocks, once, before the first write.
    virtual void Started(unsigned long long blocks) = 0;
    // After each header, data block and padding written: the archive's size so far and the
    // source being packed (empty for the closing blocks).
    virtual void Written(unsigned long long archiveBytes, const std::string& source) = 0;
};

// Packs `sources`, in order, into a new archive at `archivePath` (replacing a file there).
// Each source is opened with read, write and delete sharing (the deposit client keeps its
// logs open) as its place says, and one that is not where it was listed is left out and
// named (Refused); its size, time and attributes come from the open handle, so sizes over 2 GiB
// and times after 2038 are right. Member names are the sources' base names, made distinct.
// A source that shrinks or fails part-way keeps its entry at the size in its header (padded
// with zeros), so the archive stays readable, and is named in the result; one that grows is
// packed at the size it had when it was opened, and is not named. Whenever the
// status is not Created or Incomplete, the file at `archivePath` is deleted.
// `copyBlock` is the size of one read and write of file data.
ArchiveResult WriteUploadArchive(const char* archivePath, const std::vector<ArchiveSource>& sources,
                                 ArchiveSink& sink, DWORD copyBlock);
// Bare paths, each read as exactly the file it names (ExactSources).
ArchiveResult WriteUploadArchive(const char* archivePath, const std::vector<std::string>& sources,
                                 ArchiveSink& sink, DWORD copyBlock);

class Sha256;

// The same packing into `file`, open for writing at its start, which the caller made and
// removes again unless the status is Created or Incomplete: nothing is deleted here. With
// `digest`, every byte written is added to it as it is written, so the archive's checksum
// needs no second reading.
ArchiveResult WriteArchive(HANDLE file, const std::vector<ArchiveSource>& sources, ArchiveSink& sink,
                           DWORD copyBlock, Sha256* digest);
ArchiveResult WriteArchive(HANDLE file, const std::vector<std::string>& sources, ArchiveSink& sink, DWORD copyBlock,
                           Sha256* digest);
