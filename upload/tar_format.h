// The old GNU flavour of the tar format, as GNU tar, Python's tarfile and the support staff's
// unpackers read it: header blocks with octal number fields, long-name entries, member names
// made from source paths, and the sizes of entries and whole archives.
#pragma once
#include <windows.h>

#include <set>
#include <string>

const unsigned kTarBlockSize = 512;
const unsigned kTarRecordSize = 10240;          // archives are whole records of 20 blocks
const unsigned kTarNameFieldSize = 100;
// The largest value the 11 octal digits of the size and time fields hold.
const unsigned long long kTarMaxOctal11 = 077777777777ULL;

// Writes `value` in octal into `field`: the digits right-aligned in the first width - 2 bytes
// with leading spaces (0 is one '0'), a space at width - 2 and NUL at width - 1. Digits that
// do not fit are dropped from the high end. Width 8 gives the mode, owner and group fields;
// width 13 written at a 12-byte field gives 11 digits and a space, its NUL falling on the
// first byte of the next field.
void FormatTarNumber(char* field, unsigned width, unsigned long long value);

// What a header block says about one member.
struct TarMember {
    std::string name;          // the whole name; a header holds its first 100 bytes
    unsigned mode;             // the runtime's mode word, e.g. 0100666
    unsigned long long size;   // bytes of data that follow, at most kTarMaxOctal11
    unsigned long long mtime;  // seconds since 1970-01-01 UTC, at most kTarMaxOctal11
    char type;                 // '0' regular file, 'L' the long name of the next member
};

// Fills `block` (512 bytes) with the header of `member`: name, mode, owner and group 0, size,
// time, type, the magic "ustar  " with its NUL, owner and group names, and the checksum.
void BuildTarHeader(char* block, const TarMember& member);

// The header blocks of a regular file: one block, or, for a name longer than 100 bytes, a
// long-name entry ("././@LongLink", type 'L', the whole name and its NUL as data) first.
std::string BuildTarEntryHead(const TarMember& member);

// Bytes an entry takes in the archive: its header blocks and its data padded to whole blocks.
unsigned long long TarEntrySize(const std::string& name, unsigned long long size);

// Bytes an archive takes whose entries take `entriesSize` bytes: the entries, two zero
// blocks, and zeros up to a whole number of records.
unsigned long long TarArchiveSize(unsigned long long entriesSize);

// Seconds since 1970-01-01 UTC of a file time, clamped to what the time field holds: times
// before 1970 become 0, times past the year 2242 the largest value.
unsigned long long TarTimeOf(const FILETIME& time);

// The mode word the C runtime's file status reports for a regular file: 0100666, 0100444
// when read-only, plus 0111 for the names it takes for programs (.exe, .com, .bat, .cmd).
unsigned TarModeOf(DWORD attributes, const std::string& name);

// The base name of `path`: what follows its last '\' or '/'. A name that is empty, "." or
// ".." (nothing a regular file is called) becomes "file".
std::string TarBaseName(const std::string& path);

// Gives each member a name no earlier member has, compared without regard to case (as the
// staff's Windows unpackers compare): the first "name.ext" keeps its name, later ones become
// "name~2.ext", "name~3.ext", ... (the number goes before the last dot, or at the end).
class TarMemberNames {
public:
    std::string Claim(const std::string& baseName);

private:
    bool Taken(const std::string& name) const;
    std::set<std::string> m_taken;   // lower case
};
