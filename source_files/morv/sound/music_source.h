// The record the program's own music sources (the MIDI, tracker and SID sources) start
// with, custom decoding backends of the audio kit that render PCM as their voice is pulled:
// the format they render, their channels and rate, and the frames read since the start. The
// shared operations report those; no such source knows its length ahead.

#pragma once

#include <cstddef>
#include <cstdint>

#include "morv/sound/kit/data_source.h"

struct MusicSource : audio_kit::DataSource
{
    audio_kit::SampleFormat format = audio_kit::kSampleFormatUnknown;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    uint64_t cursor = 0;
};

// The record's format, channels and rate, with the standard channel map.
audio_kit::Result MusicSourceFormat(audio_kit::DataSource *base, audio_kit::SampleFormat *format,
                                    uint32_t *channels, uint32_t *sample_rate,
                                    audio_kit::ChannelPosition *channel_map,
                                    size_t channel_map_capacity);
audio_kit::Result MusicSourceCursor(audio_kit::DataSource *base, uint64_t *cursor);
// Always 0 with success: the length is not known ahead.
audio_kit::Result MusicSourceLength(audio_kit::DataSource *base, uint64_t *length);
