// The XMI reader: an extended MIDI file ("FORM" "XDIR" with a "CAT " of "XMID" forms, or a
// lone "FORM" "XMID"), of which the first sequence plays.
//
// A sequence's "EVNT" chunk holds MIDI events without running status, timed at a fixed
// 120 ticks a second (tempo events do not change it). A delay is the sum of the bytes below
// 0x80 before an event. A note-on carries its duration (a variable-length number) and has no
// note-off in the data: the reader schedules the note-off at the note's end.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morv/sound/midi_sequencer/midi_song.h"

bool IsXmiData(const uint8_t *data, size_t size);
bool ReadXmiSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error);

static constexpr double kXmiTicksPerSecond = 120.0;
