// The IT/S3M engine's loader: LoadItModule reads an Impulse Tracker or Scream Tracker 3 module,
// either of them also packed with MMCMP, from a byte image into the engine's one ItSong (S3M
// songs through LoadS3mModule, converted into the IT model). The image stays the caller's; the
// loader keeps copies of what it needs and never opens files.
//
// A failed load leaves an empty song (song_loaded_ clear, every order an end mark). Damage the
// formats tolerate is not a failure: damaged IT sample data leaves the sample without data,
// a broken IT pattern table keeps the patterns read, and sample lengths, loops and envelopes
// are held to what the file can supply.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kxp/it_song.h"
#include "kxp/module_reader.h"

namespace kxp
{
// True when a song was loaded. Every load first frees the song held before.
bool LoadItModule(const uint8_t *image, size_t length);

// The S3M part of the load, with the reader at offset 0; true on success. The caller runs the
// finishing steps.
bool LoadS3mModule(ModuleReader *reader);

// Holds a sample's loop and sustain loop inside its length: an end past the length is moved
// to it, and a loop whose begin is not below its end is dropped with its flags.
void HoldItSampleLoops(ItSample *sample);
}  // namespace kxp
