// The ambient sounds that sectors play over and over.
//
// Sector types with an ambient sound (at level start) and line types with one (when they are
// activated) add an entry; the game ticker runs RunAmbientSounds once a tic after the
// sliding doors. Each entry plays its sound from the sector's sound origin, in the level
// category, every 8th tic, the first time 8 tics after it was added.
// DestroyAllAmbientEntries (called by the level's release) stops what the
// entries' sectors play and deletes them, at level end and when the intermission starts.
// Main thread only.

#pragma once

#include <cstdint>
#include <list>

struct SoundEffect;
struct sector_t;

constexpr int32_t kAmbientSoundInterval = 7;  // the countdown an entry restarts from

struct AmbientSound
{
    sector_t *sector;
    const SoundEffect *sound;
    int32_t countdown;
};

extern std::list<AmbientSound> ambient_sounds;

void AddAmbientSound(sector_t *sector, const SoundEffect *sound);
void RunAmbientSounds();
void DestroyAllAmbientEntries();
