/*
 * Decodes Ogg Vorbis data held in memory to interleaved float frames for the audio kit. Opening
 * wraps the bytes in a memory file, which libvorbisfile reads through the callbacks here, and
 * takes the channels and rate from the stream. Reads and seeks then go through the operations
 * table and keep the source's cursor in step. Closing undoes the open in reverse order and must be
 * given the allocation callbacks that the open had.
 */
#include "morv/sound/ogg_vorbis_source.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <new>

#include "kri/file.h"

namespace
{
using audio_kit::AllocationCallbacks;
using audio_kit::ChannelPosition;
using audio_kit::DataSource;
using audio_kit::DecoderConfig;
using audio_kit::Result;
using audio_kit::SampleFormat;

// One open stream. It is built by placement new in memory from AllocateSource, so it has to end in
// FreeSource and not in a plain delete.
struct OggVorbisSource : DataSource
{
    SampleFormat format = audio_kit::kSampleFormatFloat32;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    // Frames from the start of the stream: ReadOgg adds what it delivered, and a successful
    // SeekOgg sets it.
    uint64_t cursor = 0;
    MemFile *memory_file = nullptr;
    OggVorbis_File vorbis;
    // Tells the clean-up whether vorbis was opened and needs ov_clear.
    bool vorbis_open = false;
    // Recorded by the open from callbacks, which the program never uses.
    audio_kit::DecoderReadCallback read_callback = nullptr;
    audio_kit::DecoderSeekCallback seek_callback = nullptr;
    audio_kit::DecoderTellCallback tell_callback = nullptr;
    void *stream = nullptr;
};

void *AllocateSource(const AllocationCallbacks *allocation)
{
    void *memory = (allocation != nullptr && allocation->allocate != nullptr)
                       ? allocation->allocate(sizeof(OggVorbisSource), allocation->user_data)
                       : ::operator new(sizeof(OggVorbisSource), std::nothrow);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(OggVorbisSource));
    return memory;
}

void FreeSource(OggVorbisSource *source, const AllocationCallbacks *allocation)
{
    // Placement new has no matching delete, so the destructor is called by hand before the memory
    // goes back to the allocator it came from.
    source->~OggVorbisSource();
    if (allocation != nullptr && allocation->free != nullptr)
        allocation->free(source, allocation->user_data);
    else
        ::operator delete(source);
}

// libvorbisfile's callbacks over the memory file.
size_t ReadMemoryFile(void *buffer, size_t size, size_t count, void *file)
{
    // A zero size would divide by zero below.
    if (size == 0)
        return 0;
    const unsigned int got =
        static_cast<File *>(file)->ReadBytes(buffer, static_cast<unsigned int>(size * count));
    // As with fread, the answer counts whole items: 38 bytes read at a size of 4 give 9.
    return got / size;
}

int SeekMemoryFile(void *file, ogg_int64_t offset, int whence)
{
    // The whence value goes on to Seek unchanged, so the kSeekpoint constants have to equal
    // SEEK_SET, SEEK_CUR and SEEK_END.
    if (whence != kSeekpointStart && whence != kSeekpointCurrent && whence != kSeekpointEnd)
        return -1;
    return static_cast<File *>(file)->Seek(static_cast<int>(offset), whence) ? 0 : -1;
}

// ov_clear calls this, and the memory file is deleted just after it; deleting here as well would
// free it twice.
int CloseMemoryFile(void *) { return 0; }  // the source owns the file

long TellMemoryFile(void *file) { return static_cast<File *>(file)->Tell(); }

Result ReadOgg(DataSource *base, void *frames_out, uint64_t frame_count, uint64_t *frames_read)
{
    OggVorbisSource *source = static_cast<OggVorbisSource *>(base);
    *frames_read = 0;
    if (source->format != audio_kit::kSampleFormatFloat32)
        return audio_kit::kAtEnd;
    float *out = static_cast<float *>(frames_out);
    uint64_t done = 0;
    // One ov_read_float call may give fewer frames than asked, so the loop goes on until the
    // request is filled or nothing more comes.
    while (done < frame_count)
    {
        float **pcm = nullptr;
        int link = 0;
        const uint64_t left = frame_count - done;
        // Limits one request to 4096 frames, which also keeps the count within an int: with 10000
        // frames left it asks for 4096.
        const int want = left > 4096 ? 4096 : static_cast<int>(left);
        const long got = ov_read_float(&source->vorbis, &pcm, want, &link);
        // 0 is the end of the stream and a negative result an error; both end the loop and keep
        // the frames already decoded.
        if (got < 1)
            break;
        for (long j = 0; j < got; j++)
        {
            // libvorbisfile gives one array per channel, while the kit takes interleaved frames.
            // In stereo, with done at 100, sample j = 2 of channel 1 goes to out[205].
            for (uint32_t i = 0; i < source->channels; i++)
                out[(done + j) * source->channels + i] = pcm[i][j];
        }
        done += static_cast<uint64_t>(got);
    }
    source->cursor += done;
    *frames_read = done;
    // A short read still succeeds; the end is reported only by a call that gets no frame at all.
    return done > 0 ? audio_kit::kSuccess : audio_kit::kAtEnd;
}

Result SeekOgg(DataSource *base, uint64_t frame_index)
{
    OggVorbisSource *source = static_cast<OggVorbisSource *>(base);
    // On failure the cursor keeps its old value.
    if (ov_pcm_seek(&source->vorbis, static_cast<ogg_int64_t>(frame_index)) != 0)
        return audio_kit::kError;
    source->cursor = frame_index;
    return audio_kit::kSuccess;
}

