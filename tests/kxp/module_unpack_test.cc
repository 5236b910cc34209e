// MMCMP unpacking and IT 2.14 block decoding, on blocks and images the test's own packers make
// and on hand-made bits whose decoded values are worked out by hand.

#include "kxp/module_unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kxp/module_packers.h"

namespace
{
using kxp_test::BitWriter;
using kxp_test::PackBlock;

std::vector<int8_t> Decode8(const std::vector<uint8_t> &block, size_t frames)
{
    std::vector<int8_t> out(frames, 99);
    kxp::DecompressIt8(out.data(), block.data(), block.size(), static_cast<uint32_t>(frames));
    return out;
}

std::vector<int16_t> Decode16(const std::vector<uint8_t> &block, size_t frames)
{
    std::vector<int16_t> out(frames, 99);
    kxp::DecompressIt16(out.data(), block.data(), block.size(), static_cast<uint32_t>(frames * 2));
    return out;
}

// Values whose steps sit at and next to the border of every width the decoder has, each
// followed by a return, then noise: the encoder's widths run through every class.
template <typename Value>
std::vector<Value> BorderSignal(int top_width, int gap, uint32_t seed)
{
    std::vector<int32_t> steps;
    for (int width = 1; width < top_width; ++width)
    {
        const int32_t half = 1 << (width - 1);
        const int32_t low = width <= 6 ? -(half - 1) : -half + gap;
        const int32_t high = width <= 6 ? half - 1 : half - gap - 1;
        for (const int32_t step : {high, high + 1, low, low - 1, 0})
        {
            steps.push_back(step);
        }
    }
    std::vector<Value> values;
    int32_t level = 0;
    for (const int32_t step : steps)
    {
        level += step;
        values.push_back(static_cast<Value>(level));
        level = values.back();
    }
    std::mt19937 random(seed);
    for (int i = 0; i < 3000; ++i)
    {
        const int scale = 1 << (random() % (sizeof(Value) * 8));
        values.push_back(static_cast<Value>(
            values.back() + static_cast<int32_t>(random() % (2 * scale + 1)) - scale));
    }
    return values;
}

TEST(ItDecompression, EncodedBlocksDecodeToTheValuesEncoded)
{
    for (const uint32_t seed : {1u, 2u, 3u})
    {
        const std::vector<int8_t> values8 = BorderSignal<int8_t>(9, 4, seed);
        std::vector<int> widths8;
        EXPECT_EQ(Decode8(kxp_test::EncodeIt8(values8, &widths8), values8.size()), values8);
        for (int width = 1; width <= 9; ++width)
        {
            EXPECT_NE(std::find(widths8.begin(), widths8.end(), width), widths8.end()) << width;
        }
        const std::vector<int16_t> values16 = BorderSignal<int16_t>(17, 8, seed);
        std::vector<int> widths16;
        EXPECT_EQ(Decode16(kxp_test::EncodeIt16(values16, &widths16), values16.size()), values16);
        for (int width = 1; width <= 17; ++width)
        {
            EXPECT_NE(std::find(widths16.begin(), widths16.end(), width), widths16.end()) << width;
        }
    }
}

TEST(ItDecompression, EightBitWidthEightChangeCodes)
{
    BitWriter bits;
    bits.Write(0x107, 9);  // width 9, top bit set: new width (0x107 + 1) & 0xFF = 8
    bits.Write(131, 8);    // border 123: 131 - 123 = 8, not below 8, so width 9
    bits.Write(5, 9);      // value 5
    bits.Write(0x107, 9);  // width 8 again
    bits.Write(124, 8);    // 124 - 123 = 1: width 1
    bits.Write(0, 1);      // delta 0: value 5
    bits.Write(1, 1);      // width 1 escape, then 3 bits k = 2: k + 1 = 3 is at least 1, so 4
    bits.Write(2, 3);
    bits.Write(3, 4);    // delta 3: value 8
    bits.Write(0xF, 4);  // delta -1 at width 4: value 7
    EXPECT_EQ(Decode8(bits.bytes(), 4), (std::vector<int8_t>{5, 5, 8, 7}));
}

TEST(ItDecompression, SixteenBitTopWidthChangeTakesTheLowByte)
{
    BitWriter bits;
    bits.Write(0x10005, 17);  // bit 16 set, low byte 5: width 6
    bits.Write(7, 6);         // value 7
    bits.Write(61, 6);        // -3: value 4
    EXPECT_EQ(Decode16(bits.bytes(), 2), (std::vector<int16_t>{7, 4}));
}

TEST(ItDecompression, BitsPastTheBlockReadAsZero)
{
    // Values 10 and 20 at width 9, then nothing: zero bits are zero deltas.
    BitWriter bits;
    bits.Write(10, 9);
    bits.Write(10, 9);
    EXPECT_EQ(Decode8(bits.bytes(), 5), (std::vector<int8_t>{10, 20, 20, 20, 20}));
    EXPECT_EQ(Decode16({}, 3), (std::vector<int16_t>{0, 0, 0}));
}

TEST(ItDecompression, UnreachableWidthLeavesTheRestZero)
{
    BitWriter bits;
    bits.Write(9, 9);      // value 9
    bits.Write(0x1FF, 9);  // new width (0x1FF + 1) & 0xFF = 0
    bits.Write(0xFF, 8);
    EXPECT_EQ(Decode8(bits.bytes(), 3), (std::vector<int8_t>{9, 0, 0}));
    BitWriter wide;
    wide.Write(0x1FFFF, 17);  // width 0
    EXPECT_EQ(Decode16(wide.bytes(), 2), (std::vector<int16_t>{0, 0}));
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> TestModule(size_t size, uint32_t seed)
{
    std::vector<uint8_t> module(size);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i)
    {
        // Mostly smooth with jumps, so every code width and the escapes appear.
        module[i] = static_cast<uint8_t>(i % 7 == 0 ? random()
                                                    : (i > 0 ? module[i - 1] + random() % 5 : 0));
    }
    module[40] = 0xFF;  // the 8-bit escape values
    module[41] = 0xF8;
    module[42] = 0xFC;
    return module;
}

bool Unpack(const std::vector<uint8_t> &image, kxp::UnpackedModule *module)
{
    return kxp::UnpackMmcmp(image.data(), image.size(), module);
}

std::vector<uint8_t> Bytes(const kxp::UnpackedModule &module)
{
    return std::vector<uint8_t>(module.bytes.get(), module.bytes.get() + module.length);
}

PackBlock Block(uint16_t flags, std::vector<kxp_test::PackSubBlock> subs, uint16_t bits = 0)
{
    PackBlock block;
    block.flags = flags;
    block.sub_blocks = std::move(subs);
    block.starting_bits = bits;
    if ((flags & kxp_test::kPackPacked) && !(flags & kxp_test::kPackSixteenBit))
    {
        block.table = kxp_test::ScrambledTable();
    }
    return block;
}

TEST(MmcmpUnpacking, PackedImagesUnpackToTheOriginal)
{
    using namespace kxp_test;
    std::vector<uint8_t> module = TestModule(4096, 7);
    // 16-bit words at the extremes for the 16-bit blocks: -0x8000 comes out through its escape.
    for (const size_t at : {2048u, 3000u, 3600u})
    {
        PutU16(&module, at, 0x8000);
        PutU16(&module, at + 2, 0x7FFF);
        PutU16(&module, at + 4, 0x0000);
        PutU16(&module, at + 6, 0xFFFF);
    }
    struct Case
    {
        const char *name;
        std::vector<PackBlock> blocks;
    };
    const std::vector<Case> cases = {
        {"stored, sub-blocks out of order", {Block(0, {{1000, 3096}, {0, 1000}})}},
        {"8-bit through the table",
         {Block(kPackPacked, {{0, 2048}}, 3), Block(kPackPacked, {{2048, 2048}}, 7)}},
        {"8-bit delta, several sub-blocks",
         {Block(kPackPacked | kPackDelta, {{0, 100}, {3000, 1096}, {100, 2900}})}},
        {"16-bit with the offset",
         {Block(0, {{0, 2048}}), Block(kPackPacked | kPackSixteenBit, {{2048, 2048}}, 15)}},
        {"16-bit delta",
         {Block(kPackPacked | kPackSixteenBit | kPackDelta, {{0, 2048}, {2048, 2048}}, 4)}},
        {"16-bit absolute",
         {Block(kPackPacked | kPackSixteenBit | kPackAbsolute, {{2048, 2048}}, 0),
          Block(kPackPacked | kPackDelta, {{0, 2048}}, 0)}},
    };
    for (const Case &c : cases)
    {
        const PackedImage image = PackMmcmp(module, c.blocks);
        kxp::UnpackedModule unpacked;
        ASSERT_TRUE(Unpack(image.bytes, &unpacked)) << c.name;
        EXPECT_EQ(Bytes(unpacked), module) << c.name;
    }
}

TEST(MmcmpUnpacking, SixteenBitEscapeIsMinus0x8000BeforeOffsetOrDelta)
{
    // Width index 15: code 0xFFFF selects width 15 itself, then 4 bits 15 and bit 0 give
    // -0x8000. The block holds one value.
    BitWriter bits;
    bits.Write(0xFFFF, 16);
    bits.Write(15, 4);
    bits.Write(0, 1);
    struct Case
    {
        uint16_t flags;
        uint16_t stored;
    };
    for (const Case c : {Case{kxp_test::kPackAbsolute, 0x8000}, Case{0, 0x0000},
                         Case{kxp_test::kPackDelta, 0x8000}})
    {
        std::vector<uint8_t> module(16, 0);
        kxp_test::PackedImage image =
            kxp_test::PackMmcmp(module, {Block(kxp_test::kPackSixteenBit, {{4, 2}}, 15)});
        const size_t header = image.block_offsets[0];
        kxp_test::PutU16(&image.bytes, header + 14,
                         kxp_test::kPackPacked | kxp_test::kPackSixteenBit | c.flags);
        image.bytes.resize(header + 28);
        image.bytes.insert(image.bytes.end(), bits.bytes().begin(), bits.bytes().end());
        kxp::UnpackedModule unpacked;
        ASSERT_TRUE(Unpack(image.bytes, &unpacked));
        EXPECT_EQ(unpacked.bytes[4] | (unpacked.bytes[5] << 8), c.stored) << c.flags;
    }
}

TEST(MmcmpUnpacking, HeaderChecks)
{
    const std::vector<uint8_t> module = TestModule(64, 3);
    const kxp_test::PackedImage good = kxp_test::PackMmcmp(module, {Block(0, {{0, 16}})});
    struct Case
    {
        const char *name;
        size_t offset;  // field to change
        int width;      // 2 or 4 bytes
        uint32_t value;
        bool accepted;
    };
    const Case cases[] = {
        {"unpacked size 16", 14, 4, 16, true},
        {"unpacked size 15", 14, 4, 15, false},
        {"unpacked size 0x8000000", 14, 4, 0x8000000, true},
        {"unpacked size 0x8000001", 14, 4, 0x8000001, false},
        {"header size 14", 8, 2, 14, true},
        {"header size 13", 8, 2, 13, false},
        {"block count 0", 12, 2, 0, false},
        {"block table past the image", 18, 4, static_cast<uint32_t>(good.bytes.size()) - 3, false},
        {"block table offset huge", 18, 4, 0xFFFFFFFE, false},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> image = good.bytes;
        if (c.width == 2)
        {
            kxp_test::PutU16(&image, c.offset, static_cast<uint16_t>(c.value));
        }
        else
        {
            kxp_test::PutU32(&image, c.offset, c.value);
        }
        kxp::UnpackedModule unpacked;
        EXPECT_EQ(Unpack(image, &unpacked), c.accepted) << c.name;
        if (c.accepted)
        {
            EXPECT_EQ(unpacked.length, c.offset == 14 ? c.value : 64u) << c.name;
            EXPECT_EQ(0, std::memcmp(unpacked.bytes.get(), module.data(), 16)) << c.name;
        }
    }
    // Under 256 bytes: an image of 255 bytes is refused, whatever it holds.
    std::vector<uint8_t> short_image(good.bytes.begin(), good.bytes.begin() + 255);
    kxp::UnpackedModule unpacked;
    EXPECT_FALSE(Unpack(short_image, &unpacked));
    EXPECT_FALSE(kxp::UnpackMmcmp(nullptr, 0, &unpacked));
}

TEST(MmcmpUnpacking, DamageKeepsWhatWasUnpacked)
{
    using namespace kxp_test;
    const std::vector<uint8_t> module = TestModule(512, 5);
    std::vector<uint8_t> front(module.begin(), module.begin() + 256);
    front.resize(512, 0);
    // The second block's header points past the image; a third block would still be fine
    // but unpacking has stopped.
    {
        PackedImage image = PackMmcmp(module, {Block(kPackPacked, {{0, 256}}, 2),
                                               Block(0, {{256, 128}}), Block(0, {{384, 128}})});
        PutU32(&image.bytes, 256 + 4, static_cast<uint32_t>(image.bytes.size()) - 10);
        kxp::UnpackedModule unpacked;
        ASSERT_TRUE(Unpack(image.bytes, &unpacked));
        EXPECT_EQ(Bytes(unpacked), front);
    }
    // A sub-block outside the unpacked size ends its block, the next block still unpacks.
    {
        PackedImage image = PackMmcmp(module, {Block(0, {{0, 256}, {256, 256}})});
        PutU32(&image.bytes, image.block_offsets[0] + 28, 400);  // second sub-block at 400
        kxp::UnpackedModule unpacked;
        ASSERT_TRUE(Unpack(image.bytes, &unpacked));
        EXPECT_EQ(Bytes(unpacked), front);
    }
    // Packed bits cut short: the block ends where the image does, nothing after it is written.
    {
        PackedImage image = PackMmcmp(module, {Block(kPackPacked | kPackDelta, {{0, 512}}, 1)});
        image.bytes.resize(image.bytes.size() - 40);
        kxp::UnpackedModule unpacked;
        ASSERT_TRUE(Unpack(image.bytes, &unpacked));
        const std::vector<uint8_t> out = Bytes(unpacked);
        size_t same = 0;
        while (same < out.size() && out[same] == module[same])
        {
            ++same;
        }
        EXPECT_GT(same, 256u);
        EXPECT_LT(same, 512u);
        for (size_t i = same + 1; i < out.size(); ++i)
        {
            EXPECT_EQ(out[i], 0) << i;
        }
    }
    // The end code stops a block before its sub-blocks are full.
    {
        PackBlock ending = Block(kPackPacked, {{0, 256}}, 5);
        ending.end_code_first = true;
        PackedImage image = PackMmcmp(module, {ending, Block(0, {{256, 256}})});
        kxp::UnpackedModule unpacked;
        ASSERT_TRUE(Unpack(image.bytes, &unpacked));
        std::vector<uint8_t> back(256, 0);
        back.insert(back.end(), module.begin() + 256, module.end());
        EXPECT_EQ(Bytes(unpacked), back);
    }
}
}  // namespace

