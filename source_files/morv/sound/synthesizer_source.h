// What the music sources that synthesize on the device thread (the MIDI source, the SID
// source) have in common: a data-source record with its sample format, channels, rate and
// frame cursor, and the format, cursor and length operations over it. Such a source has no
// length known ahead (0 with success); its read and seek operations are its own.

#pragma once

#include <cstddef>
#include <cstdint>

#include "morv/sound/kit/data_source.h"

struct SynthesizerSource : audio_kit::DataSource
{
    audio_kit::SampleFormat format;
    uint32_t channels;
    uint32_t sample_rate;
    uint64_t cursor;
};

// The record's format, channels and rate with the standard channel map.
audio_kit::Result SynthesizerSourceFormat(audio_kit::DataSource *base, audio_kit::SampleFormat *format,
                                          uint32_t *channels, uint32_t *sample_rate,
                                          audio_kit::ChannelPosition *channel_map,
                                          size_t channel_map_capacity);
audio_kit::Result SynthesizerSourceCursor(audio_kit::DataSource *base, uint64_t *cursor);
audio_kit::Result SynthesizerSourceLength(audio_kit::DataSource *base, uint64_t *length);
