// The trigger runner's cost on a real map, as bench/rts runs it: freedoom2.wad's MAP01 in
// the headless level runner with one scripted player and every monster awake and hunting
// him, and 500 triggers of each kind made from the map's own bounds, tags, sectors and
// monster types. Prints the mean cost of one RtsRunTriggers call per tic and per trigger for
// each kind, and the mean level tic with and without a mix of every kind that includes
// firing, repeating WAIT states: the quickest of five turns of each, every one from the same
// fresh load, so that they play the same game.
// Usage: rts_bench CACHE_FOLDER [TICS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ddf/thing_definition.h"
#include "morv/flow/player_starts.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
constexpr int kTriggersPerKind = 500;
constexpr int kLevelRounds = 5;

using Clock = std::chrono::steady_clock;

struct MapFacts
{
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    float start_x = 0, start_y = 0;
    std::vector<int> tags;           // the sector tags in use
    std::vector<int> monster_types;  // editor numbers of the monsters placed
};

MapFacts ReadMapFacts()
{
    MapFacts facts;
    for (int i = 0; i < total_level_vertexes; i++)
    {
        facts.min_x = std::min(facts.min_x, level_vertexes[i].x);
        facts.min_y = std::min(facts.min_y, level_vertexes[i].y);
        facts.max_x = std::max(facts.max_x, level_vertexes[i].x);
        facts.max_y = std::max(facts.max_y, level_vertexes[i].y);
    }
    std::set<int> tags;
    for (int i = 0; i < total_level_sectors; i++)
        if (level_sectors[i].tag > 0)
            tags.insert(level_sectors[i].tag);
    facts.tags.assign(tags.begin(), tags.end());
    std::set<int> types;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (mo->info_ != nullptr && (mo->flags & kMapObjectFlagCountAsKill) && mo->info_->number_)
            types.insert(mo->info_->number_);
    facts.monster_types.assign(types.begin(), types.end());
    if (players[0] != nullptr && players[0]->map_object_ != nullptr)
    {
        facts.start_x = players[0]->map_object_->x;
        facts.start_y = players[0]->map_object_->y;
    }
    return facts;
}

// One trigger of a kind: its opener and property lines, for trigger number i.
using TriggerMaker = std::function<std::string(const MapFacts &, int)>;