namespace
{
// Every truncation and random byte flips of a packed image either fail or unpack to the
// declared length; random bytes into the IT decoders give every value asked for. Run under the
// sanitizers, this also shows that nothing reads outside the image.
TEST(MmcmpUnpacking, DamagedImagesStayInside)
{
    using namespace kxp_test;
    const std::vector<uint8_t> module = TestModule(1024, 11);
    const PackedImage image = PackMmcmp(
        module, {Block(kPackPacked | kPackDelta, {{0, 256}, {512, 256}}, 2),
                 Block(kPackPacked | kPackSixteenBit, {{256, 256}}, 9), Block(0, {{768, 256}})});
    for (size_t length = 0; length <= image.bytes.size(); ++length)
    {
        const std::vector<uint8_t> cut(image.bytes.begin(), image.bytes.begin() + length);
        kxp::UnpackedModule unpacked;
        if (Unpack(cut, &unpacked))
        {
            EXPECT_EQ(unpacked.length, module.size()) << length;
        }
        else
        {
            EXPECT_LT(length, 256u + 12);
        }
    }
    std::mt19937 random(17);
    for (int round = 0; round < 500; ++round)
    {
        std::vector<uint8_t> damaged = image.bytes;
        for (int flip = 0; flip < 4; ++flip)
        {
            damaged[8 + random() % (damaged.size() - 8)] ^=
                static_cast<uint8_t>(1 + random() % 255);
        }
        kxp::UnpackedModule unpacked;
        if (Unpack(damaged, &unpacked))
        {
            EXPECT_LE(unpacked.length, kxp::kMmcmpMaximumUnpacked);
        }
    }
}

TEST(ItDecompression, RandomBlocksWriteNoMoreThanAsked)
{
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> block(random() % 600);
        for (uint8_t &byte : block)
        {
            byte = static_cast<uint8_t>(random());
        }
        const uint32_t frames = random() % 0x800;
        std::vector<int8_t> out8(frames + 16, 99);
        kxp::DecompressIt8(out8.data(), block.data(), block.size(), frames);
        std::vector<int16_t> out16(frames + 16, 99);
        kxp::DecompressIt16(out16.data(), block.data(), block.size(), frames * 2);
        for (uint32_t i = frames; i < frames + 16; ++i)
        {
            ASSERT_EQ(out8[i], 99);
            ASSERT_EQ(out16[i], 99);
        }
    }
}
}  // namespace
