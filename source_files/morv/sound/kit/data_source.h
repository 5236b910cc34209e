// Data sources: anything a voice can play, behind one table of operations.
//
// A data source is a record that derives from DataSource and points it at a table of read,
// seek, format, cursor and length operations; the program's own sources (sound-effect
// channels, music decoders, synthesizers) are written this way, and so are the kit's audio
// buffers, decoders and ring buffers. Voices call the operations on the audio device thread,
// so a source's operations must not block or allocate; its owner frees it only after the
// voice playing it is uninitialised.
//
// Looping: a source with its looping flag set is sought to frame 0 when it reports its end,
// and reading goes on (ReadDataSourceFrames); its seek operation may clear the flag, in
// which case the pass after that seek is the last. The flag may be set from any thread.

#pragma once

#include <atomic>
#include <cstdint>

#include "morv/sound/kit/audio_format.h"

namespace audio_kit
{
class DataSource;

// The operations of a data source. read fills frames_out (interleaved, in the source's own
// format) with up to frame_count frames and stores how many it wrote; it answers kAtEnd when
// it has no frame left (some frames may still have been written). A read of zero frames with
// kSuccess means "nothing now" (a starved stream), not the end. get_cursor and get_length
// may be null, and so may be any of them the source does not offer.
struct DataSourceOperations
{
    Result (*read)(DataSource *source, void *frames_out, uint64_t frame_count,
                   uint64_t *frames_read);
    Result (*seek)(DataSource *source, uint64_t frame_index);
    Result (*get_data_format)(DataSource *source, SampleFormat *format, uint32_t *channels,
                              uint32_t *sample_rate, ChannelPosition *channel_map,
                              size_t channel_map_capacity);
    Result (*get_cursor)(DataSource *source, uint64_t *cursor);
    Result (*get_length)(DataSource *source, uint64_t *length);
};

// The data format a source reports.
struct DataFormat
{
    SampleFormat format = kSampleFormatUnknown;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    ChannelPosition channel_map[kMaximumChannels] = {};
};

class DataSource
{
public:
    // The base starts without operations (every call then answers kInvalidArguments) and
    // not looping.
    void InitDataSource(const DataSourceOperations *operations);

    void SetOperations(const DataSourceOperations *operations) { operations_ = operations; }
    const DataSourceOperations *Operations() const { return operations_; }

    void SetLooping(bool looping) { looping_.store(looping, std::memory_order_relaxed); }
    bool IsLooping() const { return looping_.load(std::memory_order_relaxed); }

private:
    const DataSourceOperations *operations_ = nullptr;
    std::atomic<bool> looping_{false};
};

// The operations through the table; a missing operation or source answers
// kInvalidArguments (frames_read, cursor and length then 0).
Result ReadDataSource(DataSource *source, void *frames_out, uint64_t frame_count,
                      uint64_t *frames_read);
Result SeekDataSource(DataSource *source, uint64_t frame_index);
Result GetDataSourceFormat(DataSource *source, DataFormat *format);
Result GetDataSourceCursor(DataSource *source, uint64_t *cursor);
Result GetDataSourceLength(DataSource *source, uint64_t *length);

// Reads up to frame_count frames, looping: at the end of a looping source it seeks frame 0
// and reads on. Answers kAtEnd once a source that is not looping (any more) has nothing
// left, kSuccess otherwise. A looping source that yields nothing right after its seek to
// frame 0 (an empty source) ends the read instead of spinning.
Result ReadDataSourceLooping(DataSource *source, void *frames_out, uint64_t frame_count,
                             uint64_t *frames_read);
}  // namespace audio_kit
