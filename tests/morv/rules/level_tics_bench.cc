// The game ticker's speed on a real map, as bench/level_tics runs it: freedoom2.wad's MAP01
// loaded through the headless level runner with four scripted players, then TICS level tics.
// Prints the tics run per second of wall time (35 is real time), the time of the level
// load, and the simulation checksum (equal from run to run).
// Usage: level_tics_bench CACHE_FOLDER [MAP] [TICS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: level_tics_bench CACHE_FOLDER [MAP] [TICS]\n");
        return 2;
    }
    const std::string map = argc > 2 ? argv[2] : "MAP01";
    const int tics = argc > 3 ? std::atoi(argv[3]) : 35 * 600;
    if (!StartLevelRunner("freedoom2.wad", argv[1]))
    {
        std::fprintf(stderr, "freedoom2.wad is not installed\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point load_start = Clock::now();
    LoadRunnerLevel(map, 4);
    const Clock::time_point run_start = Clock::now();
    RunRunnerTics(tics);
    const Clock::time_point run_end = Clock::now();
    const double load_ms =
        std::chrono::duration<double, std::milli>(run_start - load_start).count();
    const double run_seconds = std::chrono::duration<double>(run_end - run_start).count();
    std::printf(
        "%s: %d tics in %.3f s: %.0f tics/s (%.0f x real time); load %.1f ms; "
        "level_time %d; checksum %08x\n",
        map.c_str(), tics, run_seconds, tics / run_seconds, tics / run_seconds / 35.0, load_ms,
        level_time, ComputeSimulationChecksum());
    StopLevelRunner();
    return 0;
}
