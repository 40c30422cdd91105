// MD5: the RFC 1321 test suite through every way of feeding the context, file digests equal to
// md5sum's at the block edges, past the read size and past 2^32 bits, and no digest at all for
// a file that cannot be read whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "gather_fixture.h"
#include "md5.h"

namespace {

// Turns the 16 raw digest bytes into 32 lower-case hex characters.
std::string DigestHex(const unsigned char digest[16])
{
    return Hex(std::string(reinterpret_cast<const char*>(digest), 16));
}

// The digest of `text` fed in pieces of `piece` bytes (0: all at once).
std::string Md5OfText(const std::string& text, size_t piece)
{
    Md5Context context;
    Md5Init(&context);
    if (piece == 0) {
        Md5Update(&context, text.data(), text.size());
    } else {
        // The last piece is whatever remains; for 26 letters in pieces of 7, the updates are 7, 7,
        // 7 and 5 bytes. Empty text with a nonzero piece never calls Md5Update.
        for (size_t done = 0; done < text.size(); done += piece)
            Md5Update(&context, text.data() + done, text.size() - done < piece ? text.size() - done : piece);
    }
    unsigned char digest[16];
    Md5Final(digest, &context);
    return DigestHex(digest);
}

} // namespace

TEST(Md5Test, Rfc1321TestSuiteInWholeAndInPieces)
{
    const struct { const char* text; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Pieces of 1, 7, 63 and 64 bytes straddle the 64-byte block in different ways; the
        // 80-digit text in pieces of 63 is fed as 63 and then 17.
        for (size_t piece : {0, 1, 7, 63, 64}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(c.digest, Md5OfText(c.text, piece));
        }
    }
}

TEST(Md5Test, FileDigestsEqualMd5sumAtEveryBlockEdge)
{
    TempFolder folder("md5 files");
    // The sizes 55 and 56 sit where the padding plus the 8-byte length no longer fit in one block.
    // The other groups are one below, at and one above a boundary. 1000003 leaves 3 bytes past a
    // whole block.
    const size_t sizes[] = {0, 3, 55, 56, 63, 64, 65, 4095, 4096, 4097, 262143, 262144, 262145, 1000003};
    std::string expected;
    for (size_t size : sizes) {
        const std::string name = "f" + std::to_string(size) + ".bin";
        // Seeding with the size makes each file's content differ beyond its length.
        WritePatternFile(folder / name, size, static_cast<unsigned>(size));
        // Starts non-empty so that an output which is never written shows up in the comparison.
        char hex[33] = "unchanged";
        EXPECT_TRUE(FileMd5Hex((folder / name).c_str(), hex)) << name;
        expected += std::string(hex) + "  " + name + "\n";
    }
    // Runs md5sum inside the folder on bare names in the same order, so its lines read "hex  name"
    // exactly like the expected text.
    HostResult md5sum = RunHostCommand("cd " + ShellQuote(UnixPath(folder.path())) + " && md5sum "
        + [&sizes] {
              std::string names;
              for (size_t size : sizes)
                  names += "f" + std::to_string(size) + ".bin ";
              return names;
          }());
    ASSERT_TRUE(md5sum.finished);
    EXPECT_EQ(expected, md5sum.output);
}

TEST(Md5Test, SparseFileOf600MiBEqualsMd5sum)
{
    // Past 2^32 bits, so the bit count's high word matters; sparse, so it costs no disk.
    TempFolder folder("md5 sparse");
    const std::string path = folder / "sparse.bin";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER offset;
    // 600 MiB is 629145600 bytes, or 5033164800 bits, which is more than 2^32 (4294967296). The
    // file ends 4 bytes later, after "tail".
    offset.QuadPart = 600LL * 1024 * 1024;
    SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(file, "tail", 4, &written, nullptr);
    offset.QuadPart = 12345;
    SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    WriteFile(file, "head", 4, &written, nullptr);
    CloseHandle(file);

    char hex[33] = "";
    ASSERT_TRUE(FileMd5Hex(path.c_str(), hex));
    // md5sum reads standard input, so it names the file "-".
    HostResult md5sum = RunHostCommand("md5sum < " + ShellQuote(UnixPath(path)));
    ASSERT_TRUE(md5sum.finished);
    EXPECT_EQ(std::string(hex) + "  -\n", md5sum.output);
}

TEST(Md5Test, AFileTheClientKeepsOpenForWritingIsDigested)
{
    TempFolder folder("md5 open");
    const std::string path = folder / "client.log";
    WriteTextFile(path, "abc");
    // The writer shares reading, writing and deleting, so the digest can succeed only if
    // FileMd5Hex opens with a sharing mode that tolerates an existing writer.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    char hex[33] = "";
    EXPECT_TRUE(FileMd5Hex(path.c_str(), hex));
    EXPECT_STREQ("900150983cd24fb0d6963f7d28e17f72", hex);
    CloseHandle(writer);
}

TEST(Md5Test, AFileThatCannotBeReadWholeGivesNoDigest)
{
    TempFolder folder("md5 locked");
    const std::string path = folder / "locked.bin";
    WritePatternFile(path, 300000);

    {
        SCOPED_TRACE("opened elsewhere without sharing");
        // A share mode of 0 makes every other open fail while this handle is held.
        HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        char hex[33] = "";
        EXPECT_FALSE(FileMd5Hex(path.c_str(), hex));
        // An empty result shows that nothing was written to the output on failure.
        EXPECT_STREQ("", hex);
        CloseHandle(holder);
    }
    {
        // Wine does not enforce byte-range locks on reads, so the failing read comes from a
        // Unix file that opens but cannot be read: the memory of this very process at offset 0.
        SCOPED_TRACE("a read that fails");
        HANDLE opens = CreateFileA("Z:\\proc\\self\\mem", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, opens);
        // The probe confirms the file opens, so the expected failure comes from reading it, not
        // from opening it.
        CloseHandle(opens);
        char hex[33] = "";
        EXPECT_FALSE(FileMd5Hex("Z:\\proc\\self\\mem", hex));
        EXPECT_STREQ("", hex);
    }
    {
        SCOPED_TRACE("missing");
        char hex[33] = "";
        EXPECT_FALSE(FileMd5Hex((folder / "missing.bin").c_str(), hex));
        EXPECT_STREQ("", hex);
    }
}
