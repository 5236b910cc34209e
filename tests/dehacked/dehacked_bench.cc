// The converter's speed (used by bench/dehacked): each installed Freedoom IWAD's DEHACKED
// lump and a generated BEX patch of 1 MB, converted and queued as the loaders do, the log and
// debug files open on /dev/null as at start-up. One round: every patch converted REPEATS
// times; prints the median of each in milliseconds.
//   dehacked_bench IWAD_FOLDER REPEATS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "kri/message.h"

namespace
{
std::string ReadFile(const std::string &path)
{
    std::string bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, count);
    std::fclose(file);
    return bytes;
}

std::string DehackedLumpOf(const std::string &wad)
{
    if (wad.size() < 12)
        return std::string();
    int32_t count = 0;
    int32_t directory = 0;
    std::memcpy(&count, wad.data() + 4, 4);
    std::memcpy(&directory, wad.data() + 8, 4);
    for (int32_t i = 0; i < count; i++)
    {
        const char *entry = wad.data() + directory + i * 16;
        int32_t position = 0;
        int32_t length = 0;
        std::memcpy(&position, entry, 4);
        std::memcpy(&length, entry + 4, 4);
        if (std::strncmp(entry + 8, "DEHACKED", 8) == 0)
            return wad.substr(static_cast<size_t>(position), static_cast<size_t>(length));
    }
    return std::string();
}

// A BEX patch of about 1 MB: strings (some continued), cheats, sound, music and sprite names.
std::string GeneratedPatch()
{
    static const char *const kMnemonics[] = {"GOTARMOR", "GOTMEGA", "HUSTR_1", "E1TEXT",
                                             "C1TEXT", "PD_BLUEK", "STSTR_DQDON", "NOSUCH"};
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n";
    for (int block = 0; patch.size() < 1024 * 1024; block++)
    {
        patch += "[STRINGS]\n";
        for (int line = 0; line < 40; line++)
        {
            patch += kMnemonics[(block + line) % 8];
            patch += " = A text of block " + std::to_string(block) + " \\\n  continued\\n here\n";
        }
        patch += "[SOUNDS]\npistol = pist" + std::to_string(block % 10) + "\n";
        patch += "[MUSIC]\nrunnin = stalks\n[SPRITES]\nTROO = PLAY\n";
        patch += "Cheat 0\nGod mode = iddqd\n# a comment line\n\n";
    }
    return patch;
}

double MedianConversionMs(const std::string &patch, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; i++)
    {
        const auto start = std::chrono::steady_clock::now();
        TranslateDehackedPatch(reinterpret_cast<const uint8_t *>(patch.data()),
                               static_cast<int32_t>(patch.size()), "bench.deh");
        const auto end = std::chrono::steady_clock::now();
        ddf_sources.clear();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s IWAD_FOLDER REPEATS\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int repeats = std::max(1, std::atoi(argv[2]));
    log_file = std::fopen("/dev/null", "w");
    debug_file = std::fopen("/dev/null", "w");
    for (const char *name : {"freedoom1", "freedoom2", "freedm"})
    {
        const std::string lump = DehackedLumpOf(ReadFile(folder + "/" + name + ".wad"));
        if (lump.empty())
            continue;
        std::printf("%s DEHACKED (%zu bytes): %.4f ms\n", name, lump.size(),
                    MedianConversionMs(lump, repeats));
    }
    const std::string generated = GeneratedPatch();
    std::printf("generated BEX (%zu bytes): %.4f ms\n", generated.size(),
                MedianConversionMs(generated, std::max(1, repeats / 10)));
    return 0;
}
