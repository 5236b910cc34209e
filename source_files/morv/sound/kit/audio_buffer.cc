// Audio buffers over caller-owned samples.

#include "morv/sound/kit/audio_buffer.h"

#include <cstring>

namespace audio_kit
{
// Serves a block of interleaved samples in memory as a data source by moving a frame cursor over
// it. InitInPlace checks the configuration and then installs this table, so the generic data
// source calls reach the functions below, which cast the base pointer back to the buffer. Reads
// copy whole frames out and advance the cursor, and seeks move it; the format and length come
// straight from the stored configuration.
const DataSourceOperations kAudioBufferOperations = {
    ReadAudioBuffer,      SeekAudioBuffer,      GetAudioBufferFormat,
    GetAudioBufferCursor, GetAudioBufferLength,
};

AudioBufferConfig MakeAudioBufferConfig(SampleFormat format, uint32_t channels,
                                        uint64_t frame_count, const void *samples,
                                        uint32_t sample_rate)
{
    AudioBufferConfig config;
    config.format = format;
    config.channels = channels;
    config.frame_count = frame_count;
    config.samples = samples;
    config.sample_rate = sample_rate;
    return config;
}

Result AudioBuffer::InitInPlace(const AudioBufferConfig &config)
{
    // The buffer is emptied before the checks, so a refused configuration leaves it without
    // operations and data source calls on it answer kInvalidArguments. This also clears the
    // looping flag, so looping has to be set after this call.
    InitDataSource(nullptr);
    config_ = AudioBufferConfig();
    cursor_.store(0, std::memory_order_relaxed);
    if (config.channels == 0 || config.channels > kMaximumChannels ||
        BytesPerSample(config.format) == 0 || config.sample_rate == 0 ||
        (config.samples == nullptr && config.frame_count > 0))
        return kInvalidArguments;
    config_ = config;
    InitDataSource(&kAudioBufferOperations);
    return kSuccess;
}

void AudioBuffer::Uninit()
{
    InitDataSource(nullptr);
    config_ = AudioBufferConfig();
}

Result ReadAudioBuffer(DataSource *source, void *frames_out, uint64_t frame_count,
                       uint64_t *frames_read)
{
    AudioBuffer *buffer = static_cast<AudioBuffer *>(source);
    const AudioBufferConfig &config = buffer->config_;
    const uint64_t cursor = buffer->cursor_.load(std::memory_order_relaxed);
    // The comparison keeps the unsigned subtraction from wrapping. With 100 frames, the cursor at
    // 90 and 32 frames asked for, count is 10, the cursor moves to 100 and the answer is kAtEnd.
    const uint64_t left = cursor < config.frame_count ? config.frame_count - cursor : 0;
    const uint64_t count = frame_count < left ? frame_count : left;
    const size_t frame_bytes = size_t{BytesPerSample(config.format)} * config.channels;
    // An empty buffer may have a null sample pointer, so a count of 0 skips the copy.
    if (count > 0)
        std::memcpy(frames_out, static_cast<const uint8_t *>(config.samples) + cursor * frame_bytes,
                    count * frame_bytes);
    buffer->cursor_.store(cursor + count, std::memory_order_relaxed);
    *frames_read = count;
    // A read that takes exactly the last frames still succeeds; the next one gets 0 frames and
    // kAtEnd.
    return count < frame_count ? kAtEnd : kSuccess;
}

Result SeekAudioBuffer(DataSource *source, uint64_t frame_index)
{
    AudioBuffer *buffer = static_cast<AudioBuffer *>(source);
    const uint64_t length = buffer->config_.frame_count;
    buffer->cursor_.store(frame_index < length ? frame_index : length, std::memory_order_relaxed);
    return kSuccess;
}

Result GetAudioBufferFormat(DataSource *source, SampleFormat *format, uint32_t *channels,
                            uint32_t *sample_rate, ChannelPosition *channel_map,
                            size_t channel_map_capacity)
{
    const AudioBufferConfig &config = static_cast<AudioBuffer *>(source)->Config();
    *format = config.format;
    *channels = config.channels;
    *sample_rate = config.sample_rate;
    GetChannelMap(kChannelOrderStandard, config.channels, channel_map, channel_map_capacity);
    return kSuccess;
}

Result GetAudioBufferCursor(DataSource *source, uint64_t *cursor)
{
    *cursor = static_cast<AudioBuffer *>(source)->Cursor();
    return kSuccess;
}

Result GetAudioBufferLength(DataSource *source, uint64_t *length)
{
    *length = static_cast<AudioBuffer *>(source)->Config().frame_count;
    return kSuccess;
}
}  // namespace audio_kit
