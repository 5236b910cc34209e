// The IT/S3M engine's single static instance (the song, the player, the MIDI macro table) and
// the engine's own set-up and start steps, which the tracker front end calls for IT and S3M
// modules: PrepareItEngine before a load, then start, rewind, release and free.
//
// One IT or S3M song is held at a time; each load frees the song before it. Loading and
// freeing run on the main thread, rendering and the rewind on the audio thread, never at once.

#pragma once

#include <cstdint>

#include "kxp/it_player.h"
#include "kxp/it_song.h"

namespace kxp
{
constexpr uint32_t kItLowestRate = 8000;
constexpr uint32_t kItHighestRate = 64000;

struct ItEngine
{
    ItSong song_;
    ItPlayer player_;
    MidiMacroConfig midi_macros_;
};

ItEngine &TheItEngine();

// Clamps the rate to 8000..64000 and allocates the tick buffer for one tick at the slowest
// tempo; false when the buffer cannot be allocated.
bool PrepareItEngine(uint32_t output_rate);
// Playback from order 0, row 0 (only while a song is loaded); the song-ended flag is cleared
// and the loop flag kept for the end of the song. A looping song restarts through the same
// steps.
void StartItModule(bool loop);
// Stops playback and resets every channel and voice; StartItModule plays again.
void RewindItModule();
// Frees the tick buffer; the song stays loaded until FreeItModule.
void ReleaseItModule();
// Stops playback, frees every pattern and sample block and clears the song, its orders all end
// marks, together with the player's position.
void FreeItSong();
// Frees the song and clears the front end's module kind.
void FreeItModule();

// The steps StartItModule and a looping song's end share, without touching the front end.
void RestartItPlayback();
}  // namespace kxp
