// The chase's speed on a crowded map, as bench/monsters runs it: the crowded map (a grid of
// 28 x 28 rooms joined by doorways, the player's room closed to monsters) with N demons, one
// shot at the first tic to wake them, then TICS tics after a warm-up, timed by the thread's
// CPU time (so that other work on a busy machine does not count). In one run, in interleaved
// rounds, with the median of each: N = 0, 500, 1000, 2000 and 4000 chasing, and 2000 left
// idle (no shot). Prints tics per second, the µs a monster-tic (the time over the
// empty map's, by monster and tic), the chasing cost over the idle one at 2000, the growth
// exponent of the monsters' time in N, and checks that the demons chase (in their chase
// states, the player their target, moved away from their starts). Then what the level
// set-up spends on the sight and point-location tables beside the node build, for the crowded
// map and a generated map of about 60,000 lines. With CASE (a number of
// chasing demons, or "idle"), only that case runs beside the empty map, for a profiler.
// Usage: monsters_bench CACHE_FOLDER [TICS] [ROUNDS] [CASE]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ddf/thing_definition.h"
#include "morv/rules/crowded_map.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/monster_chase.h"
#include "morv/rules/player.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_object.h"
#include "morv/world/sight_bound.h"
#include "morv/world/sight_wedges.h"
#include "morv/world/subsector_cells.h"
#include "morv/world/subsector_outlines.h"
#include "vxbsp/generated_maps.h"
#include "vxbsp/vxbsp.h"

namespace
{
constexpr int kWarmUpTics = 35;
constexpr int kDemonStateSpan = 8;  // the demon's chase states follow its first

struct BenchCase
{
    const char *map;
    int demons;
    bool woken;
    std::vector<double> seconds;
    int chasing = 0;
    int moved = 0;
    int64_t reused = 0;
    int64_t blind = 0;
    int64_t failed_steps_reused = 0;
    int64_t wedge_answers = 0;
    int64_t views = 0;
    double view_milliseconds = 0;
};


// Demons in a chase state with the player as target, and those moved off their start.
void CountChasers(BenchCase *bench_case)
{
    const MapObject *body = players[console_player]->map_object_;
    bench_case->chasing = bench_case->moved = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || mo == body || mo->info_->number_ != 3002)
            continue;
        const int state = static_cast<int>(mo->state_ - ddf_states.data());
        const int chase = mo->info_->chase_state_;
        if (mo->target == body && state >= chase && state < chase + kDemonStateSpan)
            bench_case->chasing++;
        if (std::fabs(mo->x - mo->spawnpoint.x) + std::fabs(mo->y - mo->spawnpoint.y) > 32)
            bench_case->moved++;
    }
}

// The CPU time of this thread: the time the machine gave to other work does not count.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunCase(BenchCase *bench_case, int tics)
{
    ResetSightWedgeCounts();
    LoadCrowdedMap(bench_case->map, bench_case->woken);
    RunRunnerTics(kWarmUpTics);
    ResetReusedSightAnswerCount();
    ResetSightBoundAnswerCount();
    ResetReusedFailedStepCount();
    const int64_t wedge_answers_before = CountSightWedges().answers;
    const double start = ThreadSeconds();
    RunRunnerTics(tics);
    bench_case->seconds.push_back(ThreadSeconds() - start);
    bench_case->reused = CountReusedSightAnswers();
    bench_case->blind = CountSightBoundAnswers();
    bench_case->failed_steps_reused = CountReusedFailedSteps();
    // The views are counted from the level's load on: the first are made in the warm-up.
    const SightWedgeCounts wedges = CountSightWedges();
    bench_case->wedge_answers = wedges.answers - wedge_answers_before;
    bench_case->views = wedges.views_made;
    bench_case->view_milliseconds = wedges.milliseconds;
    CountChasers(bench_case);
}

// The cases a named CASE keeps: the empty map and the one named.
void KeepOnlyCase(const std::string &name, std::vector<BenchCase> *cases)
{
    std::vector<BenchCase> kept;
    for (const BenchCase &bench_case : *cases)
    {
        const bool named = name == "idle"
                               ? !bench_case.woken
                               : bench_case.woken && std::to_string(bench_case.demons) == name;
        if (bench_case.demons == 0 || named)
            kept.push_back(bench_case);
    }
    *cases = kept;
}

