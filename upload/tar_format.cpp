// Header blocks, number fields and member names of the old GNU tar format.
#include "tar_format.h"

#include <string.h>

namespace {

// Offsets and widths of the header fields that are written.
const unsigned kModeAt = 100;
const unsigned kUidAt = 108;
const unsigned kGidAt = 116;
const unsigned kSizeAt = 124;
const unsigned kTimeAt = 136;
const unsigned kChecksumAt = 148;
const unsigned kChecksumWidth = 8;
const unsigned kTypeAt = 156;
const unsigned kMagicAt = 257;
const unsigned kUserNameAt = 265;
const unsigned kGroupNameAt = 297;
const char kMagic[8] = { 'u', 's', 't', 'a', 'r', ' ', ' ', '\0' };   // old GNU: "ustar  " + NUL
const char kLongLinkName[] = "././@LongLink";

// Seconds from 1601-01-01 (the file time's origin) to 1970-01-01.
const unsigned long long kUnixEpochSeconds = 11644473600ULL;

// Rounds up to a multiple of unit: RoundUp(513, 512) is 1024, and 0 stays 0.
unsigned long long RoundUp(unsigned long long value, unsigned long long unit)
{
    return (value + unit - 1) / unit * unit;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = Lower(c);
    return text;
}

bool EndsWithNoCase(const std::string& name, const char* suffix)
{
    const size_t length = strlen(suffix);
    return name.size() >= length && LowerCase(name.substr(name.size() - length)) == suffix;
}

} // namespace

// Writes value in octal, right-aligned in the first width - 2 characters with leading spaces, then
// a space and a NUL. The loop stops when the value or the room runs out, so only the lowest width
// - 2 digits are kept. With width 8, 0100644 fills all six digits: "100644 " and then a NUL.
void FormatTarNumber(char* field, unsigned width, unsigned long long value)
{
    const unsigned digits = width - 2;
    memset(field, ' ', digits);
    unsigned at = digits;
    do {
        field[--at] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value != 0 && at > 0);
    field[width - 2] = ' ';
    field[width - 1] = '\0';
}

void BuildTarHeader(char* block, const TarMember& member)
{
    memset(block, 0, kTarBlockSize);
    // A name longer than the field is cut here; BuildTarEntryHead puts the whole name in a
    // LongLink entry ahead of this header.
    memcpy(block, member.name.data(), member.name.size() < kTarNameFieldSize ? member.name.size()
                                                                             : kTarNameFieldSize);
    FormatTarNumber(block + kModeAt, 8, member.mode & 0xFFFF);
    FormatTarNumber(block + kUidAt, 8, 0);
    FormatTarNumber(block + kGidAt, 8, 0);
    FormatTarNumber(block + kSizeAt, 13, member.size);
    FormatTarNumber(block + kTimeAt, 13, member.mtime);
    block[kTypeAt] = member.type;
    memcpy(block + kMagicAt, kMagic, sizeof kMagic);
    memcpy(block + kUserNameAt, "user", 4);
    memcpy(block + kGroupNameAt, "group", 5);

    // The sum of all bytes with the checksum field counted as spaces, as 6 digits, NUL, space.
    memset(block + kChecksumAt, ' ', kChecksumWidth);
    unsigned long sum = 0;
    for (unsigned i = 0; i < kTarBlockSize; ++i)
        sum += static_cast<unsigned char>(block[i]);
    // FormatTarNumber ends with a space and then a NUL; the two lines below swap them into this
    // field's NUL-then-space order.
    FormatTarNumber(block + kChecksumAt, kChecksumWidth, sum);
    block[kChecksumAt + 6] = '\0';
    block[kChecksumAt + 7] = ' ';
}

std::string BuildTarEntryHead(const TarMember& member)
{
    std::string head;
    char block[kTarBlockSize];
    if (member.name.size() > kTarNameFieldSize) {
        // A name longer than the field first gets an 'L' entry whose data is the whole name and
        // its NUL. A 150-byte name gives size 151, then 512 - 150 = 362 zero bytes, the first of
        // which is that NUL.
        TarMember longName = { kLongLinkName, 0100644, member.name.size() + 1, 0, 'L' };
        BuildTarHeader(block, longName);
        head.append(block, kTarBlockSize);
        head += member.name;
        head.append(RoundUp(member.name.size() + 1, kTarBlockSize) - member.name.size(), '\0');
    }
    BuildTarHeader(block, member);
    head.append(block, kTarBlockSize);
    return head;
}

// Must match the bytes BuildTarEntryHead writes, plus the data padded to whole blocks: a 1-byte
// file with a short name takes 1024.
unsigned long long TarEntrySize(const std::string& name, unsigned long long size)
{
    unsigned long long head = kTarBlockSize;
    if (name.size() > kTarNameFieldSize)
        head += kTarBlockSize + RoundUp(name.size() + 1, kTarBlockSize);
    return head + RoundUp(size, kTarBlockSize);
}

unsigned long long TarArchiveSize(unsigned long long entriesSize)
{
    // Two zero blocks end the archive, and the whole archive is padded to a full record.
    return RoundUp(entriesSize + 2 * kTarBlockSize, kTarRecordSize);
}

unsigned long long TarTimeOf(const FILETIME& time)
{
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32)
                                     | time.dwLowDateTime;
    // FILETIME counts 100-ns ticks, 10,000,000 to a second. Times up to 1970 give 0, and later
    // ones are capped at kTarMaxOctal11 so that they fit the time field.
    const unsigned long long seconds = ticks / 10000000ULL;
    if (seconds <= kUnixEpochSeconds)
        return 0;
    const unsigned long long unixSeconds = seconds - kUnixEpochSeconds;
    return unixSeconds > kTarMaxOctal11 ? kTarMaxOctal11 : unixSeconds;
}

unsigned TarModeOf(DWORD attributes, const std::string& name)
{
    // Read-only files get r--r--r--, others rw-rw-rw-; a program extension adds execute for all,
    // so a read-only "RUN.BAT" gets 0100555.
    unsigned mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0100444 : 0100666;
    for (const char* program : { ".exe", ".com", ".bat", ".cmd" }) {
        if (EndsWithNoCase(name, program))
            mode |= 0111;
    }
    return mode;
}

std::string TarBaseName(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // A path ending in a separator, or naming . or .., is stored as "file".
    if (name.empty() || name == "." || name == "..")
        return "file";
    return name;
}

std::string TarMemberNames::Claim(const std::string& baseName)
{
    std::string name = baseName;
    // Names are compared case-insensitively: if "Report.txt" is taken, the next one gets
    // "Report~2.txt", then "Report~3.txt".
    if (Taken(name)) {
        size_t dot = baseName.find_last_of('.');
        if (dot == 0 || dot == std::string::npos)
            dot = baseName.size();   // ".profile" and "README" get the number at the end
        for (unsigned n = 2;; ++n) {
            name = baseName.substr(0, dot) + "~" + std::to_string(n) + baseName.substr(dot);
            if (!Taken(name))
                break;
        }
    }
    // Kept in lower case, so "A.TXT" and "a.txt" count as the same name.
    m_taken.insert(LowerCase(name));
    return name;
}

bool TarMemberNames::Taken(const std::string& name) const
{
    return m_taken.count(LowerCase(name)) != 0;
}
