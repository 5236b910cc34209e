// IT sample data: every storage form the format has, written by the test (the compressed
// forms through its own IT block encoder), read back into the sample's blocks as signed
// values; the conversions that give no data; samples longer than their image.

#include "kxp/it_sample_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "kxp/module_packers.h"

namespace
{
// Each test builds a file image in memory, describes it with a sample header, runs
// ReadItSampleData over it and inspects the sample that comes back. The image starts with filler
// up to this offset, and AppendChannel then adds the channels one after another, the whole left
// channel before the right. SampleHeader points at the same offset, so image and header agree
// unless a test changes the offset itself. Expected values stay signed throughout: AppendChannel
// converts its own copy to the stored form, and ChannelValues widens what was read for a direct
// comparison.
constexpr uint32_t kDataOffset = 50;

// A repeatable random walk: the same seed gives the same values, so a test can compare against
// them later. Most steps are small (-5 to 5 for 8-bit), but every 97th frame, starting with frame
// 0, may move by up to half the range, which gives the encoder both narrow and wide differences.
std::vector<int32_t> Signal(uint32_t frames, bool sixteen_bit, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int32_t> values(frames);
    const int32_t range = sixteen_bit ? 65536 : 256;
    int32_t level = 0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const int32_t jump = i % 97 == 0 ? range / 2 : range / 64 + 1;
        // The range is a power of two, so the mask wraps the walk instead of clamping it: in 8
        // bits, level 2 with a step of -5 becomes 253. The level stays in 0 to range - 1 until it
        // is centred on zero below.
        level = (level + static_cast<int32_t>(random() % (2 * jump + 1)) - jump) & (range - 1);
        values[i] = level - range / 2;  // signed
    }
    return values;
}

// Appends the low byte first, then the high byte for 16 bits. Negative values keep their two's
// complement bits: -2 becomes FE FF. The same helper writes the length word of compressed blocks.
void AppendValue(std::vector<uint8_t> *bytes, int32_t value, bool sixteen_bit)
{
    bytes->push_back(static_cast<uint8_t>(value));
    if (sixteen_bit)
    {
        bytes->push_back(static_cast<uint8_t>(value >> 8));
    }
}

// One channel in the file's form: offset for unsigned data, then raw or in compressed blocks.
void AppendChannel(std::vector<uint8_t> *file, std::vector<int32_t> values, uint8_t flags,
                   uint8_t convert)
{
    const bool sixteen_bit = (flags & kxp::kItSample16Bit) != 0;
    if (!(convert & kxp::kItConvertSigned))
    {
        for (int32_t &value : values)
        {
            // Moves the signed range up to start at zero, so -128 is stored as 0 and 127 as 255.
            // This comes before compression, where the narrowing to int8_t or int16_t keeps the
            // same low bits.
            value += sixteen_bit ? 0x8000 : 128;
        }
    }
    if (!(flags & kxp::kItSampleCompressed))
    {
        for (const int32_t value : values)
        {
            AppendValue(file, value, sixteen_bit);
        }
        return;
    }
    // A block covers 0x8000 bytes of decoded samples, hence half as many frames at 16 bits. Every
    // block is encoded on its own, and the last one may be shorter.
    const size_t per_block = sixteen_bit ? 0x4000 : 0x8000;
    for (size_t start = 0; start < values.size(); start += per_block)
    {
        const size_t end = std::min(values.size(), start + per_block);
        std::vector<int32_t> block(values.begin() + start, values.begin() + end);
        if (convert & kxp::kItConvertDelta)
        {
            // IT 2.15 integrates the decoded block once more: encode its differences.
            for (size_t i = block.size(); i-- > 1;)
            {
                // Walking backwards keeps block[i - 1] unchanged until it has been subtracted: 5,
                // 8, 6 becomes 5, 3, -2. The first value stays whole because the sum restarts with
                // each block. A difference too wide for the sample type wraps when narrowed, and
                // adding it up in the same width wraps it back.
                block[i] -= block[i - 1];
            }
        }
        std::vector<uint8_t> bits;
        if (sixteen_bit)
        {
            bits = kxp_test::EncodeIt16(std::vector<int16_t>(block.begin(), block.end()));
        }
        else
        {
            bits = kxp_test::EncodeIt8(std::vector<int8_t>(block.begin(), block.end()));
        }
        // The byte count in front of a block is always 16 bits wide, also for 8-bit samples.
        AppendValue(file, static_cast<int32_t>(bits.size()), true);
        file->insert(file->end(), bits.begin(), bits.end());
    }
}

// Uses the length and width the sample has after reading, so a changed length gives a vector of
// another size and the comparison fails. The data must hold length_ frames.
std::vector<int32_t> ChannelValues(const kxp::ItSample &sample, const void *data)
{
    std::vector<int32_t> values(sample.length_);
    for (uint32_t i = 0; i < sample.length_; ++i)
    {
        values[i] = (sample.flags_ & kxp::kItSample16Bit) ? static_cast<const int16_t *>(data)[i]
                                                          : static_cast<const int8_t *>(data)[i];
    }
    return values;
}

