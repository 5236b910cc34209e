/*
 * Turns the stored bytes of one sample into signed values in the sample's padded blocks.
 * ReadItSampleData seeks to the data, cuts the length to what the image holds, allocates, fills
 * the left and then the right channel from the same advancing reader, and shifts unsigned data
 * last. The length has to be settled first, because the allocation, the byte count and the sign
 * pass all depend on it. Each way out without data goes through DropData, so flags, pointers and
 * blocks never disagree.
 */
#include "kxp/it_sample_data.h"

#include <cstring>
#include <memory>
#include <new>

#include "kxp/module_unpack.h"

namespace kxp
{
namespace
{
constexpr uint32_t kItBlockOutputBytes = 0x8000;
constexpr uint32_t kItScratchBytes = 0x10000;  // holds any block: its byte count is a u16

int BytesPerValue(const ItSample &sample)
{
    return (sample.flags_ & kItSample16Bit) ? 2 : 1;
}

int ChannelCount(const ItSample &sample)
{
    return (sample.flags_ & kItSampleStereo) ? 2 : 1;
}

// Delta is undone in the block decoder alone, so delta on uncompressed data counts as no data, as
// do a zero length and any conversion bit besides signed and delta.
bool IsReadable(const ItSample &sample)
{
    const bool delta_without_compression =
        (sample.convert_ & kItConvertDelta) && !(sample.flags_ & kItSampleCompressed);
    const bool unknown_conversion = (sample.convert_ & ~(kItConvertSigned | kItConvertDelta)) != 0;
    return sample.length_ != 0 && !delta_without_compression && !unknown_conversion;
}

// The frames the image can supply from the reader's position, at most `frames`.
uint32_t FramesPresent(const ModuleReader &reader, const ItSample &sample, uint32_t frames)
{
    const uint64_t bytes_per_frame = BytesPerValue(sample);
    const uint64_t channels = ChannelCount(sample);
    uint64_t present = 0;
    if (!(sample.flags_ & kItSampleCompressed))
    {
        const uint64_t frame_bytes = bytes_per_frame * channels;
        // Rounds up so that a frame cut off by the end of the image still counts: 5 bytes of
        // 16-bit mono give (5 + 1) / 2 = 3 frames.
        present = (reader.remaining() + frame_bytes - 1) / frame_bytes;
    }
    else
    {
        const uint64_t frames_per_block = kItBlockOutputBytes / bytes_per_frame;
        // Blocks over all channels: 40000 stereo frames of 16 bits, at 16384 frames a block, need
        // 3 per channel and 6 in all.
        const uint64_t wanted = channels * ((frames + frames_per_block - 1) / frames_per_block);
        // The block headers are walked on a copy, so the caller's reader still stands at the first
        // block when decoding begins.
        ModuleReader walk = reader;
        uint64_t blocks = 0;
        uint8_t count[2];
        while (blocks < wanted && walk.ReaderRead(count, 2))
        {
            walk.ReaderSkip(count[0] | (count[1] << 8));
            ++blocks;
        }
        present = (blocks / channels) * frames_per_block;
    }
    const uint64_t most = UINT32_MAX / bytes_per_frame;  // the byte length stays a u32
    present = present < most ? present : most;
    return present < frames ? static_cast<uint32_t>(present) : frames;
}

// IT 2.15: a running sum, reset at each block, replaces each value.
template <typename Value>
void IntegrateBlock(Value *values, uint32_t count)
{
    // The sum has the width of the values and wraps with them: in 8 bits, 100 followed by 100
    // becomes -56.
    Value sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        sum = static_cast<Value>(sum + values[i]);
        values[i] = sum;
    }
}

// Decodes one channel's blocks into `destination` until `bytes` are out or the data ends.
void ReadCompressedChannel(ModuleReader *reader, const ItSample &sample, uint8_t *scratch,
                           uint8_t *destination, uint32_t bytes)
{
    const bool sixteen_bit = (sample.flags_ & kItSample16Bit) != 0;
    uint32_t done = 0;
    uint8_t count_bytes[2];
    while (done < bytes && reader->ReaderRead(count_bytes, 2))
    {
        const uint32_t count = count_bytes[0] | (count_bytes[1] << 8);
        // The last block of an image may be cut short, so the decoder is told how many bytes were
        // really read, not how many the header promised.
        const uint32_t held = reader->ReaderReadUpTo(scratch, count);
        // A channel of 70000 bytes comes out as 32768, 32768 and 4464 bytes.
        const uint32_t out =
            bytes - done < kItBlockOutputBytes ? bytes - done : kItBlockOutputBytes;
        if (sixteen_bit)
        {
            int16_t *values = reinterpret_cast<int16_t *>(destination + done);
            DecompressIt16(values, scratch, held, out);
            if (sample.convert_ & kItConvertDelta)
            {
                // `out` counts bytes, hence half as many 16-bit values.
                IntegrateBlock(values, out / 2);
            }
        }
        else
        {
            int8_t *values = reinterpret_cast<int8_t *>(destination + done);
            DecompressIt8(values, scratch, held, out);
            if (sample.convert_ & kItConvertDelta)
            {
                IntegrateBlock(values, out);
            }
        }
        done += out;
    }
}

// Shifts unsigned values so that their middle becomes zero. Byte 0x80 reads as -128, and -256
// narrows to 0; byte 0xFF reads as -1, and -129 narrows to 127.
void MakeSigned(const ItSample &sample, void *data)
{
    if (sample.flags_ & kItSample16Bit)
    {
        int16_t *values = static_cast<int16_t *>(data);
        for (uint32_t i = 0; i < sample.length_; ++i)
        {
            values[i] = static_cast<int16_t>(values[i] - 0x8000);
        }
        return;
    }
    int8_t *values = static_cast<int8_t *>(data);
    for (uint32_t i = 0; i < sample.length_; ++i)
    {
        values[i] = static_cast<int8_t>(values[i] - 128);
    }
}

// Also serves a stereo sample whose left block was allocated before the right one failed.
void DropData(ItSample *sample)
{
    sample->flags_ &= ~kItSampleHasData;
    sample->data_ = nullptr;
    sample->data_right_ = nullptr;
    sample->data_block_.reset();
    sample->data_right_block_.reset();
}
}  // namespace

