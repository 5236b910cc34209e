// Checksums of the platform library: a running Adler-32 sum and the MD5 message digest.
//
// Adler32Sum protects savegame chunks (fed byte by byte), identifies levels (fed with the bytes
// of their lumps) and trigger scripts (fed with integers and text). The word itself is the
// checksum: there is no final step. A new sum is 1 (kAdler32Start); users that restart a sum set
// `value` back to it themselves.
//
// Md5Digest is the RFC 1321 digest, computed in one call over a whole buffer; the WAD reader
// keeps the directory digest as 32 lower-case hexadecimal digits, which WAD fixes match against.

#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kAdler32Start = 1;  // s1 = 1, s2 = 0

struct Adler32Sum
{
    // Low 16 bits s1 (sum of the bytes), high 16 bits s2 (sum of the s1 values), both mod 65521.
    uint32_t value = kAdler32Start;

    void FeedByte(uint8_t byte);
    // Nothing is fed when length is below 1.
    void FeedBlock(const uint8_t *data, int length);
    // Four bytes, most significant first.
    void FeedInt(uint32_t number);
    // Independent of the float layout: a sign byte ('-' below 0, '+' otherwise, also for -0 and
    // NaN), then the binary exponent and the fraction in [0.5, 1) times 2^30 as two ints.
    void FeedFloat(float number);
    // Every byte before the NUL.
    void FeedCString(const char *text);
};

struct Md5Digest
{
    // The digest in standard byte order (state words A, B, C, D, each least significant first).
    uint8_t hash[16];

    Md5Digest();

    // The digest of `length` bytes from `data`, in one call; nothing is allocated.
    void Calculate(const uint8_t *data, uint32_t length);

    // The 16 bytes in order as 32 lower-case hexadecimal digits.
    std::string ToHexString() const;
};
