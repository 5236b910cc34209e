// The exit operations, the map lookup and the appear test.

#include "morv/rules/level_exits.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/level_clock.h"
#include "morv/data/wad_directory.h"
#include "morv/world/player_record.h"

const LevelDefinition *next_map = nullptr;
int exit_hub_tag = 0;
bool exit_skip_all = false;
bool exit_by_secret = false;

namespace
{
// Writes the whole exit at once, so a later exit chosen before the level ends fully replaces the
// earlier one. exit_time is a point on the level clock, not a countdown: at level_time 700 with 5
// tics it becomes 705.
void SetExit(const LevelDefinition *next, int tag, bool skip_all, int tics)
{
    next_map = next;
    exit_hub_tag = tag;
    exit_skip_all = skip_all;
    exit_by_secret = false;
    exit_time = level_time + tics;
}

bool IsShortNumber(const char *name)
{
    const size_t length = std::strlen(name);
    if (length < 1 || length > 2)
        return false;
    for (size_t i = 0; i < length; i++)
    {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

bool IsPlayableEpisodeMap(const LevelDefinition *level)
{
    return MapExists(level) && level->episode_ != nullptr;
}

bool EndsWithNumber(const std::string &name, const char *two_digits)
{
    if (name.size() < 2)
        return false;
    const char *const tail = name.c_str() + name.size() - 2;
    return std::tolower(static_cast<unsigned char>(tail[0])) == two_digits[0] &&
           std::tolower(static_cast<unsigned char>(tail[1])) == two_digits[1];
}

// The newest definition that passes the test and is a playable map of an episode.
template <typename Test>
const LevelDefinition *FindNewestMap(Test test)
{
    // Going from the last definition to the first lets a later definition win over an earlier one
    // that also passes the test.
    for (int index = level_definitions.Count() - 1; index >= 0; index--)
    {
        const LevelDefinition *const level = level_definitions.At(index);
        if (test(level->name_) && IsPlayableEpisodeMap(level))
            return level;
    }
    return nullptr;
}
}  // namespace

void ExitLevel(int tics)
{
    SetExit(FindMap(current_map->next_map_name_.c_str()), 0, false, tics);
}

void ExitLevelSecret(int tics)
{
    SetExit(FindMap(current_map->secret_map_name_.c_str()), 0, false, tics);
    // Must come after SetExit, which clears this flag for every exit.
    exit_by_secret = true;
}

void ExitToLevel(const char *name, int tics, bool skip_all)
{
    SetExit(FindMap(name), 0, skip_all, tics);
}

void ExitToHub(const char *name, int tag)
{
    // The other exits store tag 0, so a hub exit needs a tag of at least 1 to be told apart from
    // them.
    if (tag < 1)
        ExitWithError("Hub exit line/command: bad tag %d\n", tag);
    const LevelDefinition *const next = FindMap(name);
    if (next == nullptr)
        ExitWithError("ExitToHub: No such map %s !\n", name);
    SetExit(next, tag, true, kHubExitTics);
}

void ExitToHub(int map_number, int tag)
{
    KRI_ASSERT(current_map);
    char name[32];
    // In an "E" map, 12 gives 12 / 10 + 1 = 2 and 12 % 10 = 2, so E2M2, and 5 gives E1M5.
    // Elsewhere 5 gives MAP05.
    if (current_map->name_[0] == 'E')
        std::snprintf(name, sizeof(name), "E%dM%d", map_number / 10 + 1, map_number % 10);
    else
        std::snprintf(name, sizeof(name), "MAP%02d", map_number);
    ExitToHub(name, tag);
}

bool MapExists(const LevelDefinition *level)
{
    return CheckLumpNumberForName(level->lump_) >= 0;
}

const LevelDefinition *FindMap(const char *name)
{
    const LevelDefinition *const named = level_definitions.FindByName(name);
    // A definition whose lump is absent does not end the search: a one- or two-digit name still
    // goes on to the number tests below.
    if (named != nullptr && MapExists(named))
        return named;
    if (!IsShortNumber(name))
        return nullptr;

    // The number is padded to two digits, so "7" looks for names that end in "07", such as MAP07.
    // This test comes before the episode one, so "11" prefers MAP11 to E1M1.
    const int number = std::atoi(name);
    char two_digits[8];
    std::snprintf(two_digits, sizeof(two_digits), "%02d", number);
    const LevelDefinition *found = FindNewestMap(
        [&](const std::string &level_name) { return EndsWithNumber(level_name, two_digits); });
    if (found != nullptr)
        return found;

    // A single digit means a map of the first episode: 7 becomes 17 and then E1M7, while 24 stays
    // as it is and gives E2M4. Only the two digits are compared, so the letters around them do not
    // matter.
    const int episode_map = number >= 1 && number <= 9 ? number + 10 : number;
    char shaped[16];
    std::snprintf(shaped, sizeof(shaped), "E%dM%d", episode_map / 10, episode_map % 10);
    return FindNewestMap([&](const std::string &level_name) {
        return level_name.size() == 4 && level_name[1] == shaped[1] && level_name[3] == shaped[3];
    });
}

bool CheckWhenAppear(int32_t mask)
{
    // The skill is a bit position: skill 2 tests the bit of value 4. Failing it rules the
    // definition out in every game mode.
    if (!(mask & (1 << game_skill)))
        return false;
    // A negative deathmatch value passes without looking at the deathmatch bit; a positive one
    // needs it.
    if (deathmatch != 0)
        return deathmatch < 1 || (mask & kAppearDeathmatch) != 0;
    if (total_players < 2)
        return (mask & kAppearSingle) != 0;
    return (mask & kAppearCoop) != 0;
}
