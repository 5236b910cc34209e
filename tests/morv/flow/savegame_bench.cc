// The savegame's speed on real maps, as bench/savegame runs it, through the headless level
// runner: every map of freedoom1.wad and freedoom2.wad played for 350 tics (the player walking
// and firing), then saved as the save action writes a game and loaded back into the map built
// afresh as a load reads one; then freedoom2 MAP01 as shipped and with 2,000 extra objects,
// in interleaved rounds. Prints the save and load time of every map and the time per object
// of the crowded map against the shipped one (aim: within twice).
// Usage: savegame_bench CACHE_FOLDER [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ddf/thing_container.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_game.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_structures.h"
#include "morv/images/sky_image.h"
#include "morv/rules/level_runner.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kPlayedTics = 350;
constexpr int kExtraObjects = 2000;

struct Timing
{
    int objects = 0;
    double save_ms = 0;
    double load_ms = 0;
    double PerObjectMicroseconds() const { return (save_ms + load_ms) * 1000.0 / objects; }
};

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int CountObjects()
{
    int count = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        count++;
    return count;
}

// Bodies of the player's thing, each where a thing of the level stands (a place that holds a
// body), spread over the level's things at random.
void SpawnExtraObjects(int count, std::mt19937 &random)
{
    const MapObjectDefinition *body = mapobject_definitions.FindByName("OUR_HERO");
    std::vector<const MapObject *> places;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!mo->IsRemoved())
            places.push_back(mo);
    }
    std::uniform_int_distribution<size_t> place_of(0, places.size() - 1);
    for (int made = 0; made < count; made++)
    {
        const MapObject *place = places[place_of(random)];
        SpawnMapObject(place->x, place->y, kOnFloorZ, body, 0);
    }
}

// Saves the level in play and loads the file into the map built afresh; false when the load
// was refused.
bool SaveAndLoad(const std::string &map, const std::string &path, Timing *timing)
{
    timing->objects = CountObjects();
    Clock::time_point start = Clock::now();
    if (!SV_OpenWriteFile(path, kSavegameVersion) || !WriteSaveGame("bench"))
        return false;
    timing->save_ms = MillisecondsSince(start);

    LoadRunnerLevel(map, 1);
    start = Clock::now();
    int version = 0;
    if (!SV_OpenReadFile(path))
        return false;
    bool loaded = SV_VerifyHeader(&version) && SV_VerifyContents();
    SV_BeginLoad(false);
    SaveGlobals *globals = loaded ? SV_LoadGLOB() : nullptr;
    loaded = globals != nullptr && SV_LoadAndFinishContents();
    SV_FreeGLOB(globals);
    SV_CloseReadFile();
    timing->load_ms = MillisecondsSince(start);
    if (!loaded)
        std::fprintf(stderr, "%s: the load was refused: %s", map.c_str(),
                     SV_CorruptionReason().c_str());
    return loaded && CountObjects() == timing->objects;
}

bool PlayAndTime(const std::string &map, int extra, const std::string &path, Timing *timing,
                 std::mt19937 &random)
{
    LoadRunnerLevel(map, 1);
    RunRunnerTics(kPlayedTics);
    SpawnExtraObjects(extra, random);
    return SaveAndLoad(map, path, timing);
}

std::vector<std::string> MapsOf(const std::string &iwad)
{
    std::vector<std::string> maps;
    char name[8];
    if (iwad == "freedoom1.wad")
    {
        for (int episode = 1; episode <= 4; episode++)
            for (int map = 1; map <= 9; map++)
            {
                std::snprintf(name, sizeof name, "E%dM%d", episode, map);
                maps.push_back(name);
            }
    }
    else
    {
        for (int map = 1; map <= 32; map++)
        {
            std::snprintf(name, sizeof name, "MAP%02d", map);
            maps.push_back(name);
        }
    }
    return maps;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: savegame_bench CACHE_FOLDER [ROUNDS]\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/bench.msv";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::mt19937 random(64);
    bool all_loaded = true;
    double ratio = 0;
    for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
    {
        if (!StartLevelRunner(iwad, argv[1]))
        {
            std::printf("%s is not installed\n", iwad);
            continue;
        }
        SV_LinkDefinitions();
        sky_image = nullptr;  // the runner's levels have no sky of the game flow's
        std::printf("%-14s %-6s %8s %9s %9s %14s\n", iwad, "map", "objects", "save ms",
                    "load ms", "us an object");
        for (const std::string &map : MapsOf(iwad))
        {
            Timing timing;
            all_loaded &= PlayAndTime(map, 0, path, &timing, random);
            std::printf("%-14s %-6s %8d %9.2f %9.2f %14.2f\n", iwad, map.c_str(), timing.objects,
                        timing.save_ms, timing.load_ms, timing.PerObjectMicroseconds());
        }
        if (std::string(iwad) == "freedoom2.wad")
        {
            std::vector<double> shipped, crowded;
            std::vector<double> crowded_save, crowded_load, crowded_objects;
            for (int round = 0; round < rounds; round++)
            {
                Timing timing;
                all_loaded &= PlayAndTime("MAP01", 0, path, &timing, random);
                shipped.push_back(timing.PerObjectMicroseconds());
                all_loaded &= PlayAndTime("MAP01", kExtraObjects, path, &timing, random);
                crowded.push_back(timing.PerObjectMicroseconds());
                crowded_save.push_back(timing.save_ms);
                crowded_load.push_back(timing.load_ms);
                crowded_objects.push_back(timing.objects);
            }
            ratio = Median(crowded) / Median(shipped);
            std::printf("MAP01 with %d extra objects (%.0f in all): save %.2f ms, load %.2f ms "
                        "(medians of %d rounds)\n",
                        kExtraObjects, Median(crowded_objects), Median(crowded_save),
                        Median(crowded_load), rounds);
            std::printf("time per object: shipped %.2f us, crowded %.2f us: ratio %.2f "
                        "(aim <= 2.00)\n",
                        Median(shipped), Median(crowded), ratio);
        }
        StopLevelRunner();
    }
    std::remove(path.c_str());
    if (!all_loaded)
    {
        std::fprintf(stderr, "a save did not load back whole\n");
        return 1;
    }
    return 0;
}
