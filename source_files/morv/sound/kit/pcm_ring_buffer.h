// A PCM ring buffer: one writer (the main thread, e.g. a movie decoder) puts frames in, one
// reader (a voice on the device thread) takes them out. It is a data source: a read takes
// what is there and answers kSuccess with zero frames when the buffer is empty (the voice
// plays silence and waits); it never ends. No lock: the read and write positions are
// atomic counters.

#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "morv/sound/kit/data_source.h"

namespace audio_kit
{
class PcmRingBuffer : public DataSource
{
public:
    // kInvalidArguments for an unknown format, 0 or too many channels, 0 frames or a rate
    // of 0.
    Result Init(SampleFormat format, uint32_t channels, uint32_t capacity_frames,
                uint32_t sample_rate);
    void Uninit();

    // Writer side: copies up to frame_count frames in; returns how many fitted.
    uint32_t Write(const void *frames, uint32_t frame_count);
    uint32_t AvailableToWrite() const;
    // Reader side (also through the data-source read): frames waiting.
    uint32_t AvailableToRead() const;
    uint32_t Read(void *frames, uint32_t frame_count);
    void Reset();  // empties it; only while no voice reads it

    SampleFormat Format() const { return format_; }
    uint32_t Channels() const { return channels_; }
    uint32_t SampleRate() const { return sample_rate_; }

private:
    static Result ReadOperation(DataSource *source, void *frames_out, uint64_t frame_count,
                                uint64_t *frames_read);
    static Result SeekOperation(DataSource *source, uint64_t frame_index);
    static Result FormatOperation(DataSource *source, SampleFormat *format, uint32_t *channels,
                                  uint32_t *sample_rate, ChannelPosition *channel_map,
                                  size_t channel_map_capacity);
    static const DataSourceOperations kOperations;

    SampleFormat format_ = kSampleFormatUnknown;
    uint32_t channels_ = 0;
    uint32_t sample_rate_ = 0;
    uint32_t capacity_ = 0;  // frames
    uint32_t frame_bytes_ = 0;
    std::vector<uint8_t> storage_;
    std::atomic<uint64_t> written_{0};  // frames ever written
    std::atomic<uint64_t> read_{0};     // frames ever read
};
}  // namespace audio_kit
