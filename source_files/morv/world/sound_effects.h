// Sound effects on mixing channels: every sound of the program (monsters, weapons, doors,
// switches, menus, scripts) is started through StartSoundEffect and plays on one of 128
// channels, each owning one kit voice over samples from the sound cache. Channels are shared
// out among the seven sound categories by limits; when all are busy a new sound steals the
// least important channel of the category most over its share. Positioned sounds are heard
// against a listener that follows the console player, and routed through the effect nodes
// by the listener's surroundings.
//
// Rules for callers:
// - An origin is any record whose first three fields are float x, y, z (a map object, a
//   sector's or line's sound origin). Channels read it every tic: stop its sounds
//   (StopObjectSounds) before it is freed.
// - From kCategoryOtherPlayer on a sound must have an origin; a bad category, a missing
//   origin or an empty group is fatal.
// Everything returns at once while no_sound is set. Main thread only; the device thread
// reads the channel buffers through the channel sample source.

#pragma once

#include <cstddef>
#include <cstdint>

#include "morv/sound/kit/audio_buffer.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/sound_category.h"

class SoundData;
class SoundEffectDefinition;
struct SoundEffect;
struct MapObject;

// Request flags of StartSoundEffect.
enum SoundEffectFlag
{
    kSoundFlagNone = 0,
    kSoundFlagFullVolume = 2,  // no distance cut-off, never spatialised, volume 1.0
};

enum MixChannelState
{
    kMixChannelFree = 0,
    kMixChannelPlaying = 1,
    kMixChannelFinished = 2,  // the kit reported the end; freed by the next update or start
};

constexpr int kMixChannelCount = 128;

struct MixChannel
{
    int state = kMixChannelFree;
    SoundData *data = nullptr;  // owned by the sound cache
    int category = kCategoryInterface;
    const SoundEffectDefinition *definition = nullptr;
    const float *position = nullptr;  // the origin's x, y, z, or null
    float kept_position[3] = {};      // where a released origin was (ReleaseSoundOrigin)
    bool full_volume = false;
    audio_kit::AudioBufferConfig buffer_config;
    audio_kit::AudioBuffer buffer;  // over data's samples, read through the channel source
    audio_kit::Sound sound;
    bool sound_made = false;  // sound and buffer are initialised
};

// Set each tic by the console player's think from the region it stands in.
extern bool vacuum_sound_effects;
extern bool submerged_sound_effects;

// Makes the 128 channels and their category limits (after the sounds were precached), and
// binds their release for the sound shutdown (ShutdownSound). Nothing while no_sound is set.
void StartupSound();
// Loads every sound definition into the cache, in list order.
void PrecacheSoundEffects();

// Starts one member of the group; sfx may be null (nothing happens).
void StartSoundEffect(const SoundEffect *sfx, int category = kCategoryInterface,
                      const void *position = nullptr, int flags = 0);
// Kills every channel, playing or finished, whose origin is this one.
void StopObjectSounds(const void *position);
// Every channel whose origin is this one keeps a copy of it and plays out there: the origin
// is about to be freed.
void ReleaseSoundOrigin(const void *position);
// Kills every playing channel that plays any member of the group.
void StopSoundEffectGlobally(const SoundEffect *sfx);
// Kills every channel that is not free.
void SilenceAllChannels();
// The per-tic sound ticker: the listener follows the console player's object.
void UpdateSoundListener();
// The tic update of the channels against a listener object (null: none) facing angle.
void UpdateMixChannels(const MapObject *listener, uint32_t angle);
void PauseSoundEffects();   // nothing to do: sounds play out
void ResumeSoundEffects();  // nothing to do
// Releases each channel's voice and buffer and deletes the records (shutdown).
void FreeMixChannels();

// Fatal when a playing channel's origin lies inside [start, start + bytes): every path that
// frees an origin must have stopped its sounds first.
void CheckNoSoundsFrom(const void *start, size_t bytes);

// The channels and their limits, for the tests and the console.
int MixChannelCount();
const MixChannel *MixChannelAt(int index);
int CategoryLimit(int category);
// The channel limits for a number of channels: a = 1 below 64, else count / 32; 2a, 2a, 3a,
// 3a, 12a, 6a, 4a.
void ComputeCategoryLimits(int channels, int *limits);
// A sound's importance for stealing (higher is kept): 200 - priority in categories 0 to 2;
// from 3 on 99900 - priority at full volume, else (999 - trunc(distance / 10)) x 100 -
// priority.
int SoundImportance(int category, int priority, bool full_volume, float distance);
