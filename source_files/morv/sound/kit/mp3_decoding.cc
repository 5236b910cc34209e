// The built-in MP3 decoder: libmpg123 reading from memory through its replaceable reader,
// giving 32-bit float frames as the voice asks for them.

#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "morv/sound/kit/builtin_decoders.h"

namespace audio_kit
{
namespace
{
// Decodes an MP3 held in memory and serves it as a data source. InitMp3 allocates an Mp3Source and
// OpenMp3 sets up its handle; from then on libmpg123 fetches compressed bytes through ReadStream
// and SeekStream, with the Mp3Source as their client pointer. The functions in kMp3Operations work
// on the same handle and keep a cursor in decoded frames. The compressed bytes are referenced, not
// copied, so they must outlive the source. UninitMp3 releases a source whether its opening failed
// or it has served its time.
struct Mp3Source : DataSource
{
    mpg123_handle *handle = nullptr;
    const uint8_t *data = nullptr;
    size_t size = 0;
    // Byte offset of the reader callbacks in data, unrelated to cursor, which counts decoded
    // frames.
    size_t position = 0;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    // In frames; 0 when libmpg123 cannot tell the length.
    uint64_t length = 0;
    uint64_t cursor = 0;
};

// position stays at or below size, so the subtraction cannot wrap. With 10 bytes left, a request
// for 4096 copies 10 and the next call returns 0, which libmpg123 takes as the end of the stream.
mpg123_ssize_t ReadStream(void *client, void *buffer, size_t bytes)
{
    Mp3Source *mp3 = static_cast<Mp3Source *>(client);
    const size_t left = mp3->size - mp3->position;
    const size_t count = bytes < left ? bytes : left;
    std::memcpy(buffer, mp3->data + mp3->position, count);
    mp3->position += count;
    return static_cast<mpg123_ssize_t>(count);
}

// Follows lseek: the new offset on success, -1 with the position untouched on refusal. Seeking
// exactly to size is allowed and leaves nothing to read.
off_t SeekStream(void *client, off_t offset, int whence)
{
    Mp3Source *mp3 = static_cast<Mp3Source *>(client);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(mp3->position);
    else if (whence == SEEK_END)
        base = static_cast<off_t>(mp3->size);
    else if (whence != SEEK_SET)
        return -1;
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(mp3->size))
        return -1;
    mp3->position = static_cast<size_t>(target);
    return target;
}

Result ReadMp3(DataSource *source, void *frames_out, uint64_t frame_count, uint64_t *frames_read)
{
    Mp3Source *mp3 = static_cast<Mp3Source *>(source);
    const size_t frame_bytes = size_t{mp3->channels} * sizeof(float);
    uint8_t *out = static_cast<uint8_t *>(frames_out);
    uint64_t done = 0;
    while (done < frame_count)
    {
        size_t got = 0;
        const int status = mpg123_read(mp3->handle, out + done * frame_bytes,
                                       (frame_count - done) * frame_bytes, &got);
        // Counted before the status is judged, because the call that reports the end of the stream
        // can still deliver its last bytes.
        done += got / frame_bytes;
        // The output format is fixed at the open, so a new format is only news.
        if (status == MPG123_NEW_FORMAT && got == 0)
            continue;
        if (status != MPG123_OK || got == 0)
            break;
    }
    mp3->cursor += done;
    *frames_read = done;
    // A short read is still a success; the end is reported by the next call, which finds nothing.
    return done == 0 ? kAtEnd : kSuccess;
}

Result SeekMp3(DataSource *source, uint64_t frame_index)
{
    Mp3Source *mp3 = static_cast<Mp3Source *>(source);
    // libmpg123 seeks in samples per channel, which are frames here, so the index needs no
    // scaling. The cursor moves only when the seek succeeds.
    if (mpg123_seek(mp3->handle, static_cast<off_t>(frame_index), SEEK_SET) < 0)
        return kError;
    mp3->cursor = frame_index;
    return kSuccess;
}

Result Mp3Format(DataSource *source, SampleFormat *format, uint32_t *channels,
                 uint32_t *sample_rate, ChannelPosition *channel_map, size_t channel_map_capacity)
{
    const Mp3Source *mp3 = static_cast<const Mp3Source *>(source);
    return ReportFloatFormat(mp3->channels, mp3->sample_rate, format, channels, sample_rate,
                             channel_map, channel_map_capacity);
}

Result Mp3Cursor(DataSource *source, uint64_t *cursor)
{
    *cursor = static_cast<Mp3Source *>(source)->cursor;
    return kSuccess;
}

Result Mp3Length(DataSource *source, uint64_t *length)
{
    *length = static_cast<Mp3Source *>(source)->length;
    return kSuccess;
}

const DataSourceOperations kMp3Operations = {ReadMp3, SeekMp3, Mp3Format, Mp3Cursor, Mp3Length};

void UninitMp3(void *, DataSource *backend, const AllocationCallbacks *)
{
    Mp3Source *mp3 = static_cast<Mp3Source *>(backend);
    // The handle is null when OpenMp3 failed at its first step.
    if (mp3->handle != nullptr)
    {
        mpg123_close(mp3->handle);
        mpg123_delete(mp3->handle);
    }
    delete mp3;
}

// Opens the stream in float output of its own rate and channels, then fixes that format so
// the voice's view of the source never changes.
bool OpenMp3(Mp3Source *mp3)
{
    mp3->handle = mpg123_new(nullptr, nullptr);
    if (mp3->handle == nullptr)
        return false;
    mpg123_param(mp3->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    // Clearing the accepted formats and adding back only float ones rules out integer output,
    // which ReadMp3's frame size could not describe.
    mpg123_format_none(mp3->handle);
    const long *rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; i++)
        mpg123_format(mp3->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The reader has to be replaced before the handle is opened. No cleanup callback is given,
    // since UninitMp3 deletes the client object itself.
    if (mpg123_replace_reader_handle(mp3->handle, ReadStream, SeekStream, nullptr) != MPG123_OK ||
        mpg123_open_handle(mp3->handle, mp3) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mp3->handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
        return false;
    // Narrows the choice to the format just found, so a later change of rate or channels in the
    // stream is converted instead of altering the frame size.
    mpg123_format_none(mp3->handle);
    mpg123_format(mp3->handle, rate, channels, encoding);
    mp3->sample_rate = static_cast<uint32_t>(rate);
    mp3->channels = static_cast<uint32_t>(channels);
    // Walks the whole stream to make the length exact rather than estimated, at the cost of a pass
    // over all the data during the open.
    if (mpg123_scan(mp3->handle) != MPG123_OK)
        return false;
    const off_t length = mpg123_length(mp3->handle);
    mp3->length = length > 0 ? static_cast<uint64_t>(length) : 0;
    return true;
}

Result InitMp3(void *, const void *data, size_t size, const DecoderConfig *,
               const AllocationCallbacks *allocation, DataSource **backend)
{
    // A function-local static runs the library setup once, even with concurrent callers, and keeps
    // its result for later calls.
    static const bool library_ready = mpg123_init() == MPG123_OK;
    if (!library_ready || size < 4)
        return kInvalidFile;
    Mp3Source *mp3 = new (std::nothrow) Mp3Source();
    if (mp3 == nullptr)
        return kOutOfMemory;
    mp3->data = static_cast<const uint8_t *>(data);
    mp3->size = size;
    if (!OpenMp3(mp3))
    {
        // Also deletes mp3, so nothing may touch it afterwards; *backend is left unwritten.
        UninitMp3(nullptr, mp3, allocation);
        return kInvalidData;
    }
    mp3->InitDataSource(&kMp3Operations);
    *backend = mp3;
    return kSuccess;
}
}  // namespace

const DecodingBackendOperations kMp3DecodingBackend = {nullptr, InitMp3, UninitMp3};
}  // namespace audio_kit
