// MD5 as in RFC 1321. The block function works on whole blocks straight from the caller's
// buffer, so a large read is digested without being copied.
#include "md5.h"

#include <windows.h>
#include <string.h>

#include <memory>

namespace {

// Windows runs little-endian only, so a block's words are its bytes as they lie.
inline uint32_t LoadWord(const unsigned char* bytes)
{
    uint32_t word;
    // memcpy rather than a pointer cast, so a block may start at any byte of the caller's buffer,
    // aligned or not.
    memcpy(&word, bytes, sizeof word);
    return word;
}

// Shifting a 32-bit value by 32 is undefined, so `bits` must lie in 1 to 31; every MD5_STEP below
// passes 4 to 23.
inline uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// The four auxiliary functions, in forms that need fewer operations than the RFC's.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Uses the `x` array of the enclosing block loop. Each step rewrites only its first word argument;
// the callers rotate the roles of a, b, c and d so every word is updated in turn.
#define MD5_STEP(f, a, b, c, d, k, s, t) \
    (a) = RotateLeft((a) + f((b), (c), (d)) + x[k] + (t), (s)) + (b)

// Digests `blocks` whole 64-byte blocks from `data` into `state`; any partial block is the
// caller's to keep. The state stays in locals across blocks and is stored once at the end, so zero
// blocks leaves it as it was.
void Md5Blocks(uint32_t state[4], const unsigned char* data, size_t blocks)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadWord(data + 4 * i);
        // Kept so the block's result can be added to the state it started from once all 64 steps
        // are done.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Round one takes the message words in order, 0 to 15.
        MD5_STEP(MD5_F, a, b, c, d,  0,  7, 0xd76aa478u);
        MD5_STEP(MD5_F, d, a, b, c,  1, 12, 0xe8c7b756u);
        MD5_STEP(MD5_F, c, d, a, b,  2, 17, 0x242070dbu);
        MD5_STEP(MD5_F, b, c, d, a,  3, 22, 0xc1bdceeeu);
        MD5_STEP(MD5_F, a, b, c, d,  4,  7, 0xf57c0fafu);
        MD5_STEP(MD5_F, d, a, b, c,  5, 12, 0x4787c62au);
        MD5_STEP(MD5_F, c, d, a, b,  6, 17, 0xa8304613u);
        MD5_STEP(MD5_F, b, c, d, a,  7, 22, 0xfd469501u);
        MD5_STEP(MD5_F, a, b, c, d,  8,  7, 0x698098d8u);
        MD5_STEP(MD5_F, d, a, b, c,  9, 12, 0x8b44f7afu);
        MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1u);
        MD5_STEP(MD5_F, b, c, d, a, 11, 22, 0x895cd7beu);
        MD5_STEP(MD5_F, a, b, c, d, 12,  7, 0x6b901122u);
        MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193u);
        MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438eu);
        MD5_STEP(MD5_F, b, c, d, a, 15, 22, 0x49b40821u);

        // Round two takes word (1 + 5i) mod 16 at step i: 1, 6, 11, 0, 5 and so on.
        MD5_STEP(MD5_G, a, b, c, d,  1,  5, 0xf61e2562u);
        MD5_STEP(MD5_G, d, a, b, c,  6,  9, 0xc040b340u);
        MD5_STEP(MD5_G, c, d, a, b, 11, 14, 0x265e5a51u);
        MD5_STEP(MD5_G, b, c, d, a,  0, 20, 0xe9b6c7aau);
        MD5_STEP(MD5_G, a, b, c, d,  5,  5, 0xd62f105du);
        MD5_STEP(MD5_G, d, a, b, c, 10,  9, 0x02441453u);
        MD5_STEP(MD5_G, c, d, a, b, 15, 14, 0xd8a1e681u);
        MD5_STEP(MD5_G, b, c, d, a,  4, 20, 0xe7d3fbc8u);
        MD5_STEP(MD5_G, a, b, c, d,  9,  5, 0x21e1cde6u);
        MD5_STEP(MD5_G, d, a, b, c, 14,  9, 0xc33707d6u);
        MD5_STEP(MD5_G, c, d, a, b,  3, 14, 0xf4d50d87u);
        MD5_STEP(MD5_G, b, c, d, a,  8, 20, 0x455a14edu);
        MD5_STEP(MD5_G, a, b, c, d, 13,  5, 0xa9e3e905u);
        MD5_STEP(MD5_G, d, a, b, c,  2,  9, 0xfcefa3f8u);
        MD5_STEP(MD5_G, c, d, a, b,  7, 14, 0x676f02d9u);
        MD5_STEP(MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8au);

        // Round three takes word (5 + 3i) mod 16: 5, 8, 11, 14, 1 and so on.
        MD5_STEP(MD5_H, a, b, c, d,  5,  4, 0xfffa3942u);
        MD5_STEP(MD5_H, d, a, b, c,  8, 11, 0x8771f681u);
        MD5_STEP(MD5_H, c, d, a, b, 11, 16, 0x6d9d6122u);
        MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380cu);
        MD5_STEP(MD5_H, a, b, c, d,  1,  4, 0xa4beea44u);
        MD5_STEP(MD5_H, d, a, b, c,  4, 11, 0x4bdecfa9u);
        MD5_STEP(MD5_H, c, d, a, b,  7, 16, 0xf6bb4b60u);
        MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70u);
        MD5_STEP(MD5_H, a, b, c, d, 13,  4, 0x289b7ec6u);
        MD5_STEP(MD5_H, d, a, b, c,  0, 11, 0xeaa127fau);
        MD5_STEP(MD5_H, c, d, a, b,  3, 16, 0xd4ef3085u);
        MD5_STEP(MD5_H, b, c, d, a,  6, 23, 0x04881d05u);
        MD5_STEP(MD5_H, a, b, c, d,  9,  4, 0xd9d4d039u);
        MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5u);
        MD5_STEP(MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8u);
        MD5_STEP(MD5_H, b, c, d, a,  2, 23, 0xc4ac5665u);

        // Round four takes word 7i mod 16: 0, 7, 14, 5, 12 and so on.
        MD5_STEP(MD5_I, a, b, c, d,  0,  6, 0xf4292244u);
        MD5_STEP(MD5_I, d, a, b, c,  7, 10, 0x432aff97u);
        MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7u);
        MD5_STEP(MD5_I, b, c, d, a,  5, 21, 0xfc93a039u);
        MD5_STEP(MD5_I, a, b, c, d, 12,  6, 0x655b59c3u);
        MD5_STEP(MD5_I, d, a, b, c,  3, 10, 0x8f0ccc92u);
        MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47du);
        MD5_STEP(MD5_I, b, c, d, a,  1, 21, 0x85845dd1u);
        MD5_STEP(MD5_I, a, b, c, d,  8,  6, 0x6fa87e4fu);
        MD5_STEP(MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0u);
        MD5_STEP(MD5_I, c, d, a, b,  6, 15, 0xa3014314u);
        MD5_STEP(MD5_I, b, c, d, a, 13, 21, 0x4e0811a1u);
        MD5_STEP(MD5_I, a, b, c, d,  4,  6, 0xf7537e82u);
        MD5_STEP(MD5_I, d, a, b, c, 11, 10, 0xbd3af235u);
        MD5_STEP(MD5_I, c, d, a, b,  2, 15, 0x2ad7d2bbu);
        MD5_STEP(MD5_I, b, c, d, a,  9, 21, 0xeb86d391u);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

} // namespace