Result OggFormat(DataSource *base, SampleFormat *format, uint32_t *channels, uint32_t *sample_rate,
                 ChannelPosition *channel_map, size_t channel_map_capacity)
{
    const OggVorbisSource *source = static_cast<const OggVorbisSource *>(base);
    *format = audio_kit::kSampleFormatFloat32;
    *channels = source->channels;
    *sample_rate = source->sample_rate;
    // Vorbis has its own channel order, for example left, centre, right for three channels, so the
    // standard map would send channels to the wrong speakers.
    audio_kit::GetChannelMap(audio_kit::kChannelOrderVorbis, source->channels, channel_map,
                             channel_map_capacity);
    return audio_kit::kSuccess;
}

Result OggCursor(DataSource *base, uint64_t *cursor)
{
    *cursor = static_cast<OggVorbisSource *>(base)->cursor;
    return audio_kit::kSuccess;
}

Result OggLength(DataSource *base, uint64_t *length)
{
    // Link -1 asks for the total over all the logical streams in the data; a negative answer is an
    // error.
    const ogg_int64_t total = ov_pcm_total(&static_cast<OggVorbisSource *>(base)->vorbis, -1);
    if (total <= 0)
    {
        *length = 0;
        return audio_kit::kInvalidData;
    }
    *length = static_cast<uint64_t>(total);
    return audio_kit::kSuccess;
}

const audio_kit::DataSourceOperations kOggOperations = {ReadOgg, SeekOgg, OggFormat, OggCursor,
                                                        OggLength};

Result OpenOggFromCallbacks(void *, audio_kit::DecoderReadCallback read,
                            audio_kit::DecoderSeekCallback seek, audio_kit::DecoderTellCallback tell,
                            void *stream, const DecoderConfig *,
                            const AllocationCallbacks *allocation, DataSource **backend)
{
    if (read == nullptr || seek == nullptr)
        return audio_kit::kInvalidArguments;
    void *memory = AllocateSource(allocation);
    if (memory == nullptr)
        return audio_kit::kOutOfMemory;
    OggVorbisSource *source = new (memory) OggVorbisSource();
    source->read_callback = read;
    source->seek_callback = seek;
    source->tell_callback = tell;
    source->stream = stream;
    // Nothing decodes from callbacks: the program opens Ogg data only from memory.
    source->InitDataSource(nullptr);
    *backend = source;
    return audio_kit::kSuccess;
}

Result OpenOggFromMemory(void *, const void *data, size_t size, const DecoderConfig *,
                         const AllocationCallbacks *allocation, DataSource **backend)
{
    // MemFile takes its size as an int, and 0x7FFFFFFF is the largest that fits.
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF)
        return audio_kit::kInvalidArguments;
    void *memory = AllocateSource(allocation);
    if (memory == nullptr)
        return audio_kit::kOutOfMemory;
    OggVorbisSource *source = new (memory) OggVorbisSource();
    source->format = audio_kit::kSampleFormatFloat32;
    source->InitDataSource(&kOggOperations);
    source->memory_file =
        new MemFile(static_cast<const uint8_t *>(data), static_cast<int>(size), true);
    // The order is that of the fields of ov_callbacks: read, seek, close, tell.
    const ov_callbacks callbacks = {ReadMemoryFile, SeekMemoryFile, CloseMemoryFile,
                                    TellMemoryFile};
    vorbis_info *info = nullptr;
    if (ov_open_callbacks(source->memory_file, &source->vorbis, nullptr, 0, callbacks) == 0)
    {
        source->vorbis_open = true;
        info = ov_info(&source->vorbis, -1);
    }
    // A failed open also ends here, since info is then still null.
    if (info == nullptr || info->channels < 1 ||
        info->channels > static_cast<int>(audio_kit::kMaximumChannels) || info->rate <= 0)
    {
        // ov_clear still uses the memory file through the close callback, so it comes before the
        // delete.
        if (source->vorbis_open)
            ov_clear(&source->vorbis);
        delete source->memory_file;
        FreeSource(source, allocation);
        return audio_kit::kInvalidData;
    }
    source->channels = static_cast<uint32_t>(info->channels);
    source->sample_rate = static_cast<uint32_t>(info->rate);
    *backend = source;
    return audio_kit::kSuccess;
}

void CloseOgg(void *, DataSource *backend, const AllocationCallbacks *allocation)
{
    OggVorbisSource *source = static_cast<OggVorbisSource *>(backend);
    // A source opened from callbacks has no open vorbis and a null memory_file, so for it this
    // step is skipped and the delete does nothing.
    if (source->vorbis_open)
        ov_clear(&source->vorbis);
    delete source->memory_file;
    source->InitDataSource(nullptr);
    FreeSource(source, allocation);
}
}  // namespace

const audio_kit::DecodingBackendOperations kOggVorbisBackend = {
    OpenOggFromCallbacks, OpenOggFromMemory, CloseOgg};

audio_kit::DecoderConfig MakeOggVorbisDecoderConfig()
{
    // Static because the returned configuration keeps a pointer to this array.
    static const audio_kit::DecodingBackendOperations *const kBackends[] = {&kOggVorbisBackend};
    audio_kit::DecoderConfig config =
        audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatFloat32, 0, 0);
    // Vorbis names no built-in decoder, so data the source refuses is refused outright.
    config.encoding = audio_kit::kEncodingFormatVorbis;
    config.custom_backends = kBackends;
    config.custom_backend_count = 1;
    return config;
}
