// Checksums of the platform library: Adler-32 and MD5.

#include "kri/checksum.h"

#include <cmath>
#include <cstring>

#include "kri/string_utilities.h"

// Computes two checksums over bytes. The Adler-32 feeders all end in FeedByte, which updates the
// running value, so the sum depends only on the order of the bytes and not on how they are split
// between calls. MD5 takes a whole buffer at once: Calculate runs the full blocks through
// Md5Transform, then one or two padded ones, and stores the state in hash, which ToHexString
// prints.
static constexpr uint32_t kAdler32Modulus = 65521;

void Adler32Sum::FeedByte(uint8_t byte)
{
    uint32_t s1 = value & 0xFFFF;
    uint32_t s2 = (value >> 16) & 0xFFFF;
    s1 = (s1 + byte) % kAdler32Modulus;
    // Takes s1 after its update, which makes the sum depend on byte order. From the start value 1,
    // the byte 97 gives s1 = 98 and s2 = 98, so value becomes 0x00620062.
    s2 = (s2 + s1) % kAdler32Modulus;
    value = (s2 << 16) | s1;
}

void Adler32Sum::FeedBlock(const uint8_t *data, int length)
{
    for (int i = 0; i < length; ++i)
        FeedByte(data[i]);
}

void Adler32Sum::FeedInt(uint32_t number)
{
    // Shifts instead of a memory copy keep the sum the same on little-endian and big-endian
    // machines.
    FeedByte(static_cast<uint8_t>(number >> 24));
    FeedByte(static_cast<uint8_t>(number >> 16));
    FeedByte(static_cast<uint8_t>(number >> 8));
    FeedByte(static_cast<uint8_t>(number));
}

void Adler32Sum::FeedFloat(float number)
{
    FeedByte(number < 0 ? '-' : '+');

    int exponent = 0;
    // Infinity and NaN have no fraction that fits an int; they feed the value x86 truncation
    // gives them, so sums stay defined and equal on every machine.
    uint32_t mantissa = 0x80000000u;
    if (std::isfinite(number))
    {
        // The fraction is below 1, so the product stays below 2^30 and fits an int. For -2.5 the
        // sign byte is '-', the fraction 0.625, the exponent 2 and the mantissa 671088640; zero
        // gives 0 for both ints.
        const double fraction = std::frexp(std::fabs(static_cast<double>(number)), &exponent);
        mantissa = static_cast<uint32_t>(static_cast<int32_t>(fraction * 1073741824.0));
    }
    FeedInt(static_cast<uint32_t>(exponent));
    FeedInt(mantissa);
}

void Adler32Sum::FeedCString(const char *text)
{
    for (; *text != 0; ++text)
        FeedByte(static_cast<uint8_t>(*text));
}

// ---------------------------------------------------------------------------------------------
// MD5 (RFC 1321)

struct Md5State
{
    uint32_t a, b, c, d;
};

// Shift amounts of the 64 steps, four per round.
static constexpr uint8_t kMd5Shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The sine table: floor(abs(sin(i + 1)) * 2^32).
static constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

static uint32_t RotateLeft(uint32_t x, int count)
{
    // The count must be 1 to 31, since 0 would shift right by the full 32 bits, which is
    // undefined; the shift table holds 4 to 23.
    return (x << count) | (x >> (32 - count));
}

static uint32_t ReadLittleEndian32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

static void WriteLittleEndian32(uint8_t *bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

// The standard transform of one 64-byte block.
static void Md5Transform(Md5State &state, const uint8_t *block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = ReadLittleEndian32(block + 4 * i);

    uint32_t a = state.a, b = state.b, c = state.c, d = state.d;
    for (int step = 0; step < 64; ++step)
    {
        const int round = step / 16;
        uint32_t mix;
        int word_index;
        switch (round)
        {
            case 0:
                mix = (b & c) | (~b & d);
                word_index = step;
                break;
            case 1:
                mix = (d & b) | (~d & c);
                // Each round reads all 16 words once, in its own order: here steps 16, 17 and 18
                // take words 1, 6 and 11.
                word_index = (5 * step + 1) % 16;
                break;
            case 2:
                mix = b ^ c ^ d;
                word_index = (3 * step + 5) % 16;
                break;
            default:
                mix = c ^ (b | ~d);
                word_index = (7 * step) % 16;
                break;
        }
        // Computed before the registers move, because it needs the old a; the unsigned sums wrap
        // modulo 2^32, as MD5 requires.
        const uint32_t rotated =
            RotateLeft(a + mix + kMd5Sines[step] + words[word_index], kMd5Shifts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the incoming state chains the blocks, so they must be transformed in order.
    state.a += a;
    state.b += b;
    state.c += c;
    state.d += d;
}

Md5Digest::Md5Digest()
{
    std::memset(hash, 0, sizeof(hash));
}

void Md5Digest::Calculate(const uint8_t *data, uint32_t length)
{
    Md5State state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

    uint32_t position = 0;
    // Subtracting avoids the wrap that position + 64 could hit near the top of 32 bits. A length
    // of 130 runs two blocks here and leaves 2 bytes.
    for (; length - position >= 64; position += 64)
        Md5Transform(state, data + position);

    // The remainder, the 0x80 marker, zero padding and the length in bits fill one or two blocks.
    uint8_t tail[128] = {};
    const uint32_t remainder = length - position;
    if (remainder > 0)
        std::memcpy(tail, data + position, remainder);
    tail[remainder] = 0x80;
    // The marker takes 1 byte and the bit length 8, so a remainder of 55 just fills one block,
    // while 56 needs a second.
    const uint32_t tail_size = remainder < 56 ? 64 : 128;
    // Counted in 64 bits, so inputs of 512 MiB and more still get the standard digest.
    const uint64_t bit_length = static_cast<uint64_t>(length) * 8;
    // The length goes into the last 8 bytes of the final block, least significant byte first.
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 8 + i] = static_cast<uint8_t>(bit_length >> (8 * i));
    for (uint32_t block = 0; block < tail_size; block += 64)
        Md5Transform(state, tail + block);

    WriteLittleEndian32(hash + 0, state.a);
    WriteLittleEndian32(hash + 4, state.b);
    WriteLittleEndian32(hash + 8, state.c);
    WriteLittleEndian32(hash + 12, state.d);
}

std::string Md5Digest::ToHexString() const
{
    std::string text;
    text.reserve(32);
    for (const uint8_t byte : hash)
        text += FormatText("%02x", byte);
    return text;
}
