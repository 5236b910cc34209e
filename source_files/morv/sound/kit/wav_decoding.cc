// The built-in WAV decoder: RIFF WAVE files of PCM or float samples, read in memory.

#include <cstring>
#include <new>

#include "morv/sound/kit/builtin_decoders.h"

namespace audio_kit
{
namespace
{
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// Twelve bytes: the RIFF tag, a 32-bit size that InitWav does not read, and the WAVE tag. The
// first chunk header follows straight after.
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kFormatChunkMinimum = 16;
constexpr size_t kExtensibleFormatBytes = 26;  // the sub-format's first two bytes end here

uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before its shift: a top byte of 0x80 or more shifted by 24 as a
// plain int would run into the sign bit.
uint32_t ReadU32(const uint8_t *p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The samples pointer borrows the caller's file bytes and nothing is copied, so those bytes must
// outlive the source. The cursor stays within 0 to frame_count, which ReadWav relies on.
struct WavSource : DataSource
{
    const uint8_t *samples = nullptr;  // the data chunk
    uint64_t frame_count = 0;
    uint64_t cursor = 0;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t bytes_per_sample = 0;
    bool is_float = false;
};

// Turns one stored little-endian sample into a float of about -1 to 1. Float samples pass through
// unscaled and unclamped, copied with memcpy because the data chunk need not be aligned for a
// float.
float DecodeSample(const WavSource &wav, const uint8_t *p)
{
    if (wav.is_float)
    {
        float value;
        std::memcpy(&value, p, sizeof(value));
        return value;
    }
    switch (wav.bytes_per_sample)
    {
    case 1:
        // 8-bit samples are unsigned: 0 gives -1.0 and 255 gives 1.0.
        return p[0] / 127.5f - 1.0f;
    case 2:
        return static_cast<int16_t>(ReadU16(p)) / 32768.0f;
    case 3:
        // The three bytes fill the top of a 32-bit word so that their sign bit lands in bit 31,
        // and the 32-bit divisor then fits. Bytes 00 00 80 become 0x80000000, which is -1.0.
        return static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) |
                                    (uint32_t{p[2]} << 24)) /
               2147483648.0f;
    default:
        return static_cast<int32_t>(ReadU32(p)) / 2147483648.0f;
    }
}

Result ReadWav(DataSource *source, void *frames_out, uint64_t frame_count, uint64_t *frames_read)
{
    WavSource *wav = static_cast<WavSource *>(source);
    // Cannot wrap below zero, since SeekWav refuses an index past the end and a read advances by
    // no more than what is left.
    const uint64_t left = wav->frame_count - wav->cursor;
    const uint64_t count = frame_count < left ? frame_count : left;
    const size_t frame_bytes = size_t{wav->bytes_per_sample} * wav->channels;
    float *out = static_cast<float *>(frames_out);
    const uint8_t *in = wav->samples + wav->cursor * frame_bytes;
    for (uint64_t i = 0; i < count * wav->channels; i++)
        out[i] = DecodeSample(*wav, in + i * wav->bytes_per_sample);
    wav->cursor += count;
    *frames_read = count;
    // A short read at the end still succeeds; the read after it finds nothing left and reports the
    // end.
    return count == 0 ? kAtEnd : kSuccess;
}

Result SeekWav(DataSource *source, uint64_t frame_index)
{
    WavSource *wav = static_cast<WavSource *>(source);
    // An index equal to frame_count is accepted and makes the next read report the end.
    if (frame_index > wav->frame_count)
        return kInvalidArguments;
    wav->cursor = frame_index;
    return kSuccess;
}

// Reports float whatever the file stores, because ReadWav has already converted the samples.
Result WavFormat(DataSource *source, SampleFormat *format, uint32_t *channels,
                 uint32_t *sample_rate, ChannelPosition *channel_map, size_t channel_map_capacity)
{
    const WavSource *wav = static_cast<const WavSource *>(source);
    return ReportFloatFormat(wav->channels, wav->sample_rate, format, channels, sample_rate,
                             channel_map, channel_map_capacity);
}

Result WavCursor(DataSource *source, uint64_t *cursor)
{
    *cursor = static_cast<WavSource *>(source)->cursor;
    return kSuccess;
}

Result WavLength(DataSource *source, uint64_t *length)
{
    *length = static_cast<WavSource *>(source)->frame_count;
    return kSuccess;
}

const DataSourceOperations kWavOperations = {ReadWav, SeekWav, WavFormat, WavCursor, WavLength};

// The fmt chunk's fields into the source; false for a layout this reader does not play.
bool ReadFormatChunk(const uint8_t *chunk, size_t size, WavSource *wav)
{
    if (size < kFormatChunkMinimum)
        return false;
    uint16_t tag = ReadU16(chunk);
    wav->channels = ReadU16(chunk + 2);
    wav->sample_rate = ReadU32(chunk + 4);
    const uint16_t bits = ReadU16(chunk + 14);
    if (tag == kWaveFormatExtensible)
    {
        if (size < kExtensibleFormatBytes)
            return false;
        // An extensible header keeps the real format tag at offset 24, and the checks below apply
        // to that tag.
        tag = ReadU16(chunk + 24);
    }
    wav->is_float = tag == kWaveFormatFloat;
    if (tag != kWaveFormatPcm && !(wav->is_float && bits == 32))
        return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    wav->bytes_per_sample = bits / 8;
    return wav->channels >= 1 && wav->channels <= kMaximumChannels && wav->sample_rate > 0;
}

// Walks the chunks until it reaches a data chunk that follows a playable fmt chunk, skipping the
// others. The decoder config and allocation callbacks are ignored.
Result InitWav(void *, const void *data, size_t size, const DecoderConfig *,
               const AllocationCallbacks *, DataSource **backend)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (size < kRiffHeaderBytes || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return kInvalidFile;
    WavSource *wav = new (std::nothrow) WavSource();
    if (wav == nullptr)
        return kOutOfMemory;
    bool have_format = false;
    bool have_data = false;
    size_t position = kRiffHeaderBytes;
    while (!have_data && size - position >= kChunkHeaderBytes)
    {
        const uint8_t *chunk = bytes + position;
        const size_t left = size - position - kChunkHeaderBytes;
        const size_t declared = ReadU32(chunk + 4);
        const size_t chunk_size = declared < left ? declared : left;  // a cut file plays its part
        if (std::memcmp(chunk, "fmt ", 4) == 0)
            have_format = ReadFormatChunk(chunk + kChunkHeaderBytes, chunk_size, wav);
        else if (std::memcmp(chunk, "data", 4) == 0 && have_format)
        {
            wav->samples = chunk + kChunkHeaderBytes;
            // Rounds down to whole frames: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
            // frames.
            wav->frame_count = chunk_size / (size_t{wav->bytes_per_sample} * wav->channels);
            have_data = true;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte. If the file ends
        // without that byte, position passes size by one, and the check below stops the loop
        // before size - position wraps around.
        position += kChunkHeaderBytes + chunk_size + (chunk_size & 1);
        if (position > size)
            break;
    }
    if (!have_data)
    {
        delete wav;
        return kInvalidData;
    }
    wav->InitDataSource(&kWavOperations);
    *backend = wav;
    return kSuccess;
}

// Pairs with the plain new in InitWav, so the allocation callbacks play no part here either.
void UninitWav(void *, DataSource *backend, const AllocationCallbacks *)
{
    delete static_cast<WavSource *>(backend);
}
}  // namespace

// The empty first entry is the one for opening through callbacks: this backend opens from memory
// only.
const DecodingBackendOperations kWavDecodingBackend = {nullptr, InitWav, UninitWav};
}  // namespace audio_kit