bool ReadItSampleData(ModuleReader *reader, ItSample *sample)
{
    reader->ReaderSeek(sample->file_offset_);
    if (reader->at_end() || !IsReadable(*sample))
    {
        DropData(sample);
        return true;
    }
    const uint32_t frames = FramesPresent(*reader, *sample, sample->length_);
    if (frames == 0)
    {
        DropData(sample);
        return true;
    }
    // MakeSigned walks length_ values, so a length above the allocated frames would take it past
    // the block.
    sample->length_ = frames;
    const bool stereo = (sample->flags_ & kItSampleStereo) != 0;
    if (!AllocItSampleData(sample, frames) || (stereo && !AllocItSampleDataRight(sample, frames)))
    {
        DropData(sample);
        return false;
    }
    const uint32_t bytes = frames * BytesPerValue(*sample);  // FramesPresent keeps this in range
    uint8_t *channels[2] = {static_cast<uint8_t *>(sample->data_),
                            static_cast<uint8_t *>(sample->data_right_)};
    if (sample->flags_ & kItSampleCompressed)
    {
        // The nothrow form turns a shortage of memory into a false return instead of an exception.
        // Both channels share the buffer.
        std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kItScratchBytes]);
        if (!scratch)
        {
            DropData(sample);
            return false;
        }
        for (int channel = 0; channel < ChannelCount(*sample); ++channel)
        {
            ReadCompressedChannel(reader, *sample, scratch.get(), channels[channel], bytes);
        }
    }
    else
    {
        for (int channel = 0; channel < ChannelCount(*sample); ++channel)
        {
            reader->ReaderReadUpTo(channels[channel], bytes);
        }
    }
    if (!(sample->convert_ & kItConvertSigned))
    {
        for (int channel = 0; channel < ChannelCount(*sample); ++channel)
        {
            MakeSigned(*sample, channels[channel]);
        }
    }
    return true;
}
}  // namespace kxp