double MillisecondsSince(const std::chrono::steady_clock::time_point &start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The node build of the map alone, as the start-up builds a WAD's node file.
double NodeBuildMilliseconds(const std::string &folder, const std::vector<FixtureLump> &lumps)
{
    const std::string wad = WriteWad(folder + "/one_map.wad", "PWAD", lumps);
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    InitBuildSettings();
    OpenInputWad(wad.c_str());
    CreateNodeCacheWad((folder + "/one_map.xwa").c_str());
    BuildLevelNodes(0);
    FinishNodeCacheWad();
    CloseNodeWads();
    return MillisecondsSince(start);
}

// The level's sight and point-location tables built again, timed, beside its node build.
std::string SetUpFigures(const char *title, const char *map, double node_milliseconds)
{
    LoadRunnerLevel(map, 1);
    const SightBoundFigures bound = BuildSightBound();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const SubsectorOutlineFigures outlines = BuildSubsectorOutlines();
    const double outline_milliseconds = MillisecondsSince(start);
    start = std::chrono::steady_clock::now();
    const SubsectorCellFigures cells = BuildSubsectorCells();
    const double cell_milliseconds = MillisecondsSince(start);
    // Every row of the bound, as though a target stood in each sector.
    for (int target = 0; target < bound.sectors; target++)
        SightBoundMaySee(0, target);
    const SightBoundRowFigures rows = CountSightBoundRows();
    char line[600];
    std::snprintf(line, sizeof(line),
                  "%s: %d lines, %d sectors, %d subsectors; nodes %.1f ms; sight bound %.1f ms "
                  "(%.1f %% of the nodes), %.1f KB, then a row %.3f ms (all %d %.1f ms, %d "
                  "seeing all); outlines %.1f ms, %.1f KB; cells %.1f ms, %d of them\n",
                  title, total_level_lines, bound.sectors, total_level_subsectors,
                  node_milliseconds, bound.milliseconds,
                  100 * bound.milliseconds / node_milliseconds, bound.bytes / 1024.0,
                  rows.milliseconds / std::max(1, rows.rows), rows.rows, rows.milliseconds,
                  rows.rows_past_budget, outline_milliseconds, outlines.bytes / 1024.0,
                  cell_milliseconds, cells.cells);
    return line;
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
        std::fprintf(stderr, "usage: monsters_bench CACHE_FOLDER [TICS] [ROUNDS] [CASE]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int tics = argc > 2 ? std::atoi(argv[2]) : 140;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<BenchCase> cases = {{"MAP01", 0, true, {}},    {"MAP02", 500, true, {}},
                                    {"MAP03", 1000, true, {}}, {"MAP04", 2000, true, {}},
                                    {"MAP05", 4000, true, {}}, {"MAP04", 2000, false, {}}};
    std::vector<FixtureLump> lumps;
    for (size_t i = 0; i + 1 < cases.size(); i++)
    {
        const FixtureMap map = BuildCrowdedMap(CrowdedMapShape{28, cases[i].demons});
        for (const FixtureLump &lump : map.Lumps(cases[i].map))
            lumps.push_back(lump);
    }
    const bool one_case = argc > 4;
    const std::vector<FixtureLump> big_map =
        FixtureMapFromLevel(generated::MapOfAboutLines(60000, 1)).Lumps("MAP06");
    double crowded_nodes = 0, big_nodes = 0;
    if (!one_case)
    {
        crowded_nodes = NodeBuildMilliseconds(
            folder, BuildCrowdedMap(CrowdedMapShape{28, 2000}).Lumps("MAP01"));
        big_nodes = NodeBuildMilliseconds(folder, big_map);
        lumps.insert(lumps.end(), big_map.begin(), big_map.end());
    }
    const std::string pwad = WriteWad(folder + "/crowded.wad", "PWAD", lumps);
    if (one_case)
        KeepOnlyCase(argv[4], &cases);
    if (!StartLevelRunner("freedoom2.wad", folder, false, {pwad}))
    {
        std::fprintf(stderr, "freedoom2.wad is not installed\n");
        return 2;
    }
    for (int round = 0; round < rounds; round++)
    {
        for (BenchCase &bench_case : cases)
            RunCase(&bench_case, tics);
    }
    std::string set_up;
    if (!one_case)
        set_up = SetUpFigures("crowded map", "MAP04", crowded_nodes) +
                 SetUpFigures("generated map", "MAP06", big_nodes);
    StopLevelRunner();

    const double empty = Median(cases[0].seconds);
    std::printf("crowded map of 28 x 28 rooms, %d tics a run after %d, %d rounds, median\n", tics,
                kWarmUpTics, rounds);
    double idle_cost = 0, chase_cost_2000 = 0;
    for (const BenchCase &bench_case : cases)
    {
        const double seconds = Median(bench_case.seconds);
        const double per_monster_tic =
            bench_case.demons > 0 ? (seconds - empty) * 1e6 / (bench_case.demons * double(tics)) : 0;
        std::printf(
            "N = %4d %-7s: %8.0f tics/s, %6.3f us a monster-tic, %d chasing, %d moved, "
            "%lld sight answers reused, %lld blind by the bound, %lld by the wedges of "
            "%lld views (made in %.2f ms), %lld failed steps reused\n",
            bench_case.demons, bench_case.woken ? "chasing" : "idle", tics / seconds,
            per_monster_tic, bench_case.chasing, bench_case.moved,
            static_cast<long long>(bench_case.reused), static_cast<long long>(bench_case.blind),
            static_cast<long long>(bench_case.wedge_answers),
            static_cast<long long>(bench_case.views), bench_case.view_milliseconds,
            static_cast<long long>(bench_case.failed_steps_reused));
        if (!bench_case.woken)
            idle_cost = per_monster_tic;
        else if (bench_case.demons == 2000)
            chase_cost_2000 = per_monster_tic;
    }
    if (one_case)
        return 0;
    std::printf("%s", set_up.c_str());
    const double growth = std::log((Median(cases[4].seconds) - empty) /
                                   (Median(cases[1].seconds) - empty)) /
                          std::log(4000.0 / 500.0);
    std::printf("chase over idle at N = 2000: %.2f (aim: at most 2)\n", chase_cost_2000 / idle_cost);
    std::printf("growth exponent of the monsters' time in N (500 to 4000): %.2f\n", growth);
    bool chase_ok = true;
    for (const BenchCase &bench_case : cases)
    {
        if (bench_case.woken && bench_case.demons > 0 &&
            (bench_case.chasing < bench_case.demons * 9 / 10 ||
             bench_case.moved < bench_case.demons / 2))
            chase_ok = false;
    }
    std::printf("demons chase: %s\n", chase_ok ? "yes" : "NO");
    return chase_ok ? 0 : 1;
}
