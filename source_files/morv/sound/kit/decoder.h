// Decoders: a data source that decodes encoded sound or music from memory.
//
// A decoder tries the custom decoding backends its configuration lists, in order, with
// each backend's user data; the first that accepts the data decodes it. A backend makes a
// data source of its own (its read, seek and format operations do the decoding) and the
// decoder reads through it, converting the sample format when the configuration asks for
// one; channels and rate are always the source's. A backend without an init from memory is
// given read, seek and tell callbacks over the memory instead. After the custom backends
// the built-in decoder of the encoding format is tried (WAV, FLAC, MP3; all three when the
// format is unknown; builtin_decoders.h).
//
// The encoded data must outlive the decoder. Made and uninitialised on the main thread,
// after the voice playing it is gone.

#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "morv/sound/kit/data_source.h"

namespace audio_kit
{
enum EncodingFormat
{
    kEncodingFormatUnknown = 0,  // try every decoder
    kEncodingFormatWav,
    kEncodingFormatFlac,
    kEncodingFormatMp3,
    kEncodingFormatVorbis,
};

enum SeekOrigin
{
    kSeekOriginStart,
    kSeekOriginCurrent,
    kSeekOriginEnd,
};

struct AllocationCallbacks
{
    void *user_data = nullptr;
    void *(*allocate)(size_t size, void *user_data) = nullptr;
    void (*free)(void *pointer, void *user_data) = nullptr;
};

// A custom backend's record, value-initialised in memory from the allocation callbacks (the
// global heap when they give none); null when the allocation fails.
template <typename Record>
Record *NewBackendRecord(const AllocationCallbacks *allocation)
{
    void *memory = allocation != nullptr && allocation->allocate != nullptr
                       ? allocation->allocate(sizeof(Record), allocation->user_data)
                       : ::operator new(sizeof(Record), std::nothrow);
    return memory != nullptr ? new (memory) Record() : nullptr;
}

// Destroys a record of NewBackendRecord and gives its memory back the same way.
template <typename Record>
void DeleteBackendRecord(Record *record, const AllocationCallbacks *allocation)
{
    record->~Record();
    if (allocation != nullptr && allocation->free != nullptr)
        allocation->free(record, allocation->user_data);
    else
        ::operator delete(record);
}

struct DecoderConfig;

// The stream a backend reads when it is not given the memory itself.
using DecoderReadCallback = Result (*)(void *stream, void *buffer, size_t bytes,
                                       size_t *bytes_read);
using DecoderSeekCallback = Result (*)(void *stream, int64_t offset, SeekOrigin origin);
using DecoderTellCallback = Result (*)(void *stream, int64_t *position);

// A custom decoding backend: makes a data source over the data (stored in *backend) or
// answers an error when the data is not its own; uninit frees what init made.
struct DecodingBackendOperations
{
    Result (*init)(void *user_data, DecoderReadCallback read, DecoderSeekCallback seek,
                   DecoderTellCallback tell, void *stream, const DecoderConfig *config,
                   const AllocationCallbacks *allocation, DataSource **backend);
    Result (*init_memory)(void *user_data, const void *data, size_t size,
                          const DecoderConfig *config, const AllocationCallbacks *allocation,
                          DataSource **backend);
    void (*uninit)(void *user_data, DataSource *backend, const AllocationCallbacks *allocation);
};

struct DecoderConfig
{
    SampleFormat format = kSampleFormatUnknown;  // unknown: the source's own
    uint32_t channels = 0;                       // always the source's
    uint32_t sample_rate = 0;                    // always the source's
    EncodingFormat encoding = kEncodingFormatUnknown;
    const DecodingBackendOperations *const *custom_backends = nullptr;
    uint32_t custom_backend_count = 0;
    void *custom_backend_user_data = nullptr;
    AllocationCallbacks allocation;
};

DecoderConfig MakeDecoderConfig(SampleFormat format, uint32_t channels, uint32_t sample_rate);

class Decoder : public DataSource
{
public:
    // kInvalidArguments for missing data or configuration; kInvalidFile when no backend
    // takes the data; a backend's own error otherwise.
    Result InitFromMemory(const void *data, size_t size, const DecoderConfig *config);
    void Uninit();

    Result ReadFrames(void *frames_out, uint64_t frame_count, uint64_t *frames_read);
    Result SeekToFrame(uint64_t frame_index);
    Result GetDataFormat(DataFormat *format);
    Result GetLengthInFrames(uint64_t *length);
    Result GetCursorInFrames(uint64_t *cursor);

private:
    static Result ReadOperation(DataSource *source, void *frames_out, uint64_t frame_count,
                                uint64_t *frames_read);
    static Result SeekOperation(DataSource *source, uint64_t frame_index);
    static Result FormatOperation(DataSource *source, SampleFormat *format, uint32_t *channels,
                                  uint32_t *sample_rate, ChannelPosition *channel_map,
                                  size_t channel_map_capacity);
    static Result CursorOperation(DataSource *source, uint64_t *cursor);
    static Result LengthOperation(DataSource *source, uint64_t *length);
    static const DataSourceOperations kOperations;

    static Result ReadMemory(void *stream, void *buffer, size_t bytes, size_t *bytes_read);
    static Result SeekMemory(void *stream, int64_t offset, SeekOrigin origin);
    static Result TellMemory(void *stream, int64_t *position);

    DecoderConfig config_;
    const DecodingBackendOperations *backend_operations_ = nullptr;
    DataSource *backend_ = nullptr;
    SampleFormat output_format_ = kSampleFormatUnknown;
    SampleFormat backend_format_ = kSampleFormatUnknown;
    uint32_t channels_ = 0;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t memory_position_ = 0;
    // Conversion room when the output format is not the backend's.
    static constexpr uint32_t kConversionFrames = 256;
    uint8_t conversion_[kConversionFrames * kMaximumChannels * 4] = {};
};
}  // namespace audio_kit
