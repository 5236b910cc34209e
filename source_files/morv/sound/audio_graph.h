// The audio engine and the fixed audio graph that every sound effect and music player is
// attached to, built once at system start-up and taken down at shutdown.
//
//   sound_effect_group  <- submerged_lowpass_node <- submerged_delay_node
//                       <- vacuum_lowpass_node
//                       <- reverb_node
//   music_group         (music players and the movie voice)
//   both groups feed the engine's endpoint.
//
// While no_sound is set (settings.h) the engine does not exist and every sound operation
// returns at once; while no_music is set the music group does not exist. A failed engine
// sets both. Main thread only; the device thread pulls the graph once it runs.

#pragma once

#include <cstdint>

#include "morv/core/console_variable.h"
#include "morv/sound/kit/engine.h"
#include "morv/sound/kit/filter_nodes.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/reverb_node.h"

extern audio_kit::Engine audio_engine;
extern int engine_sample_rate;
extern audio_kit::SoundGroup sound_effect_group;
extern audio_kit::SoundGroup music_group;
extern audio_kit::DelayNode submerged_delay_node;
extern audio_kit::LowPassNode submerged_lowpass_node;
extern audio_kit::LowPassNode vacuum_lowpass_node;
extern ReverbNode reverb_node;

extern ConsoleVariable sound_effect_volume;  // the group's volume is this times 0.5
extern ConsoleVariable music_volume;         // also the movie volume

constexpr float kSoundEffectVolumeScale = 0.5f;
constexpr float kSubmergedDelaySeconds = 0.15f;
constexpr float kSubmergedDelayDecay = 0.15f;
constexpr double kSubmergedCutoff = 800.0;
constexpr double kVacuumCutoff = 200.0;

// Builds the engine and the graph; prints the outcome ("StartupSound: ..."). Does nothing
// when no_sound is already set.
void StartupAudio();

// A test plan whose sound goes to SDL's disk driver (a capture) has its mix rendered on the
// main thread, one tic's worth a main-loop pass (RenderPacedAudioPass), and the device writes
// exactly that: the capture is a function of the plan alone, however fast the passes run.
// Nothing for any other run.
void RenderPacedAudioPass();
// Such a run's device stops waiting for the main thread: the first step of the system shutdown,
// before anything takes SDL's audio lock (a fatal error does not drain the mix first).
void StopPacedAudio();

// Unless no_sound is set: ShutdownSound; then no_sound stays set for the rest of the run.
void ShutdownAudio();

// Unless no_sound is set: the mixing channels are freed (FreeSoundEffectChannels) and the
// sound cache emptied, then the music group (unless no_music), the sound-effect group and the
// engine are uninitialised; the effect nodes are not.
void ShutdownSound();

// Binds StartupAudio and StopPacedAudio to the system layer's audio seams (system.h); the
// start-up does it just before SystemStartup.
void BindSystemAudio();

// The sound effects' mixing channels sit above the audio graph: the sound-effect start-up
// binds their release here when it makes them (StartupSound). Null while unbound.
struct AudioGraphSeams
{
    void (*free_sound_effect_channels)();
};

extern AudioGraphSeams audio_graph_seams;

// Releases every mixing channel. Unbound: nothing, as no channel has been made.
void FreeSoundEffectChannels();

// trunc (rate x 0.15), in single precision as the echo's length is given: 7200 frames at
// 48000 Hz, 6615 at 44100 Hz.
uint32_t SubmergedDelayFrames(int sample_rate);

// The node a sound-effect voice should be attached to: the wanted effect node when it is
// usable (initialised and attached in the graph), else sound_effect_group, so that a node
// that failed to start never silences a voice.
audio_kit::Node *SoundEffectRoute(audio_kit::Node *wanted);
