// The built-in FLAC decoder: libFLAC's stream decoder reading from memory through its
// stream callbacks, one frame decoded at a time as the voice asks for samples.

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <new>
#include <vector>

#include "morv/sound/kit/builtin_decoders.h"

namespace audio_kit
{
namespace
{
// Turns a FLAC stream held in memory into interleaved floats on demand. InitFlac checks the
// signature, has libFLAC read the metadata and sizes one block buffer; ReadFlac then copies from
// that buffer and, when it is used up, has libFLAC decode on. libFLAC works through the callbacks
// here, which get the FlacSource as their client pointer: some serve bytes from memory, while
// WriteBlock, ReadMetadata and ReportError store results in it. Callbacks run inside the libFLAC
// calls, so ReadFlac learns what happened from the fields they changed.
constexpr uint32_t kLargestFlacBlock = 65535;
constexpr int kMaximumIdleSteps = 16;

// The encoded bytes are borrowed, neither copied nor freed here, so they must outlive the source.
struct FlacSource : DataSource
{
    FLAC__StreamDecoder *decoder = nullptr;
    const uint8_t *data = nullptr;
    size_t size = 0;
    // A byte offset into data, never beyond size. It runs ahead of cursor, which counts the frames
    // handed to the reader.
    size_t position = 0;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint32_t bits = 0;
    uint64_t total_frames = 0;  // 0 when the stream does not say
    uint64_t cursor = 0;
    bool failed = false;  // a decode error or a block the stream info did not announce
    // The frames of the last decoded block not yet read.
    std::vector<float> block;
    // Frames from block_index up to block_frames are still unread; when the two are equal the
    // block is used up.
    uint32_t block_frames = 0;
    uint32_t block_index = 0;
};

// On entry bytes holds the room in buffer, on return the number copied. The end is reported only
// once nothing is left, so a short last piece still arrives as a normal read.
FLAC__StreamDecoderReadStatus ReadStream(const FLAC__StreamDecoder *, FLAC__byte buffer[],
                                         size_t *bytes, void *client)
{
    FlacSource *flac = static_cast<FlacSource *>(client);
    const size_t left = flac->size - flac->position;
    if (left == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const size_t count = *bytes < left ? *bytes : left;
    std::memcpy(buffer, flac->data + flac->position, count);
    flac->position += count;
    *bytes = count;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus SeekStream(const FLAC__StreamDecoder *, FLAC__uint64 offset,
                                         void *client)
{
    FlacSource *flac = static_cast<FlacSource *>(client);
    // An offset equal to size is allowed and makes the next read report the end. Anything beyond
    // would make size - position wrap around in ReadStream.
    if (offset > flac->size)
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    flac->position = static_cast<size_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus TellStream(const FLAC__StreamDecoder *, FLAC__uint64 *offset,
                                         void *client)
{
    *offset = static_cast<FlacSource *>(client)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus LengthStream(const FLAC__StreamDecoder *, FLAC__uint64 *length,
                                             void *client)
{
    *length = static_cast<FlacSource *>(client)->size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool AtStreamEnd(const FLAC__StreamDecoder *, void *client)
{
    const FlacSource *flac = static_cast<const FlacSource *>(client);
    return flac->position >= flac->size;
}

FLAC__StreamDecoderWriteStatus WriteBlock(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                          const FLAC__int32 *const buffer[], void *client)
{
    FlacSource *flac = static_cast<FlacSource *>(client);
    const uint32_t frames = frame->header.blocksize;
    // The block room was made for the stream's own format; a frame of another shape is
    // corrupt data as far as this voice is concerned.
    if (frame->header.channels != flac->channels || frames > kLargestFlacBlock ||
        size_t{frames} * flac->channels > flac->block.size())
    {
        flac->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // A frame header may leave the sample size at 0, which means the one in the stream info
    // applies.
    const uint32_t bits = frame->header.bits_per_sample != 0 ? frame->header.bits_per_sample
                                                             : flac->bits;
    // Maps full scale to -1 .. 1: 16 bits divide by 32768, so -32768 becomes -1.0 and 16384
    // becomes 0.5. The shift is unsigned because 32-bit samples need 1 << 31, and sizes outside 1
    // to 32 are scaled as 16 bits.
    const float scale = 1.0f / static_cast<float>(1u << (bits > 0 && bits <= 32 ? bits - 1 : 15));
    for (uint32_t i = 0; i < frames; i++)
    {
        // libFLAC delivers one array per channel; the block is interleaved, so stereo frame 3
        // lands at indexes 6 and 7.
        for (uint32_t c = 0; c < flac->channels; c++)
            flac->block[size_t{i} * flac->channels + c] = static_cast<float>(buffer[c][i]) * scale;
    }
    flac->block_frames = frames;
    flac->block_index = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Runs while InitFlac reads the metadata, before the block is allocated from the channel count
// stored here. Without a stream info block channels stays 0, and InitFlac refuses the stream.
void ReadMetadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    FlacSource *flac = static_cast<FlacSource *>(client);
    flac->channels = metadata->data.stream_info.channels;
    flac->sample_rate = metadata->data.stream_info.sample_rate;
    flac->bits = metadata->data.stream_info.bits_per_sample;
    flac->total_frames = metadata->data.stream_info.total_samples;
}

// Takes effect at the next refill: frames already decoded are still handed out, then reading stops
// until a seek clears the flag.
void ReportError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client)
{
    static_cast<FlacSource *>(client)->failed = true;
}

// Fills frames_out across block borders: with blocks of 4096, a request for 6000 takes 4096 frames
// from one and 1904 from the next. A stream that ends or fails midway gives a short count with
// kSuccess; kAtEnd comes only when no frame was read, which includes a request for 0 frames.
Result ReadFlac(DataSource *source, void *frames_out, uint64_t frame_count, uint64_t *frames_read)
{
    FlacSource *flac = static_cast<FlacSource *>(source);
    float *out = static_cast<float *>(frames_out);
    uint64_t done = 0;
    int idle_steps = 0;
    while (done < frame_count)
    {
        if (flac->block_index >= flac->block_frames)
        {
            flac->block_frames = flac->block_index = 0;
            // The comparison relies on libFLAC's order of states, where the end of stream and the
            // error states follow the working ones. A successful process_single may have refilled
            // the block through WriteBlock.
            if (flac->failed ||
                FLAC__stream_decoder_get_state(flac->decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM ||
                !FLAC__stream_decoder_process_single(flac->decoder))
                break;
            // A step that decoded no block (metadata, a lost sync) is tried again a few
            // times, so that a stream of garbage ends instead of spinning.
            if (flac->block_frames == 0)
            {
                // The count covers steps in a row within one call: 16 are tolerated, the 17th ends
                // the read, and a decoded block starts the count again.
                if (++idle_steps > kMaximumIdleSteps)
                    break;
                continue;
            }
            idle_steps = 0;
        }
        const uint64_t available = flac->block_frames - flac->block_index;
        const uint64_t take = frame_count - done < available ? frame_count - done : available;
        std::memcpy(out + done * flac->channels,
                    flac->block.data() + size_t{flac->block_index} * flac->channels,
                    take * flac->channels * sizeof(float));
        flac->block_index += static_cast<uint32_t>(take);
        done += take;
    }
    flac->cursor += done;
    *frames_read = done;
    return done == 0 ? kAtEnd : kSuccess;
}

Result SeekFlac(DataSource *source, uint64_t frame_index)
{
    FlacSource *flac = static_cast<FlacSource *>(source);
    // Emptied before the seek, not after it: libFLAC may deliver the target block through
    // WriteBlock during the seek itself, and clearing later would drop those frames.
    flac->block_frames = flac->block_index = 0;
    flac->failed = false;
    if (!FLAC__stream_decoder_seek_absolute(flac->decoder, frame_index))
    {
        // libFLAC decodes nothing more after a seek error until it is flushed, so this lets a
        // later read or seek work.
        if (FLAC__stream_decoder_get_state(flac->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush(flac->decoder);
        return kError;
    }
    flac->cursor = frame_index;
    return kSuccess;
}

Result FlacFormat(DataSource *source, SampleFormat *format, uint32_t *channels,
                  uint32_t *sample_rate, ChannelPosition *channel_map, size_t channel_map_capacity)
{
    const FlacSource *flac = static_cast<const FlacSource *>(source);
    // WriteBlock has already converted the samples, so the format is float whatever sample size
    // the stream has.
    return ReportFloatFormat(flac->channels, flac->sample_rate, format, channels, sample_rate,
                             channel_map, channel_map_capacity);
}

Result FlacCursor(DataSource *source, uint64_t *cursor)
{
    *cursor = static_cast<FlacSource *>(source)->cursor;
    return kSuccess;
}

Result FlacLength(DataSource *source, uint64_t *length)
{
    *length = static_cast<FlacSource *>(source)->total_frames;
    // A total of 0 means an unknown length, reported as kInvalidData so that it is not taken for
    // an empty stream.
    return *length == 0 ? kInvalidData : kSuccess;
}

const DataSourceOperations kFlacOperations = {ReadFlac, SeekFlac, FlacFormat, FlacCursor,
                                              FlacLength};

// Also cleans up after a failed InitFlac, when the decoder may be null. The decoder holds the
// source as its client pointer, so it goes first; the allocation callbacks play no part because
// the source came from new.
void UninitFlac(void *, DataSource *backend, const AllocationCallbacks *)
{
    FlacSource *flac = static_cast<FlacSource *>(backend);
    if (flac->decoder != nullptr)
        FLAC__stream_decoder_delete(flac->decoder);
    delete flac;
}

Result InitFlac(void *, const void *data, size_t size, const DecoderConfig *,
                const AllocationCallbacks *allocation, DataSource **backend)
{
    // Checked before anything is allocated, so data of another format is turned away cheaply with
    // kInvalidFile; a stream with the signature but unusable contents gives kInvalidData below.
    if (size < 4 || std::memcmp(data, "fLaC", 4) != 0)
        return kInvalidFile;
    FlacSource *flac = new (std::nothrow) FlacSource();
    if (flac == nullptr)
        return kOutOfMemory;
    flac->data = static_cast<const uint8_t *>(data);
    flac->size = size;
    flac->decoder = FLAC__stream_decoder_new();
    // The order matters: the decoder needs its callbacks before it can read metadata, and channels
    // and sample_rate are filled only by that reading. The first failing test skips the rest.
    if (flac->decoder == nullptr ||
        FLAC__stream_decoder_init_stream(flac->decoder, ReadStream, SeekStream, TellStream,
                                         LengthStream, AtStreamEnd, WriteBlock, ReadMetadata,
                                         ReportError, flac) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(flac->decoder) ||
        flac->channels < 1 || flac->channels > kMaximumChannels || flac->sample_rate == 0)
    {
        UninitFlac(nullptr, flac, allocation);
        return kInvalidData;
    }
    // Room for the largest block a stream may hold, made once so that the device thread's
    // reads never allocate.
    flac->block.assign(size_t{kLargestFlacBlock} * flac->channels, 0.0f);
    // Errors reported while the metadata was read are forgiven, since the format proved usable;
    // left set, the flag would make the first ReadFlac return kAtEnd.
    flac->failed = false;
    flac->InitDataSource(&kFlacOperations);
    *backend = flac;
    return kSuccess;
}
}  // namespace

const DecodingBackendOperations kFlacDecodingBackend = {nullptr, InitFlac, UninitFlac};
}  // namespace audio_kit
