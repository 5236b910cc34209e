// The movement code's speed on a real map, as bench/movement runs it: freedoom2.wad's MAP01
// loaded through the headless level runner, 1000 bodies of the player's thing spread over it
// and random-walking through AttemptMove, falling back on SlideMove, for 1000 tics beside the
// game ticker. The walk is the benchmark's own driver (the per-object thinker moves things
// once it is built); an object's feet follow its floor as gravity would settle them. Then
// SHOTS hitscan shots (default 100000) from the walkers' places in random directions and
// slopes, each leaving its puff (cleared between batches, outside the timing).
// Prints tics per second, moves per second and shots per second.
// Usage: movement_bench CACHE_FOLDER [MOVERS] [TICS] [SHOTS]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/rules/level_runner.h"
#include "morv/world/blockmap.h"
#include "morv/world/hitscan.h"
#include "morv/world/level_records.h"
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

// Shots from random walkers in random directions, timed in batches; the batch's puffs are
// removed between batches. Returns the seconds spent shooting.
double FireShots(const std::vector<Walker> &walkers, long shots, std::mt19937 &random)
{
    const MapObjectDefinition *puff = mapobject_definitions.FindByName("PUFF");
    std::uniform_int_distribution<size_t> walker_of(0, walkers.size() - 1);
    std::uniform_int_distribution<uint32_t> angle_of;
    std::uniform_real_distribution<float> slope_of(-0.3f, 0.3f);
    constexpr long kBatch = 1000;
    double seconds = 0;
    for (long fired = 0; fired < shots; fired += kBatch)
    {
        const long batch = std::min(kBatch, shots - fired);
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < batch; i++)
            FireHitscan(walkers[walker_of(random)].mo, angle_of(random), 2048, slope_of(random),
                        10, nullptr, puff, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        {
            if (!mo->IsRemoved() && mo->info_ == puff)
                DespawnMapObject(mo);
        }
        RunRunnerTics(1);  // the tic walk frees the removed puffs in time
    }
    return seconds;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: movement_bench CACHE_FOLDER [MOVERS] [TICS] [SHOTS]\n");
        return 2;
    }
    const int movers = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int tics = argc > 3 ? std::atoi(argv[3]) : 1000;
    const long shots = argc > 4 ? std::atol(argv[4]) : 100000;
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
    const double shot_seconds = FireShots(walkers, shots, random);
    std::printf("MAP01: %ld hitscan shots in %.3f s: %.0f shots/s\n", shots, shot_seconds,
                shots / shot_seconds);
    StopLevelRunner();
    return 0;
}