std::string Format(const char *format, double a, double b = 0, double c = 0, double d = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

const struct Kind
{
    const char *name;
    TriggerMaker make;
} kKinds[] = {
    {"radius, never fires", [](const MapFacts &f, int i)
     { return Format("RADIUS_TRIGGER %.0f %.0f 64\n", f.max_x + 1000 + i * 8, f.min_y - 1000); }},
    {"rectangle, never fires",
     [](const MapFacts &f, int i)
     {
         return Format("RECT_TRIGGER %.0f %.0f %.0f %.0f\n", f.min_x - 2000 - i * 4, f.min_y,
                       f.min_x - 1900 - i * 4, f.max_y);
     }},
    {"sector tag",
     [](const MapFacts &f, int i) {
         return Format("SECTOR_TRIGGER_TAG %.0f\n", f.tags.empty() ? 1 : f.tags[i % f.tags.size()]);
     }},
    {"sector index", [](const MapFacts &, int i)
     { return Format("SECTOR_TRIGGER_INDEX %.0f\n", i % std::max(1, total_level_sectors)); }},
    {"use, around the player", [](const MapFacts &f, int)
     { return Format("RADIUS_TRIGGER %.0f %.0f 128\nTAGGED_USE\n", f.start_x, f.start_y); }},
    {"onheight",
     [](const MapFacts &, int i)
     {
         return Format("RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\nONHEIGHT 30000 30001 %.0f\n",
                       i % std::max(1, total_level_sectors));
     }},
    {"ondeath",
     [](const MapFacts &f, int i)
     {
         return Format(
             "RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\nONDEATH %.0f\n",
             f.monster_types.empty() ? 3004 : f.monster_types[i % f.monster_types.size()]);
     }},
    {"oncondition",
     [](const MapFacts &, int) {
         return std::string("RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\nONCONDITION HEALTH(1000)\n");
     }},
};

// The text of the triggers, each closed with its states: a long WAIT for the ones that must
// stay once fired, or a repeating short one for the firing mix.
std::string MakeText(const std::vector<const Kind *> &kinds, const MapFacts &facts, bool firing)
{
    std::string text = "START_MAP MAP01\n";
    for (int i = 0; i < kTriggersPerKind; i++)
    {
        for (const Kind *kind : kinds)
        {
            const std::string opener = kind->make(facts, i);
            text += opener;
            const bool sector = opener.rfind("SECTOR_TRIGGER", 0) == 0;
            if (firing && i % 4 == 0)
                text += "TAGGED_REPEATABLE\nWAIT 5T\nLABEL again\n";
            else
                text += "WAIT 100000T\nLABEL held\n";
            text += sector ? "END_SECTOR_TRIGGER\n" : "END_RADIUS_TRIGGER\n";
        }
    }
    return text + "END_MAP\n";
}

// The mean microseconds of `run` over `tics` calls.
double MeanMicroseconds(int tics, const std::function<void()> &run)
{
    const Clock::time_point start = Clock::now();
    for (int tic = 0; tic < tics; tic++)
        run();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / tics;
}

int CountTriggers()
{
    int count = 0;
    for (const rad_trigger_t *t = active_triggers; t != nullptr; t = t->next)
        count++;
    return count;
}

void MakeTriggers(const std::string &text)
{
    RtsClearEverything();
    RtsParseText(text, "bench.rts");
    RtsSpawnMapTriggers("MAP01");
}

// A fresh MAP01 with the players at their starts and the monsters after them.
void LoadAwakeLevel()
{
    RtsClearEverything();
    LoadRunnerLevel("MAP01", 1);
    WakeEveryMonsterOntoThePlayer();
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: rts_bench CACHE_FOLDER [TICS]\n");
        return 2;
    }
    const int tics = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3500;
    if (!StartLevelRunner("freedoom2.wad", argv[1]))
    {
        std::fprintf(stderr, "freedoom2.wad is not installed\n");
        return 2;
    }
    LoadAwakeLevel();
    const MapFacts facts = ReadMapFacts();
    std::printf("freedoom2 MAP01: %d sectors, %zu tags, %zu monster types; %d tics each\n",
                total_level_sectors, facts.tags.size(), facts.monster_types.size(), tics);
    for (const Kind &kind : kKinds)
    {
        MakeTriggers(MakeText({&kind}, facts, false));
        const int count = CountTriggers();
        const double per_tic = MeanMicroseconds(tics, RtsRunTriggers);
        std::printf("  %-24s %4d triggers: %8.2f us a tic, %6.1f ns a trigger\n", kind.name, count,
                    per_tic, per_tic * 1000 / std::max(1, count));
    }
    std::vector<const Kind *> all;
    for (const Kind &kind : kKinds)
        all.push_back(&kind);
    const std::string mix = MakeText(all, facts, true);

    LoadAwakeLevel();
    MakeTriggers(mix);
    const int count = CountTriggers();
    const double mix_runner = MeanMicroseconds(tics, RtsRunTriggers);
    // Every level run starts from a fresh load and so plays the same game; the runs with and
    // without the mix take turns, and the quickest of each counts (the others shared the
    // core with other work).
    double plain_tic = 1e30, mix_tic = 1e30;
    for (int round = 0; round < kLevelRounds; round++)
    {
        LoadAwakeLevel();
        plain_tic = std::min(plain_tic, MeanMicroseconds(tics, [] { RunRunnerTics(1); }));
        LoadAwakeLevel();
        MakeTriggers(mix);
        mix_tic = std::min(mix_tic, MeanMicroseconds(tics, [] { RunRunnerTics(1); }));
    }
    std::printf("  %-24s %4d triggers: %8.2f us a tic, %6.1f ns a trigger\n", "mix, some firing",
                count, mix_runner, mix_runner * 1000 / std::max(1, count));
    std::printf("level tic: %.2f us without triggers, %.2f us with the mix (+%.1f %%)\n", plain_tic,
                mix_tic, (mix_tic - plain_tic) * 100 / plain_tic);
    RtsClearEverything();
    StopLevelRunner();
    return 0;
}
