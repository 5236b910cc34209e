// The MUS reader: a MUS lump ("MUS" and 0x1A) turned into MIDI events at 140 ticks a
// second.
//
// MUS channel 15 (percussion) plays on MIDI channel 9, and MUS channels 9 to 14 move up
// one to keep clear of it. A note played without a volume takes the channel's last one
// (127 until a note gives one). MUS controller numbers become MIDI's: 0 is the program
// change, 1 to 9 bank select, modulation, volume, pan, expression, reverb, chorus,
// sustain and soft pedal; the system events 10 to 14 become all sounds off, all notes off,
// mono, poly and reset all controllers. Values above 127 play as 127.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morv/sound/midi_sequencer/midi_song.h"

bool IsMusData(const uint8_t *data, size_t size);
bool ReadMusSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error);

static constexpr double kMusTicksPerSecond = 140.0;
