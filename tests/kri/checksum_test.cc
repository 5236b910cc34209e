// Adler-32 running sums and MD5 digests.

#include "kri/checksum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The pointer goes into the string's own buffer. A literal argument makes a temporary that lives
// only until the end of the full expression, so the call must stand inside the statement that uses
// the bytes.
const uint8_t *Bytes(const std::string &text)
{
    return reinterpret_cast<const uint8_t *>(text.data());
}

// Bytes 'a', 'b', ... 'z', 'a', ... of the given length.
std::vector<uint8_t> Alphabet(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>('a' + i % 26);
    return bytes;
}

std::string Md5Hex(const uint8_t *data, uint32_t length)
{
    Md5Digest digest;
    digest.Calculate(data, length);
    return digest.ToHexString();
}

// Feeds one byte at a time, which gives the other feeding methods a plain sum to be compared with.
uint32_t SumOfBytes(const std::vector<uint8_t> &bytes)
{
    Adler32Sum sum;
    for (const uint8_t byte : bytes)
        sum.FeedByte(byte);
    return sum.value;
}
}  // namespace

TEST(Adler32Test, StartsAtOneAndGivesThePublishedSumOfAbc)
{
    Adler32Sum sum;
    EXPECT_EQ(sum.value, 1u);
    sum.FeedCString("");
    EXPECT_EQ(sum.value, 1u);
    // The sum runs on from 1, as the empty text added nothing. The low half becomes 1 + 97 + 98 +
    // 99 = 295 (0x127), the high half 98 + 196 + 295 = 589 (0x24D).
    sum.FeedCString("abc");
    EXPECT_EQ(sum.value, 0x024D0127u);

    Adler32Sum block;
    block.FeedBlock(Bytes("abc"), 3);
    EXPECT_EQ(block.value, 0x024D0127u);
}

TEST(Adler32Test, BlockOfNoBytesOrNegativeLengthLeavesTheSum)
{
    Adler32Sum sum;
    sum.FeedBlock(Bytes("abc"), 0);
    sum.FeedBlock(Bytes("abc"), -5);
    EXPECT_EQ(sum.value, 1u);
}

TEST(Adler32Test, BothHalvesWrapAtTheModulus)
{
    // 5000 bytes of 0xFF push s1 and s2 past 65521 many times over.
    const std::vector<uint8_t> bytes(5000, 0xFF);
    // The reference reduces after each byte, so both halves stay below 65521 and the shifted high
    // half still fits in 32 bits.
    uint64_t s1 = 1, s2 = 0;
    for (const uint8_t byte : bytes)
    {
        s1 = (s1 + byte) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    EXPECT_EQ(SumOfBytes(bytes), static_cast<uint32_t>((s2 << 16) | s1));
}

TEST(Adler32Test, IntegerFeedsItsBytesMostSignificantFirst)
{
    Adler32Sum sum;
    sum.FeedInt(0x01020304u);
    EXPECT_EQ(sum.value, SumOfBytes({1, 2, 3, 4}));
    // Low half 1 + 1 + 2 + 3 + 4 = 11, high half 2 + 4 + 7 + 11 = 24. Another byte order would
    // keep the low half and change the high one.
    EXPECT_EQ(sum.value, 0x0018000Bu);
}

TEST(Adler32Test, FloatFeedsSignExponentAndFraction)
{
    struct Case
    {
        float value;
        uint8_t sign;
        uint32_t exponent;
        uint32_t fraction;  // fraction in [0.5, 1) times 2^30
    };
    // 1.0 is 0.5 * 2^1, so it feeds exponent 1 and 2^29; 0.25 is 0.5 * 2^-1, whose exponent wraps
    // to 0xFFFFFFFF. Both zeros feed '+'. NaN and infinity feed 0x80000000, which no finite
    // fraction reaches, as those stay below 2^30.
    const Case cases[] = {
        {1.0f, '+', 1, 536870912u},
        {-1.0f, '-', 1, 536870912u},
        {0.0f, '+', 0, 0},
        {-0.0f, '+', 0, 0},
        {0.25f, '+', static_cast<uint32_t>(-1), 536870912u},
        {-3.0f, '-', 2, 805306368u},  // 0.75 * 2^30
        {std::numeric_limits<float>::quiet_NaN(), '+', 0, 0x80000000u},
        {-std::numeric_limits<float>::infinity(), '-', 0, 0x80000000u},
    };
    for (const Case &c : cases)
    {
        Adler32Sum fed;
        fed.FeedFloat(c.value);
        Adler32Sum expected;
        expected.FeedByte(c.sign);
        expected.FeedInt(c.exponent);
        expected.FeedInt(c.fraction);
        EXPECT_EQ(fed.value, expected.value) << "value " << c.value;
    }
}

TEST(Md5Test, NewDigestIsAllZero)
{
    EXPECT_EQ(Md5Digest().ToHexString(), std::string(32, '0'));
}

TEST(Md5Test, KnownDigestsOfShortTexts)
{
    // A null pointer is accepted when the length is 0.
    EXPECT_EQ(Md5Hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex(Bytes("abc"), 3), "900150983cd24fb0d6963f7d28e17f72");
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Md5Hex(Bytes(fox), static_cast<uint32_t>(fox.size())),
              "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Md5Test, LengthsAroundTheBlockBoundariesMatchMd5sum)
{
    // Expected values from the md5sum program over the same bytes.
    struct Case
    {
        size_t length;
        const char *hex;
    };
    // MD5 appends a 0x80 byte and an 8-byte length. 55 bytes just fill one 64-byte block (55 + 1 +
    // 8), while 56 spill into a second; 119 and 120 do the same one block later.
    const Case cases[] = {
        {55, "0d7ae056b2f015cd7dc67494efd658f1"},  {56, "31fcfb5165169eb55898e7e4cf34d19a"},
        {63, "1b30c0670c15e7da3c2ba7bce77ebe99"},  {64, "a2eaf6295c32adc403865fd96a2f182b"},
        {65, "eba2cce0ca8df47e62414a736b3105a2"},  {119, "b05187e08da41fa3ef16bd56afaafd99"},
        {120, "62af9b597a9f55e16ab2b897387fc052"}, {1000, "303fb697b589019cb3edba04b794e575"},
    };
    for (const Case &c : cases)
    {
        const std::vector<uint8_t> bytes = Alphabet(c.length);
        EXPECT_EQ(Md5Hex(bytes.data(), static_cast<uint32_t>(bytes.size())), c.hex)
            << c.length << " bytes";
    }
}

TEST(Md5Test, InputOf512MiBCountsItsBitLengthIn64Bits)
{
    // 2^29 bytes is 2^32 bits: a 32-bit bit count would wrap to 0 and give a wrong digest.
    const uint32_t length = 512u * 1024 * 1024;
    uint8_t *zeros = static_cast<uint8_t *>(std::calloc(length, 1));
    // Stops the test here when the allocation fails, before the null pointer is hashed with a
    // nonzero length.
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(Md5Hex(zeros, length), "aa559b4e3523a6c931f08f4df52d58f2");
    std::free(zeros);
}
