// The system layer: platform start-up and shutdown, the clock seed, the clock and sleeping.

#include "morv/core/system.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/controllers.h"
#include "morv/core/window.h"
#include "morv/sound/audio_graph.h"

namespace
{
void CloseMessageFile(FILE *&file)
{
    if (file == nullptr)
        return;
    std::fclose(file);
    file = nullptr;
}
}  // namespace

void RegisterMessageHooks()
{
    SetSystemShutdownHook(SystemShutdown);
    SetConsoleMessageSink(WriteConsoleText);
}

void SystemStartup()
{
    StartupGraphics();
    StartupControl();
    StartupAudio();
}

void SystemShutdown()
{
    ShutdownControl();
    ShutdownGraphics();
    CloseMessageFile(log_file);
    CloseMessageFile(debug_file);
    SDL_Quit();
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
