// The bots' speed, as bench/bots runs it on the headless level runner: the time of
// BotAnalyseLevel on every map of freedm.wad and freedoom2.wad (the median of 9 builds per
// map; mean and most over the maps), the time of FindBotPath between every ordered pair of
// deathmatch starts of every FreeDM map (mean and most), and the tics per second of a 7-bot
// deathmatch on FreeDM MAP01 whose bots think but stand still, beside the same match of
// players that neither think nor move, in interleaved rounds (medians and their ratio).
// Usage: bots_bench CACHE_FOLDER [ROUNDS] [TICS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "morv/core/game_settings.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kDeathmatchStartType = 11;
constexpr int kMatchBots = 7;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures
{
    double total = 0, most = 0;
    int count = 0;
    void Add(double value)
    {
        total += value;
        most = std::max(most, value);
        count++;
    }
    double Mean() const { return count > 0 ? total / count : 0; }
};

void StandStill(int, int, TicCommand *) {}

// The bot builder's thinking; the command it makes is thrown away, so the bots stand.
void ThinkAndStand(Player *player, void *data, TicCommand *command)
{
    BuildBotTicCommand(player, data, command);
    *command = TicCommand{};
}

// The graph of every map of the WAD; with paths, the searches between deathmatch starts.
void MeasureNavigation(const char *wad, int deathmatch_mode, Figures *analyse, Figures *paths)
{
    for (const MapLumps &map : ReadMaps(InstalledIwad(wad)))
    {
        deathmatch = deathmatch_mode;
        LoadRunnerLevel(map.name, 0);
        std::vector<double> builds;
        for (int round = 0; round < 9; round++)
        {
            const Clock::time_point start = Clock::now();
            BotAnalyseLevel();
            builds.push_back(MillisecondsSince(start));
        }
        analyse->Add(Median(builds));
        if (paths == nullptr)
            continue;
        std::vector<MapThing> starts;
        for (const MapThing &thing : ReadMapThings(map))
        {
            if (thing.type == kDeathmatchStartType)
                starts.push_back(thing);
        }
        for (const MapThing &from : starts)
        {
            MapObject walker;
            walker.x = from.x;
            walker.y = from.y;
            for (const MapThing &to : starts)
            {
                if (&to == &from)
                    continue;
                const float finish[3] = {static_cast<float>(to.x), static_cast<float>(to.y), 0};
                const Clock::time_point start = Clock::now();
                BotPath *path = FindBotPath(&walker, finish);
                paths->Add(MillisecondsSince(start));
                delete path;
            }
        }
    }
    BotClearNavigation();
    deathmatch = 0;
}

// Tics per second of FreeDM MAP01 with its players bots that think, or players that stand.
double MatchTicsPerSecond(bool bots, int tics)
{
    deathmatch = 1;
    game_state = kGameStateLevel;
    LoadRunnerLevel("MAP01", kMatchBots, StandStill);
    if (bots)
    {
        for (int slot = 0; slot < kMatchBots; slot++)
        {
            CreateBot(players[slot], false);
            players[slot]->build_command_ = ThinkAndStand;
        }
        BotBeginLevel();
    }
    const Clock::time_point start = Clock::now();
    RunRunnerTics(tics);
    const double seconds = MillisecondsSince(start) / 1000;
    BotEndLevel();
    return tics / seconds;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: bots_bench CACHE_FOLDER [ROUNDS] [TICS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int tics = argc > 3 ? std::atoi(argv[3]) : 3500;

    Figures analyse, paths;
    if (!StartLevelRunner("freedm.wad", argv[1]))
    {
        std::fprintf(stderr, "freedm.wad is not installed\n");
        return 2;
    }
    MeasureNavigation("freedm.wad", 1, &analyse, &paths);
    std::vector<double> bot_rates, still_rates;
    for (int round = 0; round < rounds; round++)
    {
        still_rates.push_back(MatchTicsPerSecond(false, tics));
        bot_rates.push_back(MatchTicsPerSecond(true, tics));
    }
    StopLevelRunner();
    if (StartLevelRunner("freedoom2.wad", argv[1]))
    {
        MeasureNavigation("freedoom2.wad", 0, &analyse, nullptr);
        StopLevelRunner();
    }

    std::printf("BotAnalyseLevel: %d maps, mean %.3f ms, most %.3f ms (aim: under 10 ms)\n",
                analyse.count, analyse.Mean(), analyse.most);
    std::printf("FindBotPath: %d searches between deathmatch starts, mean %.4f ms, most %.3f ms\n",
                paths.count, paths.Mean(), paths.most);
    const double bots = Median(bot_rates), still = Median(still_rates);
    std::printf(
        "FreeDM MAP01, %d players, %d tics, median of %d rounds: %.0f tics/s with thinking "
        "bots, %.0f tics/s standing players, ratio %.2f (aim: at least 5000 tics/s)\n",
        kMatchBots, tics, rounds, bots, still, bots / still);
    return 0;
}
