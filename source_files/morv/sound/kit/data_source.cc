// The data-source base and its looping read.

#include "morv/sound/kit/data_source.h"

namespace audio_kit
{
// Calls a source's operations through its table and builds a looping read on top of them. Each
// public call clears its output, then goes through CallOperation, which answers kInvalidArguments
// for a missing source, table or entry. ReadDataSourceLooping asks for the format to find the
// frame size, then alternates reads with seeks to frame 0 until the request is filled or the
// source has no more to give.
void DataSource::InitDataSource(const DataSourceOperations *operations)
{
    operations_ = operations;
    looping_.store(false, std::memory_order_relaxed);
}

namespace
{
// Calls one operation of the source's table; kInvalidArguments when there is none.
template <typename Operation, typename... Arguments>
Result CallOperation(DataSource *source, Operation DataSourceOperations::*member,
                     Arguments... arguments)
{
    const DataSourceOperations *operations = source != nullptr ? source->Operations() : nullptr;
    if (operations == nullptr || operations->*member == nullptr)
        return kInvalidArguments;
    return (operations->*member)(source, arguments...);
}
}  // namespace

Result ReadDataSource(DataSource *source, void *frames_out, uint64_t frame_count,
                      uint64_t *frames_read)
{
    if (frames_read == nullptr)
        return kInvalidArguments;
    *frames_read = 0;
    // Zero frames succeed without calling the source, so its read does not have to handle an empty
    // request.
    if (frame_count == 0 && source != nullptr && source->Operations() != nullptr)
        return kSuccess;
    return CallOperation(source, &DataSourceOperations::read, frames_out, frame_count, frames_read);
}

Result SeekDataSource(DataSource *source, uint64_t frame_index)
{
    return CallOperation(source, &DataSourceOperations::seek, frame_index);
}

Result GetDataSourceFormat(DataSource *source, DataFormat *format)
{
    if (format == nullptr)
        return kInvalidArguments;
    *format = DataFormat();
    return CallOperation(source, &DataSourceOperations::get_data_format, &format->format,
                         &format->channels, &format->sample_rate, format->channel_map,
                         size_t{kMaximumChannels});
}

Result GetDataSourceCursor(DataSource *source, uint64_t *cursor)
{
    if (cursor == nullptr)
        return kInvalidArguments;
    *cursor = 0;
    return CallOperation(source, &DataSourceOperations::get_cursor, cursor);
}

Result GetDataSourceLength(DataSource *source, uint64_t *length)
{
    if (length == nullptr)
        return kInvalidArguments;
    *length = 0;
    return CallOperation(source, &DataSourceOperations::get_length, length);
}

Result ReadDataSourceLooping(DataSource *source, void *frames_out, uint64_t frame_count,
                             uint64_t *frames_read)
{
    if (frames_read == nullptr)
        return kInvalidArguments;
    *frames_read = 0;
    DataFormat format;
    // The format is needed to turn frames into byte offsets: stereo float frames are 4 x 2 = 8
    // bytes apart. A request for no frames skips it and succeeds.
    if (frame_count > 0 && GetDataSourceFormat(source, &format) != kSuccess)
        return kInvalidArguments;
    const uint64_t frame_bytes = uint64_t{BytesPerSample(format.format)} * format.channels;
    uint8_t *out = static_cast<uint8_t *>(frames_out);
    bool just_sought = false;
    while (*frames_read < frame_count)
    {
        uint64_t got = 0;
        // ReadDataSource resets its count to 0, so each piece is counted in got and added to the
        // total afterwards.
        const Result result = ReadDataSource(source, out + *frames_read * frame_bytes,
                                             frame_count - *frames_read, &got);
        *frames_read += got;
        // Frames already gathered win over an error, so the caller plays them; an error that
        // persists is reported by the next call.
        if (result != kSuccess && result != kAtEnd)
            return *frames_read > 0 ? kSuccess : result;
        if (result == kSuccess && got == 0)
            return kSuccess;  // starved: nothing now, more later
        if (result == kSuccess)
        {
            // Only a seek directly followed by an empty end counts as an empty source, so progress
            // clears the mark. A looping source of 3 frames asked for 8 gives 3, 3 and 2, with a
            // seek after each of the first two reads.
            just_sought = false;
            continue;
        }
        // At the end: a looping source starts over, unless it just did and gave nothing.
        if (!source->IsLooping() || (just_sought && got == 0))
            return *frames_read > 0 ? kSuccess : kAtEnd;
        if (SeekDataSource(source, 0) != kSuccess)
            return *frames_read > 0 ? kSuccess : kAtEnd;
        just_sought = true;
    }
    return kSuccess;
}
}  // namespace audio_kit
