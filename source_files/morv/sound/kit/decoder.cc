// Decoders over custom decoding backends.

#include "morv/sound/kit/decoder.h"

#include <cstdlib>
#include <cstring>

#include "morv/sound/kit/builtin_decoders.h"

namespace audio_kit
{
// Turns encoded bytes in memory into a data source by handing them to a decoding backend and
// reading through the source that backend makes. InitFromMemory tries the custom backends and then
// the built-in ones, keeps the first that succeeds, checks its format and installs this table
// last. Reads go straight to the backend when the formats match and through a fixed conversion
// buffer otherwise. Backends without init_memory read the bytes through ReadMemory, SeekMemory and
// TellMemory, which share memory_position_. Uninit releases the backend.
const DataSourceOperations Decoder::kOperations = {
    Decoder::ReadOperation,   Decoder::SeekOperation,   Decoder::FormatOperation,
    Decoder::CursorOperation, Decoder::LengthOperation,
};

void *AllocateBackendMemory(const AllocationCallbacks *allocation, size_t size)
{
    // allocate and free are tested separately here and in FreeBackendMemory, so a configuration
    // must give both or neither; otherwise memory from one heap would be returned to another.
    if (allocation != nullptr && allocation->allocate != nullptr)
        return allocation->allocate(size, allocation->user_data);
    return std::malloc(size);
}

void FreeBackendMemory(const AllocationCallbacks *allocation, void *memory)
{
    if (allocation != nullptr && allocation->free != nullptr)
        allocation->free(memory, allocation->user_data);
    else
        std::free(memory);
}

DecoderConfig MakeDecoderConfig(SampleFormat format, uint32_t channels, uint32_t sample_rate)
{
    DecoderConfig config;
    config.format = format;
    config.channels = channels;
    config.sample_rate = sample_rate;
    return config;
}

Result Decoder::InitFromMemory(const void *data, size_t size, const DecoderConfig *config)
{
    // An earlier backend must be released while config_ still holds the user data and allocation
    // callbacks it was made with.
    Uninit();
    if (data == nullptr || size == 0 || config == nullptr)
        return kInvalidArguments;
    // The copy keeps the allocation callbacks and user data for Uninit. data_ and size_ must be
    // set before the loop, because a backend's init may already read through the memory callbacks.
    config_ = *config;
    data_ = static_cast<const uint8_t *>(data);
    size_ = size;
    Result last = kInvalidFile;
    for (uint32_t i = 0; i < config->custom_backend_count && backend_ == nullptr; i++)
    {
        const DecodingBackendOperations *backend = config->custom_backends[i];
        if (backend == nullptr)
            continue;
        DataSource *made = nullptr;
        // A backend that refused the data may have moved the position, so each one starts at byte
        // 0.
        memory_position_ = 0;
        Result result = kInvalidFile;
        // init_memory is preferred when a backend offers both; one with neither keeps kInvalidFile
        // and is passed over.
        if (backend->init_memory != nullptr)
            result = backend->init_memory(config->custom_backend_user_data, data, size, config,
                                          &config_.allocation, &made);
        else if (backend->init != nullptr)
            result = backend->init(config->custom_backend_user_data, ReadMemory, SeekMemory,
                                   TellMemory, this, config, &config_.allocation, &made);
        // A success without a source is not accepted, and the search goes on. Otherwise the last
        // custom failure is the one reported if no decoder takes the data.
        if (result == kSuccess && made != nullptr)
        {
            backend_operations_ = backend;
            backend_ = made;
        }
        else if (result != kSuccess)
            last = result;
    }
    // Then the built-in decoder of the encoding format, or each of them for none.
    const DecodingBackendOperations *builtin[3] = {};
    // Vorbis adds no entry to the list, so such data can be decoded by a custom backend only.
    uint32_t builtin_count = 0;
    if (config->encoding == kEncodingFormatWav || config->encoding == kEncodingFormatUnknown)
        builtin[builtin_count++] = &kWavDecodingBackend;
    if (config->encoding == kEncodingFormatFlac || config->encoding == kEncodingFormatUnknown)
        builtin[builtin_count++] = &kFlacDecodingBackend;
    if (config->encoding == kEncodingFormatMp3 || config->encoding == kEncodingFormatUnknown)
        builtin[builtin_count++] = &kMp3DecodingBackend;
    for (uint32_t i = 0; i < builtin_count && backend_ == nullptr; i++)
    {
        DataSource *made = nullptr;
        const Result result =
            builtin[i]->init_memory(nullptr, data, size, config, &config_.allocation, &made);
        if (result == kSuccess && made != nullptr)
        {
            backend_operations_ = builtin[i];
            backend_ = made;
            // Uninit passes this pointer to whichever backend was chosen, so it must not still
            // hold the custom backends' data.
            config_.custom_backend_user_data = nullptr;  // the built-in ones take none
        }
        else if (result == kOutOfMemory)
            last = result;  // data no built-in decoder understands stays an invalid file
    }
    if (backend_ == nullptr)
    {
        Uninit();
        return last == kSuccess ? kInvalidFile : last;
    }
    DataFormat format;
    // Reads depend on these limits: conversion_ has room for at most kMaximumChannels channels of
    // 4-byte samples. Uninit here also frees the backend just made.
    if (GetDataSourceFormat(backend_, &format) != kSuccess || BytesPerSample(format.format) == 0 ||
        format.channels == 0 || format.channels > kMaximumChannels)
    {
        Uninit();
        return kInvalidData;
    }
    backend_format_ = format.format;
    // An unknown format has 0 bytes per sample, which selects the backend's own format and so the
    // direct read path.
    output_format_ = BytesPerSample(config->format) != 0 ? config->format : format.format;
    channels_ = format.channels;
    // Installing the table last means a failed call leaves the decoder without operations. It also
    // clears the looping flag, so looping is set after initialisation.
    InitDataSource(&kOperations);
    return kSuccess;
}

void Decoder::Uninit()
{
    // The backend goes first, since its uninit needs config_. The pointers are then cleared, which
    // makes a second call harmless.
    if (backend_ != nullptr && backend_operations_ != nullptr &&
        backend_operations_->uninit != nullptr)
        backend_operations_->uninit(config_.custom_backend_user_data, backend_,
                                    &config_.allocation);
    backend_ = nullptr;
    backend_operations_ = nullptr;
    data_ = nullptr;
    size_ = memory_position_ = 0;
    channels_ = 0;
    InitDataSource(nullptr);
}

Result Decoder::ReadFrames(void *frames_out, uint64_t frame_count, uint64_t *frames_read)
{
    if (frames_read == nullptr)
        return kInvalidArguments;
    *frames_read = 0;
    if (backend_ == nullptr)
        return kInvalidArguments;
    if (output_format_ == backend_format_)
        return ReadDataSource(backend_, frames_out, frame_count, frames_read);
    // Through the conversion room, a piece at a time.
    const size_t out_frame_bytes = size_t{BytesPerSample(output_format_)} * channels_;
    uint8_t *out = static_cast<uint8_t *>(frames_out);
    Result result = kSuccess;
    while (*frames_read < frame_count && result == kSuccess)
    {
        const uint64_t left = frame_count - *frames_read;
        // 600 frames are read in pieces of 256, 256 and 88. The frame size of conversion_ is the
        // largest allowed, so a piece fits for every accepted format.
        const uint64_t piece = left < kConversionFrames ? left : kConversionFrames;
        uint64_t got = 0;
        result = ReadDataSource(backend_, conversion_, piece, &got);
        // Frames are converted before the result is looked at, because a read that answers kAtEnd
        // may still have delivered some.
        ConvertSamples(conversion_, backend_format_, out + *frames_read * out_frame_bytes,
                       output_format_, got * channels_);
        *frames_read += got;
        // A success with no frames means the source has nothing now; stopping here avoids spinning
        // on it.
        if (got == 0)
            break;
    }
    return result;
}

Result Decoder::SeekToFrame(uint64_t frame_index)
{
    return backend_ == nullptr ? kInvalidArguments : SeekDataSource(backend_, frame_index);
}

Result Decoder::GetDataFormat(DataFormat *format)
{
    if (format == nullptr || backend_ == nullptr)
        return kInvalidArguments;
    const Result result = GetDataSourceFormat(backend_, format);
    // The backend reports its own format, but callers receive converted samples and must be told
    // that format.
    format->format = output_format_;
    return result;
}

Result Decoder::GetLengthInFrames(uint64_t *length)
{
    // A missing backend needs no check here: the call answers kInvalidArguments for a null source
    // and sets the length to 0.
    return GetDataSourceLength(backend_, length);
}

Result Decoder::GetCursorInFrames(uint64_t *cursor)
{
    return GetDataSourceCursor(backend_, cursor);
}

Result Decoder::ReadOperation(DataSource *source, void *frames_out, uint64_t frame_count,
                              uint64_t *frames_read)
{
    return static_cast<Decoder *>(source)->ReadFrames(frames_out, frame_count, frames_read);
}

Result Decoder::SeekOperation(DataSource *source, uint64_t frame_index)
{
    return static_cast<Decoder *>(source)->SeekToFrame(frame_index);
}

Result Decoder::FormatOperation(DataSource *source, SampleFormat *format, uint32_t *channels,
                                uint32_t *sample_rate, ChannelPosition *channel_map,
                                size_t channel_map_capacity)
{
    DataFormat found;
    const Result result = static_cast<Decoder *>(source)->GetDataFormat(&found);
    *format = found.format;
    *channels = found.channels;
    *sample_rate = found.sample_rate;
    // The map is copied up to the smaller of the two sizes, so a caller with a shorter array is
    // not overrun.
    for (size_t i = 0; i < channel_map_capacity && i < kMaximumChannels; i++)
        channel_map[i] = found.channel_map[i];
    return result;
}

Result Decoder::CursorOperation(DataSource *source, uint64_t *cursor)
{
    return static_cast<Decoder *>(source)->GetCursorInFrames(cursor);
}

Result Decoder::LengthOperation(DataSource *source, uint64_t *length)
{
    return static_cast<Decoder *>(source)->GetLengthInFrames(length);
}

Result Decoder::ReadMemory(void *stream, void *buffer, size_t bytes, size_t *bytes_read)
{
    Decoder *decoder = static_cast<Decoder *>(stream);
    // The subtraction cannot wrap, since reads and seeks keep the position within 0 to size_.
    const size_t left = decoder->size_ - decoder->memory_position_;
    const size_t count = bytes < left ? bytes : left;
    std::memcpy(buffer, decoder->data_ + decoder->memory_position_, count);
    decoder->memory_position_ += count;
    *bytes_read = count;
    // A short read still succeeds. With 4 bytes left and 10 asked for, 4 are copied, and the next
    // call gives 0 and kAtEnd.
    return count == 0 && bytes > 0 ? kAtEnd : kSuccess;
}

Result Decoder::SeekMemory(void *stream, int64_t offset, SeekOrigin origin)
{
    Decoder *decoder = static_cast<Decoder *>(stream);
    int64_t base = 0;
    if (origin == kSeekOriginCurrent)
        base = static_cast<int64_t>(decoder->memory_position_);
    else if (origin == kSeekOriginEnd)
        base = static_cast<int64_t>(decoder->size_);
    const int64_t target = base + offset;
    // The end itself is a valid target, where the next read reports kAtEnd. In 1000 bytes, an
    // offset of -128 from the end gives 872; a refused seek leaves the position unchanged.
    if (target < 0 || target > static_cast<int64_t>(decoder->size_))
        return kInvalidArguments;
    decoder->memory_position_ = static_cast<size_t>(target);
    return kSuccess;
}

Result Decoder::TellMemory(void *stream, int64_t *position)
{
    *position = static_cast<int64_t>(static_cast<Decoder *>(stream)->memory_position_);
    return kSuccess;
}
}  // namespace audio_kit
