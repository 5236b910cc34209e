// The data-source base and its looping read.

#include "morv/sound/kit/data_source.h"

namespace audio_kit
{
void DataSource::InitDataSource(const DataSourceOperations *operations)
{
    operations_ = operations;
    looping_.store(false, std::memory_order_relaxed);
}

Result ReadDataSource(DataSource *source, void *frames_out, uint64_t frame_count,
                      uint64_t *frames_read)
{
    if (frames_read != nullptr)
        *frames_read = 0;
    if (source == nullptr || source->Operations() == nullptr ||
        source->Operations()->read == nullptr || frames_read == nullptr)
        return kInvalidArguments;
    if (frame_count == 0)
        return kSuccess;
    return source->Operations()->read(source, frames_out, frame_count, frames_read);
}

Result SeekDataSource(DataSource *source, uint64_t frame_index)
{
    if (source == nullptr || source->Operations() == nullptr ||
        source->Operations()->seek == nullptr)
        return kInvalidArguments;
    return source->Operations()->seek(source, frame_index);
}

Result GetDataSourceFormat(DataSource *source, DataFormat *format)
{
    if (format == nullptr)
        return kInvalidArguments;
    *format = DataFormat();
    if (source == nullptr || source->Operations() == nullptr ||
        source->Operations()->get_data_format == nullptr)
        return kInvalidArguments;
    return source->Operations()->get_data_format(source, &format->format, &format->channels,
                                                 &format->sample_rate, format->channel_map,
                                                 kMaximumChannels);
}

Result GetDataSourceCursor(DataSource *source, uint64_t *cursor)
{
    if (cursor == nullptr)
        return kInvalidArguments;
    *cursor = 0;
    if (source == nullptr || source->Operations() == nullptr ||
        source->Operations()->get_cursor == nullptr)
        return kInvalidArguments;
    return source->Operations()->get_cursor(source, cursor);
}

Result GetDataSourceLength(DataSource *source, uint64_t *length)
{
    if (length == nullptr)
        return kInvalidArguments;
    *length = 0;
    if (source == nullptr || source->Operations() == nullptr ||
        source->Operations()->get_length == nullptr)
        return kInvalidArguments;
    return source->Operations()->get_length(source, length);
}

Result ReadDataSourceLooping(DataSource *source, void *frames_out, uint64_t frame_count,
                             uint64_t *frames_read)
{
    if (frames_read == nullptr)
        return kInvalidArguments;
    *frames_read = 0;
    DataFormat format;
    if (frame_count > 0 && GetDataSourceFormat(source, &format) != kSuccess)
        return kInvalidArguments;
    const uint64_t frame_bytes = uint64_t{BytesPerSample(format.format)} * format.channels;
    uint8_t *out = static_cast<uint8_t *>(frames_out);
    bool just_sought = false;
    while (*frames_read < frame_count)
    {
        uint64_t got = 0;
        const Result result = ReadDataSource(source, out + *frames_read * frame_bytes,
                                             frame_count - *frames_read, &got);
        *frames_read += got;
        if (result != kSuccess && result != kAtEnd)
            return *frames_read > 0 ? kSuccess : result;
        if (result == kSuccess && got == 0)
            return kSuccess;  // starved: nothing now, more later
        if (result == kSuccess)
        {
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
