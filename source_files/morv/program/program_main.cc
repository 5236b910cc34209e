// The process entry: SDL without subsystems, the program folder, start-up, shutdown.

#include <SDL2/SDL.h>

#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/system.h"
#include "morv/program/startup.h"

// Calls MorvStartup, which returns only after the main loop ends, then takes the engine down
// before the system; a null base path must be fatal, as no std::string can be built from it.
int main(int argc, char **argv)
{
    InstallTerminationHandlers();
    if (SDL_Init(0) < 0)
        ExitWithError("Couldn't init SDL!!\n%s\n", SDL_GetError());

    char *base = SDL_GetBasePath();
    if (base == nullptr)
        ExitWithError("Couldn't determing program directory!\n");
    program_directory = base;
    SDL_free(base);

    MorvStartup(argc, argv);

    ShutdownEngine();
    SystemShutdown();
    return 0;
}
