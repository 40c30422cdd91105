// The tar format's pieces: octal number fields, the header block byte by byte with its
// checksum, long-name entries, sizes, times, modes and member names.
#include "tar_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Building the string from a pointer and a length keeps embedded NULs, so padding is compared byte
// for byte.
std::string Field(const char* block, unsigned offset, unsigned length)
{
    return std::string(block + offset, length);
}

FILETIME FileTimeOf(unsigned long long unixSeconds, long long offsetSeconds = 0)
{
    // 11644473600 is the number of seconds between the FILETIME and Unix epochs, and each second
    // is 10^7 ticks of 100 ns. A negative offsetSeconds wraps in unsigned arithmetic but still
    // gives the right sum, for times before 1970.
    const unsigned long long ticks = (unixSeconds + 11644473600ULL + offsetSeconds) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

} // namespace

TEST(TarFormatTest, NumbersAreOctalRightAlignedWithSpaceAndNul)
{
    // A field of width w holds w-2 octal digits, a space and a NUL. Width 8 gives six digits, so
    // 01234567 loses its top digit. Width 13 gives eleven digits: 513 is 01001 and 2.5 GiB is
    // 024000000000. 0100000000000 needs twelve digits and leaves only zeros.
    const struct {
        unsigned width;
        unsigned long long value;
        const char* expected;   // width bytes, the NUL written as '@'
    } cases[] = {
        { 8, 0, "     0 @" },
        { 8, 0100666, "100666 @" },
        { 8, 07, "     7 @" },
        { 8, 01234567, "234567 @" },             // the high digit is dropped
        { 13, 0, "          0 @" },
        { 13, 513, "       1001 @" },
        { 13, 2684354560ULL, "24000000000 @" },  // 2.5 GiB
        { 13, 077777777777ULL, "77777777777 @" },
        { 13, 0100000000000ULL, "00000000000 @" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        char field[16];
        // The 'x' fill shows any byte written at field[width]. The 16-byte buffer leaves room past
        // the widest case, 13.
        memset(field, 'x', sizeof field);
        FormatTarNumber(field, c.width, c.value);
        std::string got(field, c.width);
        // Only a NUL in the last byte becomes '@'. Anything else becomes '!', so a missing
        // terminator fails the comparison.
        got.back() = got.back() == '\0' ? '@' : '!';
        EXPECT_EQ(c.expected, got);
        EXPECT_EQ('x', field[c.width]) << "writes nothing past its width";
    }
}

TEST(TarFormatTest, HeaderBlockHoldsEveryFieldAndAValidChecksum)
{
    TarMember member = { "report.xml", 0100666, 513, 981173106, '0' };
    char block[512];
    BuildTarHeader(block, member);

    // The offsets follow the tar header: name 0, mode 100, uid 108, gid 116, size 124, mtime 136,
    // checksum 148, type 156, link name 157, magic 257, owner names 265 and 297, then zeros from
    // 329.
    EXPECT_EQ(std::string("report.xml") + std::string(90, '\0'), Field(block, 0, 100));
    EXPECT_EQ(std::string("100666 \0", 8), Field(block, 100, 8));
    EXPECT_EQ(std::string("     0 \0", 8), Field(block, 108, 8));
    EXPECT_EQ(std::string("     0 \0", 8), Field(block, 116, 8));
    // The 12-byte size and time fields hold eleven characters and a trailing space, with no NUL.
    // 01001 is 513, and 07236701562 is 981173106.
    EXPECT_EQ("       1001 ", Field(block, 124, 12));
    EXPECT_EQ(" 7236701562 ", Field(block, 136, 12));
    EXPECT_EQ('0', block[156]);
    EXPECT_EQ(std::string(100, '\0'), Field(block, 157, 100)) << "no link name";
    EXPECT_EQ(std::string("ustar  \0", 8), Field(block, 257, 8));
    EXPECT_EQ(std::string("user") + std::string(28, '\0'), Field(block, 265, 32));
    EXPECT_EQ(std::string("group") + std::string(27, '\0'), Field(block, 297, 32));
    EXPECT_EQ(std::string(512 - 329, '\0'), Field(block, 329, 512 - 329));

    // Six digits, NUL, space; the sum is taken with the field as eight spaces.
    const std::string checksum = Field(block, 148, 8);
    EXPECT_EQ('\0', checksum[6]);
    EXPECT_EQ(' ', checksum[7]);
    // Bytes are summed unsigned, with the checksum field counted as eight spaces, as tar readers
    // check it.
    unsigned long sum = 0;
    for (unsigned i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    EXPECT_EQ(sum, strtoul(checksum.c_str(), nullptr, 8));
    char expected[8];
    FormatTarNumber(expected, 8, sum);
    // Only six bytes are compared, because FormatTarNumber ends in a space and then a NUL, while
    // the checksum field ends in a NUL and then a space.
    EXPECT_EQ(std::string(expected, 6), checksum.substr(0, 6));
}

TEST(TarFormatTest, NamesUpToOneHundredBytesTakeOneBlockLongerOnesALongNameEntry)
{
    // 96 bytes plus ".txt" fills the 100-byte name field exactly. The five data bytes take one
    // block, so the entry is 1024 bytes.
    const std::string hundred(96, 'a');
    TarMember shortMember = { hundred + ".txt", 0100666, 5, 0, '0' };
    const std::string head = BuildTarEntryHead(shortMember);
    ASSERT_EQ(512u, head.size());
    EXPECT_EQ(hundred + ".txt", head.substr(0, 100)) << "exactly 100 bytes, no terminator";
    EXPECT_EQ(512u + 512u, TarEntrySize(shortMember.name, 5));

    // A 120-byte name does not fit, so the entry becomes three blocks: an '@LongLink' header of
    // type 'L' with size 121 (octal 171), a block holding the name and its NUL, and the real
    // header holding the name cut at 100.
    const std::string longName = std::string(116, 'b') + ".log";   // 120 bytes
    TarMember longMember = { longName, 0100444, 700, 5, '0' };
    const std::string longHead = BuildTarEntryHead(longMember);
    ASSERT_EQ(3u * 512u, longHead.size());
    EXPECT_EQ(std::string("././@LongLink\0", 14), longHead.substr(0, 14));
    EXPECT_EQ('L', longHead[156]);
    EXPECT_EQ("        171 ", longHead.substr(124, 12)) << "the name and its NUL: 121 bytes";
    EXPECT_EQ(longName + '\0', longHead.substr(512, 121));
    EXPECT_EQ(std::string(512 - 121, '\0'), longHead.substr(512 + 121, 512 - 121));
    EXPECT_EQ(longName.substr(0, 100), longHead.substr(1024, 100)) << "the real header holds the first 100 bytes";
    EXPECT_EQ('0', longHead[1024 + 156]);
    // The 700 data bytes round up to two blocks: 1536 + 1024.
    EXPECT_EQ(3u * 512u + 1024u, TarEntrySize(longName, 700));
}

TEST(TarFormatTest, ArchivesAreWholeRecordsWithTwoZeroBlocks)
{
    // TarArchiveSize adds two zero blocks (1024 bytes) and rounds up to a 10240-byte record. 9728
    // + 1024 = 10752 takes two records, and 3 GiB + 1024 rounds up to 314573 records.
    const struct {
        unsigned long long entries;
        unsigned long long archive;
    } cases[] = {
        { 0, 10240 },
        { 1024, 10240 },            // one file of 100 bytes: header and one data block
        { 9216, 10240 },            // 18 blocks and the two zero blocks fill one record
        { 9728, 20480 },
        { 3ULL << 30, 3221227520ULL },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        EXPECT_EQ(c.archive, TarArchiveSize(c.entries));
    }
}

TEST(TarFormatTest, TimesAreSecondsSince1970ClampedToTheField)
{
    // Times before 1970, including the all-zero FILETIME, become 0. The largest FILETIME clamps to
    // the eleven-digit maximum, 077777777777.
    const struct {
        FILETIME time;
        unsigned long long expected;
    } cases[] = {
        { FileTimeOf(981173106), 981173106 },              // 2001-02-03 04:05:06
        { FileTimeOf(2208988800ULL), 2208988800ULL },      // 2040: past 32 bits signed
        { FileTimeOf(0), 0 },
        { FileTimeOf(0, -315619200), 0 },                  // 1960
        { { 0, 0 }, 0 },                                   // 1601
        { { 0xFFFFFFFF, 0x7FFFFFFF }, 077777777777ULL },   // far future
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].expected, TarTimeOf(cases[i].time));
    }
}

