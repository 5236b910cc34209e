// The level set-up's speed: level_bench CACHE_FOLDER IWAD... starts the program's data for
// each IWAD with its node cache file in CACHE_FOLDER (built there when missing, within the
// start's time), then loads every map of the IWAD once with LoadLevelFromMap, printing
// "start IWAD MS" and per map "map IWAD MAP MS SEGS". Every load includes the image precache,
// in the GL context of a small window on the display (bench/levels runs it under xvfb-run),
// from no built texture.
// bench/levels runs it with an empty cache folder (cold) and again with the folder filled
// (warm).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "morv/data/wad_directory.h"
#include "morv/images/texture_cache.h"
#include "morv/level/level_setup.h"
#include "morv/level/level_test_support.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/world/level_records.h"

namespace
{
double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The maps of the loaded data: every lump followed by THINGS, outside the node namespace.
std::vector<std::string> MapNames()
{
    std::vector<std::string> names;
    for (int lump = 0; IsLumpIndexValid(lump + 1); lump++)
    {
        if (!IsLumpNamed(lump + 1, "THINGS"))
            continue;
        const std::string name = GetLumpNameForNumber(lump);
        if (CheckLevelLumpNumberForName(name) == lump)
            names.push_back(name);
    }
    return names;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s CACHE_FOLDER IWAD...\n", argv[0]);
        return 2;
    }
    if (!OpenTestWindow(320, 200))
    {
        std::fprintf(stderr, "%s: no GL context (run it under xvfb-run)\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; i++)
    {
        const auto start = std::chrono::steady_clock::now();
        StartProgramData(argv[i], {}, argv[1], true);
        // The precache is part of the set-up's time.
        precache_level_images = true;
        std::printf("start %s %.1f\n", argv[i], MillisecondsSince(start));
        for (const std::string &map : MapNames())
        {
            // Each map precaches from nothing, as when the program starts on it.
            FlushImageTextures(false);
            const auto load = std::chrono::steady_clock::now();
            LoadTestLevel(map);
            std::printf("map %s %s %.2f %d\n", argv[i], map.c_str(), MillisecondsSince(load),
                        total_level_segs);
        }
        StopProgramData();
    }
    CloseTestWindow();
    return 0;
}