// Expects the block to be laid out as 16 bytes, the sample data, then 16 more bytes. data_bytes
// counts one channel in bytes, not frames; a wrong count would test sample data or miss the tail.
bool PaddingIsZero(const uint8_t *block, size_t data_bytes)
{
    for (size_t i = 0; i < 16; ++i)
    {
        if (block[i] != 0 || block[16 + data_bytes + i] != 0)
        {
            return false;
        }
    }
    return true;
}

kxp::ItSample SampleHeader(uint8_t flags, uint8_t convert, uint32_t frames)
{
    kxp::ItSample sample;
    // The flag starts out set, so a test can see the reader clear it when there is no data.
    sample.flags_ = flags | kxp::kItSampleHasData;
    sample.convert_ = convert;
    sample.length_ = frames;
    sample.file_offset_ = kDataOffset;
    return sample;
}

TEST(ItSampleData, EveryStorageFormReadsBackAsSignedValues)
{
    using namespace kxp;
    struct Case
    {
        const char *name;
        uint8_t flags;
        uint8_t convert;
        uint32_t frames;
    };
    // The compressed lengths sit around block edges: 0x8000 + 100 needs a second, short block,
    // 0x4000 * 2 fills two blocks exactly, and 0x4000 + 1 leaves a single frame for the last one.
    const Case cases[] = {
        {"8-bit signed", 0, kItConvertSigned, 1000},
        {"8-bit unsigned", 0, 0, 1000},
        {"16-bit unsigned", kItSample16Bit, 0, 1000},
        {"16-bit signed stereo", kItSample16Bit | kItSampleStereo, kItConvertSigned, 999},
        {"8-bit unsigned stereo", kItSampleStereo, 0, 3},
        {"IT 2.14 8-bit", kItSampleCompressed, kItConvertSigned, 0x8000 + 100},
        {"IT 2.15 8-bit stereo", kItSampleCompressed | kItSampleStereo,
         kItConvertSigned | kItConvertDelta, 0x8000 + 7},
        {"IT 2.14 16-bit unsigned", kItSampleCompressed | kItSample16Bit, 0, 0x4000 * 2},
        {"IT 2.15 16-bit stereo", kItSampleCompressed | kItSample16Bit | kItSampleStereo,
         kItConvertSigned | kItConvertDelta, 0x4000 + 1},
    };
    for (const Case &c : cases)
    {
        const bool sixteen_bit = (c.flags & kItSample16Bit) != 0;
        const bool stereo = (c.flags & kItSampleStereo) != 0;
        const std::vector<int32_t> left = Signal(c.frames, sixteen_bit, 1);
        // Another seed makes the channels differ, so swapped or repeated channels fail the
        // comparison.
        const std::vector<int32_t> right = Signal(c.frames, sixteen_bit, 2);
        std::vector<uint8_t> file(kDataOffset, 0xAA);
        AppendChannel(&file, left, c.flags, c.convert);
        if (stereo)
        {
            AppendChannel(&file, right, c.flags, c.convert);
        }
        file.insert(file.end(), 20, 0x55);  // what follows the sample must not be read as it
        ModuleReader reader(file.data(), static_cast<uint32_t>(file.size()));
        ItSample sample = SampleHeader(c.flags, c.convert, c.frames);
        ASSERT_TRUE(ReadItSampleData(&reader, &sample)) << c.name;
        ASSERT_NE(sample.data_, nullptr) << c.name;
        EXPECT_EQ(sample.length_, c.frames) << c.name;
        EXPECT_EQ(ChannelValues(sample, sample.data_), left) << c.name;
        const size_t data_bytes = c.frames * (sixteen_bit ? 2 : 1);
        EXPECT_TRUE(PaddingIsZero(sample.data_block_.get(), data_bytes)) << c.name;
        if (stereo)
        {
            ASSERT_NE(sample.data_right_, nullptr) << c.name;
            EXPECT_EQ(ChannelValues(sample, sample.data_right_), right) << c.name;
            EXPECT_TRUE(PaddingIsZero(sample.data_right_block_.get(), data_bytes)) << c.name;
        }
        else
        {
            EXPECT_EQ(sample.data_right_, nullptr) << c.name;
        }
    }
}

