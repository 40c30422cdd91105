// MD5 message digest (RFC 1321) and the digest of a file's contents as 32 lower-case hex
// digits, used by the driver-file report so that support staff can tell builds apart.
#pragma once
#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];          // message length in bits, low word first
    unsigned char buffer[64];   // input not yet making a whole block
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, size_t length);
// Writes the 16-byte digest and clears the context.
void Md5Final(unsigned char digest[16], Md5Context* context);

// The read size that suits the digest: large reads cost fewer system calls.
const DWORD kMd5ReadSize = 256 * 1024;

// The digest of the whole file at `path` as 32 lower-case hex digits and a NUL in `hex` (33
// characters). The file is opened with read, write and delete sharing, since the client keeps
// its logs open. False, with `hex` emptied, when the file cannot be opened or a read fails
// part-way: a digest of part of a file is never written.
bool FileMd5Hex(const char* path, char* hex);

// Feeds the open `file` from its current position to its end into `context`, reading through
// `buffer` (`size` bytes). False when a read fails part-way.
bool Md5UpdateFromFile(Md5Context* context, HANDLE file, unsigned char* buffer, DWORD size);

// Finishes `context` and writes the digest's text form (32 lower-case hex digits and a NUL).
void Md5FinalHex(Md5Context* context, char* hex);

// Opens `path` for FileMd5Hex and the driver-file report: read access, sharing read, write and
// delete, sequential reading. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenFileForDigest(const char* path);
