// The system layer: starting and stopping the platform services, and the clock.
//
// Start-up calls RegisterMessageHooks early (so a fatal error from then on runs the system
// shutdown) and SystemStartup once the configuration is applied; main calls SystemShutdown
// last. SystemShutdown is also what ExitWithError runs, so it must work at any stage of
// start-up and may run twice: the second run finds nothing left to do.

#pragma once

#include <cstdint>

// SIGTERM and SIGINT end the program in every state: the main loop quits as for a closed
// window when it sees the request (IsTerminationRequested); if it has not ended after a few
// seconds (busy loading, or in a script), or on a second signal, the signal ends it. Called
// first in main, before SDL starts.
void InstallTerminationHandlers();
bool IsTerminationRequested();

// Connects the message functions to the program: the fatal-error path gets SystemShutdown.
void RegisterMessageHooks();

// Graphics, then game controllers, then audio (StartSystemAudio).
void SystemStartup();

// Stops the pacing of the audio device (StopSystemAudioPacing), then game controllers,
// graphics, then closes the log and debug files (leaving them null) and quits SDL.
void SystemShutdown();

// The audio engine sits above the system layer: the sound code binds its start and the
// release of a caller-paced device here (BindSystemAudio), before the start-up runs
// SystemStartup. Null while unbound.
struct SystemAudioSeams
{
    void (*start_system_audio)();
    void (*stop_system_audio_pacing)();
};

extern SystemAudioSeams system_audio_seams;

// Unbound: nothing, so the run has no audio engine.
void StartSystemAudio();
// Unbound: nothing, as no audio engine was started that could wait for the main thread.
void StopSystemAudioPacing();

// A seed from the wall clock, 0..0x7FFFFFFF.
int GetClockSeed();

// Wall-clock time (not a monotonic clock) in microseconds since 1970.
uint64_t GetMicroseconds();

void SleepMilliseconds(int milliseconds);
