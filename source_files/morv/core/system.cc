// The system layer: platform start-up and shutdown, the clock seed, the clock and sleeping.

#include "morv/core/system.h"

#include <SDL2/SDL.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/controllers.h"
#include "morv/core/window.h"

SystemAudioSeams system_audio_seams = {};

namespace
{
// Seconds the main loop has to quit after SIGTERM or SIGINT before the signal ends it: a
// normal shutdown on a busy machine (the synthesizer, the audio device, the configuration
// file) can take a few seconds.
constexpr unsigned kTerminationGraceSeconds = 10;

volatile sig_atomic_t termination_signal = 0;

// The signal's own default action: the process ends as killed by it.
void EndBySignal(int signal_number)
{
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void HandleTerminationSignal(int signal_number)
{
    if (termination_signal != 0)
        EndBySignal(signal_number);  // asked twice: at once
    termination_signal = signal_number;
    ::alarm(kTerminationGraceSeconds);
}

void HandleGraceAlarm(int)
{
    static const char kMessage[] = "Morvane: did not quit in time after a signal; ending\n";
    [[maybe_unused]] const ssize_t written = ::write(2, kMessage, sizeof(kMessage) - 1);
    EndBySignal(termination_signal != 0 ? termination_signal : SIGTERM);
}

void CloseMessageFile(FILE *&file)
{
    if (file == nullptr)
        return;
    std::fclose(file);
    file = nullptr;
}
}  // namespace

void InstallTerminationHandlers()
{
    // SDL would only post a quit event, which nobody reads while the program is busy.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = HandleTerminationSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = HandleGraceAlarm;
    sigaction(SIGALRM, &action, nullptr);
}

bool IsTerminationRequested()
{
    return termination_signal != 0;
}

void RegisterMessageHooks()
{
    SetSystemShutdownHook(SystemShutdown);
    SetConsoleMessageSink(WriteConsoleText);
}

void SystemStartup()
{
    StartupGraphics();
    StartupControl();
    StartSystemAudio();
}

void SystemShutdown()
{
    // A fatal error comes here with the audio engine still running: a caller-paced device
    // would hold SDL's audio lock for ever, waiting for frames nobody renders any more.
    StopSystemAudioPacing();
    ShutdownControl();
    ShutdownGraphics();
    CloseMessageFile(log_file);
    CloseMessageFile(debug_file);
    SDL_Quit();
}

void StartSystemAudio()
{
    if (system_audio_seams.start_system_audio != nullptr)
        system_audio_seams.start_system_audio();
}

void StopSystemAudioPacing()
{
    if (system_audio_seams.stop_system_audio_pacing != nullptr)
        system_audio_seams.stop_system_audio_pacing();
}

int GetClockSeed()
{
    const uint32_t seconds = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t microseconds = static_cast<uint32_t>(GetMicroseconds());
    return static_cast<int>((seconds ^ microseconds) & 0x7FFFFFFF);
}

uint64_t GetMicroseconds()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return static_cast<uint64_t>(nanoseconds / 1000);
}

void SleepMilliseconds(int milliseconds)
{
    // A negative wait would become a delay of weeks once made unsigned.
    SDL_Delay(static_cast<Uint32>(milliseconds > 0 ? milliseconds : 0));
}