TEST(ItSampleData, SamplesWithoutData)
{
    using namespace kxp;
    // There are 100 bytes after the offset, enough for 10 frames, so the cases with a valid offset
    // give no data because of their convert value or length, not for lack of bytes.
    const std::vector<uint8_t> file(kDataOffset + 100, 1);
    struct Case
    {
        const char *name;
        uint8_t flags;
        uint8_t convert;
        uint32_t frames;
        uint32_t offset;
    };
    // The last offset lies so near the top of 32 bits that adding 16 or more would wrap it to a
    // small number.
    const Case cases[] = {
        {"convert 4 without compression", 0, kItConvertDelta, 10, kDataOffset},
        {"convert 2", 0, 2, 10, kDataOffset},
        {"convert 2 compressed", kItSampleCompressed, 2 | kItConvertSigned, 10, kDataOffset},
        {"length 0", 0, kItConvertSigned, 0, kDataOffset},
        {"offset at the end", 0, kItConvertSigned, 10, kDataOffset + 100},
        {"offset past the end", 0, kItConvertSigned, 10, 0xFFFFFFF0},
    };
    for (const Case &c : cases)
    {
        ModuleReader reader(file.data(), static_cast<uint32_t>(file.size()));
        ItSample sample = SampleHeader(c.flags, c.convert, c.frames);
        sample.file_offset_ = c.offset;
        // Having no data is not a failure: the read succeeds and leaves the sample empty.
        EXPECT_TRUE(ReadItSampleData(&reader, &sample)) << c.name;
        EXPECT_EQ(sample.data_, nullptr) << c.name;
        EXPECT_EQ(sample.data_block_, nullptr) << c.name;
        EXPECT_EQ(sample.flags_ & kItSampleHasData, 0) << c.name;
    }
}

TEST(ItSampleData, NoMoreFramesThanTheImageHolds)
{
    using namespace kxp;
    // Uncompressed: 301 bytes left for a stereo 8-bit sample claiming 2^31 frames: 151 frames,
    // the right channel's last frame zero.
    {
        std::vector<uint8_t> file(kDataOffset, 0);
        for (int i = 0; i < 301; ++i)
        {
            file.push_back(static_cast<uint8_t>(i));
        }
        ModuleReader reader(file.data(), static_cast<uint32_t>(file.size()));
        // Two channels of 2^31 bytes make 2^32, which is 0 in 32-bit arithmetic, so the size has
        // to be limited without that product wrapping.
        ItSample sample = SampleHeader(kItSampleStereo, kItConvertSigned, 0x80000000u);
        ASSERT_TRUE(ReadItSampleData(&reader, &sample));
        EXPECT_EQ(sample.length_, 151u);
        const int8_t *right = static_cast<const int8_t *>(sample.data_right_);
        // The left channel takes bytes 0 to 150, so the right one starts with 151 and has only 150
        // bytes. The cast is needed because 151 reads as -105 in an int8_t.
        EXPECT_EQ(static_cast<uint8_t>(right[0]), 151);
        EXPECT_EQ(static_cast<uint8_t>(right[149]), 300 & 0xFF);
        EXPECT_EQ(right[150], 0);
    }
    // Compressed: two blocks present for a 16-bit sample claiming 0xFFFFFFFF frames:
    // 2 × 0x4000 frames, the second block's values decoded from its bytes.
    {
        std::vector<uint8_t> file(kDataOffset, 0);
        // The signal fills one block and puts 5 frames in the second. The length is still counted
        // in full blocks, so the frames after those 5 have no expected value and are dropped
        // before comparing.
        const std::vector<int32_t> values = Signal(0x4000 + 5, true, 3);
        AppendChannel(&file, values, kItSampleCompressed | kItSample16Bit, kItConvertSigned);
        ModuleReader reader(file.data(), static_cast<uint32_t>(file.size()));
        ItSample sample =
            SampleHeader(kItSampleCompressed | kItSample16Bit, kItConvertSigned, 0xFFFFFFFFu);
        ASSERT_TRUE(ReadItSampleData(&reader, &sample));
        EXPECT_EQ(sample.length_, 0x8000u);
        std::vector<int32_t> read = ChannelValues(sample, sample.data_);
        read.resize(values.size());
        EXPECT_EQ(read, values);
    }
    // Compressed with the block cut short: what the bits do not hold decodes from zero bits.
    {
        std::vector<uint8_t> file(kDataOffset, 0);
        const std::vector<int32_t> values = Signal(2000, false, 4);
        AppendChannel(&file, values, kItSampleCompressed, kItConvertSigned);
        // Only the bits are shortened; the length word in front of the block still gives the full
        // size. The comparison below therefore stops at frame 1000, ahead of the cut.
        file.resize(file.size() - 200);
        ModuleReader reader(file.data(), static_cast<uint32_t>(file.size()));
        ItSample sample = SampleHeader(kItSampleCompressed, kItConvertSigned, 2000);
        ASSERT_TRUE(ReadItSampleData(&reader, &sample));
        EXPECT_EQ(sample.length_, 2000u);
        const std::vector<int32_t> read = ChannelValues(sample, sample.data_);
        EXPECT_EQ(std::vector<int32_t>(read.begin(), read.begin() + 1000),
                  std::vector<int32_t>(values.begin(), values.begin() + 1000));
        EXPECT_EQ(read[1999], read[1998]);  // zero bits are zero steps
    }
}
}  // namespace
