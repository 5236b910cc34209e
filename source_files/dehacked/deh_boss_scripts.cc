// The boss-death and level-end scripts.

#include "dehacked/deh_boss_scripts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ddf/kinds.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_things.h"

std::vector<int32_t> keen_things;

namespace
{
// The most names the RTS reader takes on one WAIT_UNTIL_DEAD line.
constexpr size_t kNamesPerWaitLine = 10;
// Thing numbers a patch can reach; thing 0, the player, is never a boss.
constexpr int32_t kLastBossCandidate = 32767;

// A boss map with its flags, the served game's boss of each, and the action of each list.
struct BossMap
{
    const char *map;
    uint32_t flag;
    int32_t default_thing;
    uint32_t second_flag;  // 0: one list only
    int32_t second_default_thing;
    const char *action;
    const char *second_action;
};

constexpr int32_t kMancubus = 8;
constexpr int32_t kBaronOfHell = 15;
constexpr int32_t kSpiderMastermind = 19;
constexpr int32_t kArachnotron = 20;
constexpr int32_t kCyberdemon = 21;

constexpr const char *kLowerFloors = "    activate_linetype 38 666\n";
constexpr const char *kOpenDoors = "    activate_linetype 2 666\n";
constexpr const char *kRaiseFloors = "    activate_linetype 30 667\n";
constexpr const char *kEndLevel = "    exit_level 5\n";

// In writing order: the DOOM I maps, then from kFirstDoomTwoRow the DOOM II map.
// clang-format off
const BossMap kBossMaps[] = {
    {"E1M8",  kMF21_E1M8BOSS,   kBaronOfHell,      0,                0,            kLowerFloors, nullptr},
    {"E2M8",  kMF21_E2M8BOSS,   kCyberdemon,       0,                0,            kEndLevel,    nullptr},
    {"E3M8",  kMF21_E3M8BOSS,   kSpiderMastermind, 0,                0,            kEndLevel,    nullptr},
    {"E4M6",  kMF21_E4M6BOSS,   kCyberdemon,       0,                0,            kOpenDoors,   nullptr},
    {"E4M8",  kMF21_E4M8BOSS,   kSpiderMastermind, 0,                0,            kLowerFloors, nullptr},
    {"MAP07", kMF21_MAP07BOSS1, kMancubus,         kMF21_MAP07BOSS2, kArachnotron, kLowerFloors, kRaiseFloors},
};
// clang-format on
constexpr size_t kFirstDoomTwoRow = 5;

// The row of the map (compared exactly); null when it is no boss map.
const BossMap *FindBossMap(const char *map)
{
    for (const BossMap &row : kBossMaps)
    {
        if (std::strcmp(row.map, map) == 0)
            return &row;
    }
    return nullptr;
}

bool IsOnlyDefault(const std::vector<int32_t> &list, int32_t default_thing)
{
    return list.size() == 1 && list[0] == default_thing;
}

// The maps an earlier patch of the start-up wrote a block for: their shipped waits are
// disarmed, so a later patch that gives a map back its served bosses writes their block.
std::vector<std::string> maps_with_blocks;

bool HasEarlierBlock(const char *map)
{
    return std::find(maps_with_blocks.begin(), maps_with_blocks.end(), map) !=
           maps_with_blocks.end();
}
}  // namespace

void AddKeenThing(int32_t mt_num)
{
    if (std::find(keen_things.begin(), keen_things.end(), mt_num) == keen_things.end())
        keen_things.push_back(mt_num);
}

void ClearKeenThings()
{
    keen_things.clear();
}

std::vector<int32_t> CollectBossThings(uint32_t flag)
{
    std::vector<int32_t> list;
    // Above the served table only things a patch gave a copy have flags.
    const int32_t last = std::min<int32_t>(
        kLastBossCandidate,
        std::max<int32_t>(kTotalDehackedMapObjectTypesPortCompatibility, GetThingNumberBound()));
    for (int32_t mt_num = 1; mt_num <= last; mt_num++)
    {
        if ((static_cast<uint32_t>(GetThingMbf21Flags(mt_num)) & flag) == 0)
            continue;
        if (std::find(keen_things.begin(), keen_things.end(), mt_num) != keen_things.end())
            continue;
        list.push_back(mt_num);
    }
    return list;
}

void WriteBossTrigger(const char *map, const std::vector<int32_t> &list, bool second)
{
    WAD_Printf("  radiustrigger 0 0 -1\n");
    for (size_t first = 0; first < list.size(); first += kNamesPerWaitLine)
    {
        WAD_Printf("    wait_until_dead");
        const size_t end = std::min(list.size(), first + kNamesPerWaitLine);
        for (size_t index = first; index < end; index++)
            WAD_Printf(" %s", GetThingName(list[index]).c_str());
        WAD_Printf("\n");
    }
    const BossMap *row = FindBossMap(map);
    if (row != nullptr)
        WAD_Printf("%s",
                   second && row->second_action != nullptr ? row->second_action : row->action);
    WAD_Printf("  end_radiustrigger\n");
}

void WriteBossMapScript(const char *map, uint32_t flag, int32_t default_thing, uint32_t second_flag,
                        int32_t second_default_thing)
{
    const std::vector<int32_t> first_list = CollectBossThings(flag);
    const std::vector<int32_t> second_list =
        second_flag != 0 ? CollectBossThings(second_flag) : std::vector<int32_t>();
    const bool second_unchanged =
        second_flag == 0 || IsOnlyDefault(second_list, second_default_thing);
    if (IsOnlyDefault(first_list, default_thing) && second_unchanged && !HasEarlierBlock(map))
        return;

    WAD_Printf("START_MAP %s\n", map);
    if (!first_list.empty())
        WriteBossTrigger(map, first_list, false);
    if (!second_list.empty())
        WriteBossTrigger(map, second_list, true);
    WAD_Printf("END_MAP\n\n\n");
    // The block replaces the map's boss waits read before it.
    WAD_AddDisarmedWaitMap(map);
    if (!HasEarlierBlock(map))
        maps_with_blocks.push_back(map);
}

void ForgetBossScriptMaps()
{
    maps_with_blocks.clear();
}

void WriteBossScripts()
{
    WAD_NewLump(kDDFKindRadTrig);
    WAD_Printf("// <SCRIPTS>\n\n");
    WAD_Printf("// --- DOOM I Scripts ---\n\n");
    for (size_t index = 0; index < std::size(kBossMaps); index++)
    {
        if (index == kFirstDoomTwoRow)
            WAD_Printf("// --- DOOM II Scripts ---\n\n");
        const BossMap &row = kBossMaps[index];
        WriteBossMapScript(row.map, row.flag, row.default_thing, row.second_flag,
                           row.second_default_thing);
    }
    WAD_Printf("\n");
}
