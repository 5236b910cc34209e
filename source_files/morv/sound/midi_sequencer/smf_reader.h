// Readers of the standard MIDI family: standard MIDI files ("MThd", types 0, 1 and 2), RMI
// (a standard MIDI file in a RIFF "RMID" form's "data" chunk), GMF and RSXX.
//
// Each reader fills an empty song and answers false with a reason in `error` when the data
// is not of its format or holds nothing playable. A track that breaks off (bad event, data
// that ends early, a chunk claiming more than the file holds) ends where it breaks; what
// came before plays.
//
// GMF and RSXX are known here only by their magic tests: a GMF is "GMF" and the byte 1,
// three bytes this reader skips, then one track of standard MIDI events to the end of the
// data; an RSXX holds its header length n in its first byte and the one track from offset
// n on. Both are timed at 60 ticks a quarter note from 120 beats a minute, following the
// tempo events of the track.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "morv/sound/midi_sequencer/midi_song.h"

bool ReadStandardMidiSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error);
bool ReadRmiSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error);
bool ReadGmfSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error);
bool ReadRsxxSong(const uint8_t *data, size_t size, MidiSong *song, std::string *error);

// The magic tests (shared with whoever sniffs music formats).
bool IsStandardMidiData(const uint8_t *data, size_t size);
bool IsRmiData(const uint8_t *data, size_t size);
bool IsGmfData(const uint8_t *data, size_t size);
bool IsRsxxData(const uint8_t *data, size_t size);

// One track of standard MIDI events (delta times, running status, meta events, F0 and F7
// system exclusive) into the timeline, from `start_tick`; answers the tick the track ends
// at (its end-of-track marker, its last event, or where it broke off).
uint64_t ReadStandardMidiTrack(const uint8_t *data, size_t size, uint64_t start_tick,
                               TickTimeline *timeline);