TEST(TarFormatTest, ModesAreThoseOfTheRuntimesFileStatus)
{
    // The base mode is a regular file with read and write for everyone. The read-only attribute
    // removes the write bits. A .EXE or .cmd extension adds execute bits in any case, but a bare
    // "exe" with no dot does not.
    EXPECT_EQ(0100666u, TarModeOf(FILE_ATTRIBUTE_NORMAL, "a.log"));
    EXPECT_EQ(0100666u, TarModeOf(FILE_ATTRIBUTE_ARCHIVE, "a.log"));
    EXPECT_EQ(0100444u, TarModeOf(FILE_ATTRIBUTE_READONLY, "a.log"));
    EXPECT_EQ(0100777u, TarModeOf(FILE_ATTRIBUTE_NORMAL, "Tool.EXE"));
    EXPECT_EQ(0100555u, TarModeOf(FILE_ATTRIBUTE_READONLY, "run.cmd"));
    EXPECT_EQ(0100666u, TarModeOf(FILE_ATTRIBUTE_NORMAL, "exe"));
}

TEST(TarFormatTest, MemberNamesAreBaseNamesMadeDistinct)
{
    // The name is the text after the last backslash or slash. An empty name, "." or ".." becomes
    // "file", but "..x" is kept.
    EXPECT_EQ("report.xml", TarBaseName("C:\\Data\\Logs\\report.xml"));
    EXPECT_EQ("b.txt", TarBaseName("C:/a/b.txt"));
    EXPECT_EQ("c.txt", TarBaseName("C:\\a/b\\c.txt"));
    EXPECT_EQ("plain", TarBaseName("plain"));
    EXPECT_EQ("file", TarBaseName("C:\\a\\.."));
    EXPECT_EQ("file", TarBaseName("C:\\a\\."));
    EXPECT_EQ("file", TarBaseName("C:\\a\\"));
    EXPECT_EQ("..x", TarBaseName("C:\\a\\..x"));

    // Claimed names are remembered between calls and compared ignoring case. A repeat gets ~N
    // before its last extension, so "app~2.log" collides with "APP~2.LOG" and becomes app~2~2.log.
    // A name without an extension, or with only a leading dot, gets the suffix at its end.
    TarMemberNames names;
    const struct {
        const char* base;
        const char* expected;
    } claims[] = {
        { "app.log", "app.log" },
        { "APP.LOG", "APP~2.LOG" },   // Windows unpackers ignore case
        { "app.log", "app~3.log" },
        { "app~2.log", "app~2~2.log" },
        { "README", "README" },
        { "readme", "readme~2" },
        { ".profile", ".profile" },
        { ".profile", ".profile~2" },
        { "a.tar.gz", "a.tar.gz" },
        { "a.tar.gz", "a.tar~2.gz" },
    };
    for (const auto& claim : claims) {
        SCOPED_TRACE(claim.base);
        EXPECT_EQ(claim.expected, names.Claim(claim.base));
    }
}
