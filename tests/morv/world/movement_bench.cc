// The movement code's speed on a real map, as bench/movement runs it: freedoom2.wad's MAP01
// loaded through the headless level runner, 1000 bodies of the player's thing spread over it
// and random-walking through AttemptMove, falling back on SlideMove, for 1000 tics beside the
// game ticker. The walk is the benchmark's own driver (the per-object thinker moves things
// once it is built); an object's feet follow its floor as gravity would settle them.
// Prints tics per second and moves per second.
// Usage: movement_bench CACHE_FOLDER [MOVERS] [TICS]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/level/level_records.h"
#include "morv/rules/level_runner.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"
#include "morv/world/slide_move.h"
#include "morv/world/vertical_gaps.h"

namespace
{
struct Walker
{
    MapObject *mo;
    float dx, dy;
};

std::vector<Walker> SpreadWalkers(int count, std::mt19937 &random)
{
    const MapObjectDefinition *hero = mapobject_definitions.FindByName("OUR_HERO");
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    for (int i = 0; i < total_level_vertexes; i++)
    {
        min_x = std::fmin(min_x, level_vertexes[i].x);
        max_x = std::fmax(max_x, level_vertexes[i].x);
        min_y = std::fmin(min_y, level_vertexes[i].y);
        max_y = std::fmax(max_y, level_vertexes[i].y);
    }
    std::uniform_real_distribution<float> x_at(min_x, max_x), y_at(min_y, max_y);
    std::vector<Walker> walkers;
    while (static_cast<int>(walkers.size()) < count)
    {
        MapObject *mo = SpawnMapObject(x_at(random), y_at(random), kOnFloorZ, hero, 0);
        if (!EvaluateMovePosition(mo, mo->x, mo->y) ||
            move_check.ceilingz - move_check.floorz < mo->height)
        {
            DespawnMapObject(mo);
            continue;
        }
        walkers.push_back(Walker{mo, 0, 0});
    }
    return walkers;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: movement_bench CACHE_FOLDER [MOVERS] [TICS]\n");
        return 2;
    }
    const int movers = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int tics = argc > 3 ? std::atoi(argv[3]) : 1000;
    if (!StartLevelRunner("freedoom2.wad", argv[1]))
    {
        std::fprintf(stderr, "freedoom2.wad is not installed\n");
        return 2;
    }
    LoadRunnerLevel("MAP01", 1);
    std::mt19937 random(33);
    std::vector<Walker> walkers = SpreadWalkers(movers, random);
    std::uniform_real_distribution<float> angle_of(0, 6.2831853f);
    std::uniform_int_distribution<int> turn(0, 15);

    using Clock = std::chrono::steady_clock;
    long moves = 0, slides = 0;
    const Clock::time_point start = Clock::now();
    for (int tic = 0; tic < tics; tic++)
    {
        for (Walker &walker : walkers)
        {
            MapObject *mo = walker.mo;
            if (turn(random) == 0 || (walker.dx == 0 && walker.dy == 0))
            {
                const float angle = angle_of(random);
                walker.dx = 8 * std::cos(angle);
                walker.dy = 8 * std::sin(angle);
            }
            moves++;
            if (!AttemptMove(mo, mo->x + walker.dx, mo->y + walker.dy))
            {
                slides++;
                if (!SlideMove(mo, mo->x + walker.dx, mo->y + walker.dy))
                    walker.dx = walker.dy = 0;
            }
            if (mo->z != mo->floorz)
                RepositionThing(mo, mo->x, mo->y, mo->floorz);
        }
        RunRunnerTics(1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("MAP01: %d movers, %d tics in %.3f s: %.0f tics/s (%.1f x real time); "
                "%.0f moves/s (%ld moves, %ld slides)\n",
                movers, tics, seconds, tics / seconds, tics / seconds / 35.0, moves / seconds,
                moves, slides);
    // The hitscan shots of the benchmark join when the hitscan is built.
    StopLevelRunner();
    return 0;
}