// The buffer is not cleared: a zero count means it holds no bytes that will be read.
void Md5Init(Md5Context* context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->count[0] = 0;
    context->count[1] = 0;
}

void Md5Update(Md5Context* context, const void* data, size_t length)
{
    const unsigned char* input = static_cast<const unsigned char*>(data);
    // Bytes already held in the buffer, taken from the bit count before it grows: after 100 bytes
    // the count is 800 bits, 800 / 8 = 100, and 100 mod 64 = 36.
    const size_t used = (context->count[0] >> 3) & 63;

    // The bit count is 64 bits wide: add the length's bits to both halves with the carry.
    const unsigned long long bits = static_cast<unsigned long long>(length) << 3;
    const uint32_t low = context->count[0] + static_cast<uint32_t>(bits);
    // An unsigned sum that wraps comes out below the old low word, which signals the carry: a low
    // word of 0xFFFFFFF8 plus one byte (8 bits) gives 0, so the high word gains 1.
    context->count[1] += static_cast<uint32_t>(bits >> 32) + (low < context->count[0] ? 1 : 0);
    context->count[1] += static_cast<uint32_t>(static_cast<unsigned long long>(length) >> 61);
    context->count[0] = low;

    // A partly filled buffer is topped up first. With 36 bytes held, room is 28: a 10-byte input
    // is just stored, while a 100-byte input fills and digests the buffer, then digests one block
    // straight from the input and keeps the last 8 bytes.
    if (used > 0) {
        const size_t room = 64 - used;
        if (length < room) {
            memcpy(context->buffer + used, input, length);
            return;
        }
        memcpy(context->buffer + used, input, room);
        Md5Blocks(context->state, context->buffer, 1);
        input += room;
        length -= room;
    }
    // Whole blocks are digested in place. The remainder, 0 to 63 bytes, goes to the start of the
    // buffer, which is now empty.
    Md5Blocks(context->state, input, length / 64);
    input += length & ~static_cast<size_t>(63);
    memcpy(context->buffer, input, length & 63);
}

