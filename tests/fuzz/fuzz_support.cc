// The fuzz targets' fatal path and scratch files.

#include "fuzz_support.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/level.h"
#include "kri/message.h"

namespace
{
// A fatal message that marks a broken internal rule rather than a refused input. The format
// decides, not the formatted text, which may hold any words of the input.
bool IsInternalCheck(const char *format)
{
    return std::strncmp(format, "Assertion '", 11) == 0 ||
           std::strstr(format, "Internal Error") != nullptr;
}

void RemoveScratchFolder()
{
    const std::string command = "rm -rf '" + FuzzScratchFolder() + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "fuzz: could not remove %s\n", FuzzScratchFolder().c_str());
}
}  // namespace

// ExitWithError(const char *, ...) as the linker names it; every call from the engine lands
// here (the build passes -Wl,--wrap with this name).
extern "C" [[noreturn]] void __wrap__Z13ExitWithErrorPKcz(const char *format, ...)
{
    char text[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(text, kMessageBufferSize, format, values);
    va_end(values);
    if (IsInternalCheck(format))
    {
        std::fprintf(stderr, "fuzz: internal check failed: %s", text);
        std::abort();
    }
    static const bool show_refusals = std::getenv("MORV_FUZZ_SHOW_REFUSALS") != nullptr;
    if (show_refusals)
        std::fprintf(stderr, "fuzz: refused: %s", text);
    throw FatalErrorStop();
}

const std::string &FuzzScratchFolder()
{
    static const std::string folder = []
    {
        // Memory-backed where the machine has it: targets write a file for every input.
        const char *base = std::getenv("TMPDIR");
        if (base == nullptr)
            base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/morv-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr)
        {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    static const bool removal_registered = std::atexit(RemoveScratchFolder) == 0;
    (void)removal_registered;
    return folder;
}

const std::string &WriteInputFile(const uint8_t *data, size_t size, const char *suffix)
{
    static std::string path;
    path = FuzzScratchFolder() + "/input" + suffix;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    {
        std::perror("fuzz: writing the input file");
        std::abort();
    }
    return path;
}

const LevelDefinition *DefineFuzzMap01()
{
    static const LevelDefinition *const map01 = []
    {
        LevelDefinition *const level = new LevelDefinition;
        level->SetDefaults();
        level->name_ = "MAP01";
        level->lump_ = "MAP01";
        level_definitions.Add(level);
        return level;
    }();
    return map01;
}
