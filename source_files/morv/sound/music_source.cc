/*
 * Answers queries about format, position and length from the fields of a MusicSource record,
 * without touching the renderer behind it.
 */
#include "morv/sound/music_source.h"

audio_kit::Result MusicSourceFormat(audio_kit::DataSource *base, audio_kit::SampleFormat *format,
                                    uint32_t *channels, uint32_t *sample_rate,
                                    audio_kit::ChannelPosition *channel_map,
                                    size_t channel_map_capacity)
{
    // The cast is unchecked, so only a data source derived from MusicSource may use these
    // operations.
    const MusicSource *const source = static_cast<MusicSource *>(base);
    *format = source->format;
    *channels = source->channels;
    *sample_rate = source->sample_rate;
    audio_kit::GetChannelMap(audio_kit::kChannelOrderStandard, source->channels, channel_map,
                             channel_map_capacity);
    return audio_kit::kSuccess;
}

// Only reports the cursor; the source that renders has to advance it.
audio_kit::Result MusicSourceCursor(audio_kit::DataSource *base, uint64_t *cursor)
{
    *cursor = static_cast<MusicSource *>(base)->cursor;
    return audio_kit::kSuccess;
}

audio_kit::Result MusicSourceLength(audio_kit::DataSource *, uint64_t *length)
{
    *length = 0;
    return audio_kit::kSuccess;
}
