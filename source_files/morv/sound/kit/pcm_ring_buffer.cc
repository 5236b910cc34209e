// The single-writer, single-reader PCM ring buffer.

#include "morv/sound/kit/pcm_ring_buffer.h"

#include <cstring>

namespace audio_kit
{
// Passes PCM frames from one writing thread to one reading thread through a circular store. Write
// and Read copy their frames first and then publish a new running total; the difference of the two
// totals is the fill, and a total modulo the capacity is a place in the store. The data-source
// operations wrap Read so that a voice can play the buffer like a decoded file, with no cursor or
// length to report. Init, Uninit and Reset change both totals without synchronising, so neither
// side may be active during them.
const DataSourceOperations PcmRingBuffer::kOperations = {
    PcmRingBuffer::ReadOperation,
    PcmRingBuffer::SeekOperation,
    PcmRingBuffer::FormatOperation,
    nullptr,
    nullptr,
};

Result PcmRingBuffer::Init(SampleFormat format, uint32_t channels, uint32_t capacity_frames,
                           uint32_t sample_rate)
{
    // Emptied before the checks, so a refused Init leaves a capacity of 0, with which Write and
    // Read return 0 before reaching their modulo.
    Uninit();
    if (BytesPerSample(format) == 0 || channels == 0 || channels > kMaximumChannels ||
        capacity_frames == 0 || sample_rate == 0)
        return kInvalidArguments;
    format_ = format;
    channels_ = channels;
    sample_rate_ = sample_rate;
    capacity_ = capacity_frames;
    frame_bytes_ = BytesPerSample(format) * channels;
    storage_.assign(size_t{capacity_frames} * frame_bytes_, 0);
    InitDataSource(&kOperations);
    return kSuccess;
}

void PcmRingBuffer::Uninit()
{
    InitDataSource(nullptr);
    storage_.clear();
    capacity_ = channels_ = sample_rate_ = frame_bytes_ = 0;
    format_ = kSampleFormatUnknown;
    Reset();
}

void PcmRingBuffer::Reset()
{
    written_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
}

// For the reader: the acquire pairs with the release in Write, so frames counted here are already
// in the store. The reader's own total needs no ordering.
uint32_t PcmRingBuffer::AvailableToRead() const
{
    return static_cast<uint32_t>(written_.load(std::memory_order_acquire) -
                                 read_.load(std::memory_order_relaxed));
}

// The mirror case for the writer: the acquire on read_ makes sure the reader has finished copying
// frames before their space is reused. With a capacity of 1000, 2600 written and 2100 read, 500
// frames wait and 500 fit.
uint32_t PcmRingBuffer::AvailableToWrite() const
{
    return capacity_ - static_cast<uint32_t>(written_.load(std::memory_order_relaxed) -
                                             read_.load(std::memory_order_acquire));
}

uint32_t PcmRingBuffer::Write(const void *frames, uint32_t frame_count)
{
    const uint32_t room = AvailableToWrite();
    const uint32_t count = frame_count < room ? frame_count : room;
    const uint64_t start = written_.load(std::memory_order_relaxed);
    const uint8_t *in = static_cast<const uint8_t *>(frames);
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t at = static_cast<uint32_t>((start + done) % capacity_);
        // A run stops at the end of the store. With a capacity of 1000, writing 300 frames from
        // total 900 copies 100 at 900 and then 200 at 0.
        const uint32_t run = (capacity_ - at) < (count - done) ? capacity_ - at : count - done;
        std::memcpy(&storage_[size_t{at} * frame_bytes_], in + size_t{done} * frame_bytes_,
                    size_t{run} * frame_bytes_);
        done += run;
    }
    // Stored after the copies; published earlier, the reader could take frames that are not there
    // yet.
    written_.store(start + count, std::memory_order_release);
    return count;
}

uint32_t PcmRingBuffer::Read(void *frames, uint32_t frame_count)
{
    const uint32_t waiting = AvailableToRead();
    const uint32_t count = frame_count < waiting ? frame_count : waiting;
    const uint64_t start = read_.load(std::memory_order_relaxed);
    uint8_t *out = static_cast<uint8_t *>(frames);
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t at = static_cast<uint32_t>((start + done) % capacity_);
        const uint32_t run = (capacity_ - at) < (count - done) ? capacity_ - at : count - done;
        std::memcpy(out + size_t{done} * frame_bytes_, &storage_[size_t{at} * frame_bytes_],
                    size_t{run} * frame_bytes_);
        done += run;
    }
    // Hands the space back to the writer, so it has to follow the last copy out.
    read_.store(start + count, std::memory_order_release);
    return count;
}

Result PcmRingBuffer::ReadOperation(DataSource *source, void *frames_out, uint64_t frame_count,
                                    uint64_t *frames_read)
{
    PcmRingBuffer *ring = static_cast<PcmRingBuffer *>(source);
    // Limited before narrowing, since a 64-bit count cut to 32 bits could come out as 0. No more
    // than the capacity can be waiting anyway.
    const uint32_t wanted =
        frame_count > ring->capacity_ ? ring->capacity_ : static_cast<uint32_t>(frame_count);
    *frames_read = ring->Read(frames_out, wanted);
    return kSuccess;
}

Result PcmRingBuffer::SeekOperation(DataSource *source, uint64_t frame_index)
{
    (void)source;
    (void)frame_index;
    return kSuccess;  // a stream has no frames to seek to; looping it changes nothing
}

Result PcmRingBuffer::FormatOperation(DataSource *source, SampleFormat *format, uint32_t *channels,
                                      uint32_t *sample_rate, ChannelPosition *channel_map,
                                      size_t channel_map_capacity)
{
    PcmRingBuffer *ring = static_cast<PcmRingBuffer *>(source);
    *format = ring->format_;
    *channels = ring->channels_;
    *sample_rate = ring->sample_rate_;
    GetChannelMap(kChannelOrderStandard, ring->channels_, channel_map, channel_map_capacity);
    return kSuccess;
}
}  // namespace audio_kit
