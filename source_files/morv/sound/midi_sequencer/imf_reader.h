// The IMF reader: OPL register writes timed at the song's tick rate (280, 560 or 700 a
// second, given by the caller, since the data does not say).
//
// A record is four bytes: register, value and a 16-bit little-endian delay in ticks to
// wait after the write. Type 1 files begin with a 16-bit length word (the bytes of records
// that follow), type 0 files with the first record. A file whose first word is not zero, a
// multiple of four and within the data is taken as type 1; a trailing partial record is
// dropped.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morv/sound/midi_sequencer/midi_song.h"

bool ReadImfSong(const uint8_t *data, size_t size, uint16_t tick_rate, MidiSong *song,
                 std::string *error);
