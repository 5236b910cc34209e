// Audio buffers: a data source over interleaved samples the caller owns.
//
// The buffer is made in place over the caller's samples, without a copy, so the samples must
// outlive every voice that plays the buffer (free them after uninitialising the voice). A
// caller may replace the buffer's operations with its own (SetOperations) and call the
// buffer's own read and seek (ReadAudioBuffer, SeekAudioBuffer) from them. A buffer of zero
// frames is at its end from the start.

#pragma once

#include <atomic>
#include <cstdint>

#include "morv/sound/kit/data_source.h"

namespace audio_kit
{
struct AudioBufferConfig
{
    SampleFormat format = kSampleFormatFloat32;
    uint32_t channels = 0;
    uint64_t frame_count = 0;
    const void *samples = nullptr;  // frame_count x channels samples, owned by the caller
    uint32_t sample_rate = 0;
};

AudioBufferConfig MakeAudioBufferConfig(SampleFormat format, uint32_t channels,
                                        uint64_t frame_count, const void *samples,
                                        uint32_t sample_rate);

class AudioBuffer : public DataSource
{
public:
    // kInvalidArguments for a missing sample pointer with frames, no channels, more than
    // kMaximumChannels, an unknown format or a rate of 0.
    Result InitInPlace(const AudioBufferConfig &config);
    void Uninit();

    const AudioBufferConfig &Config() const { return config_; }
    uint64_t Cursor() const { return cursor_.load(std::memory_order_relaxed); }

private:
    friend Result ReadAudioBuffer(DataSource *, void *, uint64_t, uint64_t *);
    friend Result SeekAudioBuffer(DataSource *, uint64_t);

    AudioBufferConfig config_;
    std::atomic<uint64_t> cursor_{0};
};

// The buffer's own operations, for callers that wrap them.
Result ReadAudioBuffer(DataSource *source, void *frames_out, uint64_t frame_count,
                       uint64_t *frames_read);
Result SeekAudioBuffer(DataSource *source, uint64_t frame_index);  // past the end: at the end
Result GetAudioBufferFormat(DataSource *source, SampleFormat *format, uint32_t *channels,
                            uint32_t *sample_rate, ChannelPosition *channel_map,
                            size_t channel_map_capacity);
Result GetAudioBufferCursor(DataSource *source, uint64_t *cursor);
Result GetAudioBufferLength(DataSource *source, uint64_t *length);

extern const DataSourceOperations kAudioBufferOperations;
}  // namespace audio_kit
