// The thinker's speed on real maps, as bench/thinker runs it, through the headless level
// runner of freedoom2.wad: 1000 bodies of the player's thing spread over MAP01 and kept moving
// by momentum kicks for 1000 tics of TickMapObjects; then every map MAP01 to MAP32 with its
// own things at skill 3 for 1000 tics each. Prints tics per second.
// Usage: thinker_bench CACHE_FOLDER [OBJECTS] [TICS]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/rules/level_runner.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Rejection sampling: random points in the level's bounding box are tried until count bodies fit,
// so failed tries cost time but never shorten the result.
std::vector<MapObject *> SpreadObjects(int count, std::mt19937 &random)
{
    const MapObjectDefinition *hero = mapobject_definitions.FindByName("OUR_HERO");
    // The bounds start inverted, so the first vertex replaces all four.
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    for (int i = 0; i < total_level_vertexes; i++)
    {
        min_x = std::fmin(min_x, level_vertexes[i].x);
        max_x = std::fmax(max_x, level_vertexes[i].x);
        min_y = std::fmin(min_y, level_vertexes[i].y);
        max_y = std::fmax(max_y, level_vertexes[i].y);
    }
    std::uniform_real_distribution<float> x_at(min_x, max_x), y_at(min_y, max_y);
    std::vector<MapObject *> objects;
    while (static_cast<int>(objects.size()) < count)
    {
        MapObject *mo = SpawnMapObject(x_at(random), y_at(random), kOnFloorZ, hero, 0);
        // The order matters: the gap in move_check is read only once EvaluateMovePosition has
        // accepted the spot, and it must be at least as tall as the body.
        if (!EvaluateMovePosition(mo, mo->x, mo->y) ||
            move_check.ceilingz - move_check.floorz < mo->height)
        {
            DespawnMapObject(mo);
            continue;
        }
        objects.push_back(mo);
    }
    return objects;
}

// Returns the wall-clock seconds for the whole loop, so the cost of the kicks is counted along
// with TickMapObjects. A null kicked list lets the level run on its own.
double RunTics(int tics, std::vector<MapObject *> *kicked, std::mt19937 &random)
{
    std::uniform_real_distribution<float> angle_of(0, 6.2831853f);
    const Clock::time_point start = Clock::now();
    for (int tic = 0; tic < tics; tic++)
    {
        if (kicked != nullptr)
        {
            for (MapObject *mo : *kicked)
            {
                // Only bodies that have nearly stopped get a new kick: momentum (1.5, 1) sums to
                // 2.5 and is left alone, (1, 0.5) sums to 1.5 and is kicked.
                if (mo->IsRemoved() || std::fabs(mo->mom[0]) + std::fabs(mo->mom[1]) > 2)
                    continue;
                const float angle = angle_of(random);
                // The kick has length 8 in a random direction. Added to a remainder of at most 2,
                // it leaves a speed of 6 to 10, above the threshold until the body slows again.
                mo->mom[0] += 8 * std::cos(angle);
                mo->mom[1] += 8 * std::sin(angle);
            }
        }
        TickMapObjects();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: thinker_bench CACHE_FOLDER [OBJECTS] [TICS]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int tics = argc > 3 ? std::atoi(argv[3]) : 1000;
    if (!StartLevelRunner("freedoom2.wad", argv[1]))
    {
        std::fprintf(stderr, "freedoom2.wad is not installed\n");
        return 2;
    }
    game_skill = 3;
    // One generator with a fixed seed feeds both the placement and the kicks, so a different
    // object count also changes the kick angles.
    std::mt19937 random(35);

    LoadRunnerLevel("MAP01", 1);
    std::vector<MapObject *> objects = SpreadObjects(count, random);
    double seconds = RunTics(tics, &objects, random);
    // Real time is 35 tics a second: 1000 tics in 0.5 s print as 2000 tics/s and 57.1 x.
    std::printf("MAP01 with %d moving objects: %d tics in %.3f s: %.0f tics/s (%.1f x real time)\n",
                count, tics, seconds, tics / seconds, tics / seconds / 35.0);

    double total = 0;
    for (int map = 1; map <= 32; map++)
    {
        char name[8];
        std::snprintf(name, sizeof name, "MAP%02d", map);
        LoadRunnerLevel(name, 1);
        int live = 0;
        // Removed objects can still be in the list, so they are left out; the count is taken
        // before the tics run.
        for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            live += !mo->IsRemoved();
        seconds = RunTics(tics, nullptr, random);
        total += seconds;
        std::printf("%s: %d objects, %.0f tics/s\n", name, live, tics / seconds);
    }
    // The overall rate is all tics over all seconds, not the mean of the per-map rates, so slow
    // maps weigh more.
    std::printf("MAP01 to MAP32 with their things: %d tics in %.3f s: %.0f tics/s\n", 32 * tics,
                total, 32 * tics / total);
    StopLevelRunner();
    return 0;
}
