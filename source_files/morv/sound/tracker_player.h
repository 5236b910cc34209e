// The tracker music player: a TrackerPlayer plays one MOD, S3M, XM or IT module (also
// MMCMP-packed) through the module replayer (kxp/module_front_end.h), read by its voice on
// the audio device thread through the tracker source, a custom decoding backend of the audio
// kit that renders signed 16-bit stereo at the engine rate held to 64000 Hz.
//
// ChangeMusic makes the player through PlayTrackerMusic, which takes ownership of the module
// bytes (new[]) and frees them: the replayer keeps copies of what it needs. The replayer holds
// one module at a time, so the module is loaded only while no tracker voice exists (when the
// decoder opens) and freed only after the voice is gone (when it closes). Main thread only,
// apart from the source's read and seek, which run on the device thread.

#pragma once

#include <cstddef>
#include <cstdint>

#include "morv/sound/kit/decoder.h"
#include "morv/sound/music_player.h"

class TrackerPlayer : public MusicPlayer
{
public:
    explicit TrackerPlayer(bool loop);
    ~TrackerPlayer() override;

    void Close() override;
    // Loops as the loop flag given at construction says, the flag the module started with.
    void Play(bool loop) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Ticker() override;

    // Opens the kit decoder over the bytes and the voice from it; false when either fails.
    bool OpenModule(const uint8_t *bytes, size_t length);

private:
    bool opened_ = false;
};

// Null when the module cannot be loaded ("Failed to load tracker music\n").
MusicPlayer *PlayTrackerMusic(uint8_t *bytes, int length, bool loop);

// The tracker source, whose user data (optional) points at the loop flag to start with.
extern const audio_kit::DecodingBackendOperations tracker_source_backend;

// The most frames the tracker source renders in one call, and its highest rate.
constexpr int kTrackerBlockFrames = 1024;
constexpr int kTrackerHighestRate = 64000;
