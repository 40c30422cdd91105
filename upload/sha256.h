// SHA-256 of a stream of bytes, fed in pieces of any size as they are written, so that an
// archive's checksum comes from the one pass that writes it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

class Sha256 {
public:
    Sha256();
    // Adds `count` bytes.
    void Update(const void* data, size_t count);
    // The digest of everything added so far, as 64 lower-case hex digits (the form sha256sum
    // prints); more may be added afterwards.
    std::string HexDigest() const;
    void Reset();

    // Whether whole blocks are compressed with the processor's SHA instructions (where it has
    // them); tests switch them off to prove the plain rounds too.
    static bool UsesShaInstructions();
    static void UseShaInstructions(bool use);

private:
    void Compress(const uint8_t* blocks, size_t count);
    void CompressOne(const uint8_t* block);

    uint32_t m_state[8];
    uint8_t m_block[64];
    size_t m_used;
    uint64_t m_length;   // bytes added
};
