// Decoded sound effects: the sound cache turns a sound definition into interleaved stereo
// 32-bit float samples at the sound's own rate on first use and keeps them for the run, so
// that starting a sound never decodes (the kit resamples on playback).
//
// Entries are made on the main thread and never change after loading; channels read their
// samples on the device thread while they play, so the cache is flushed only after every
// channel was silenced (SilenceAllChannels).

#pragma once

#include <cstdint>

class SoundEffectDefinition;

class SoundData
{
public:
    explicit SoundData(const SoundEffectDefinition *definition) : definition_(definition) {}
    ~SoundData() { Free(); }

    SoundData(const SoundData &) = delete;
    SoundData &operator=(const SoundData &) = delete;

    // Room for frames x 2 floats: the array already held is kept when it is large enough
    // (only the count shrinks). Returns the array.
    float *Allocate(int frames);
    void Free();

    int frame_count_ = 0;
    int sample_rate_ = 0;
    float *samples_ = nullptr;  // frame_count_ x 2 floats, left then right
    const SoundEffectDefinition *definition_;

private:
    int capacity_ = 0;  // frames the array holds
};

// The frames of the entry of a sound that cannot be loaded, silent at the engine rate.
constexpr int kSilentSoundFrames = 256;

// The samples of a definition, loading them on first use; never null (a sound that cannot
// be loaded is reported once and then plays silence).
SoundData *CacheSoundData(const SoundEffectDefinition *definition);
// Deletes every entry with its samples. The channels must be silent.
void FlushSoundCache();
// The number of cached entries (for tests and diagnostics).
int SoundCacheSize();