void Md5Final(unsigned char digest[16], Md5Context* context)
{
    // The length is captured before padding, because the padding's own Md5Update calls advance the
    // count.
    unsigned char lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<unsigned char>(context->count[0] >> (8 * i));
        lengthBytes[4 + i] = static_cast<unsigned char>(context->count[1] >> (8 * i));
    }
    // One 0x80 byte, zeros up to 56 bytes modulo 64, then the length.
    static const unsigned char kPadding[64] = { 0x80 };
    const size_t used = (context->count[0] >> 3) & 63;
    // With 20 bytes held, 36 padding bytes bring the total to 56. With 60 held, 60 bytes bring it
    // to 120, which spills into a second block. In both cases the 8 length bytes then close a
    // block exactly.
    Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    Md5Update(context, lengthBytes, sizeof lengthBytes);

    // Each state word is written low byte first.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(context->state[i] >> (8 * j));
    }
    // Wiped after use, so Md5Init must run again before the context is reused.
    SecureZeroMemory(context, sizeof *context);
}

HANDLE OpenFileForDigest(const char* path)
{
    // The sequential-scan flag hints the cache to read ahead, which suits a single front-to-back
    // pass.
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool Md5UpdateFromFile(Md5Context* context, HANDLE file, unsigned char* buffer, DWORD size)
{
    // Reads of any length are accepted; only a read of zero bytes on this synchronous handle ends
    // the loop, at end of file.
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, size, &read, nullptr))
            return false;
        if (read == 0)
            return true;
        Md5Update(context, buffer, read);
    }
}

void Md5FinalHex(Md5Context* context, char* hex)
{
    // `hex` must have room for 33 characters.
    unsigned char digest[16];
    Md5Final(digest, context);
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high nibble comes first, so a byte of 0x3a is written as "3a".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    hex[32] = '\0';
}

bool FileMd5Hex(const char* path, char* hex)
{
    // Emptied first, so every failure return leaves an empty string.
    hex[0] = '\0';
    HANDLE file = OpenFileForDigest(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The buffer is on the heap, and unique_ptr frees it on every return.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kMd5ReadSize]);
    Md5Context context;
    Md5Init(&context);
    const bool complete = Md5UpdateFromFile(&context, file, buffer.get(), kMd5ReadSize);
    // The handle is closed whether or not the reads completed, before the result is finished or
    // discarded.
    CloseHandle(file);
    if (complete)
        Md5FinalHex(&context, hex);
    else
        SecureZeroMemory(&context, sizeof context);
    return complete;
}
