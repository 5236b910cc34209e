// The player start lists of the loaded level.

#include "morv/level/player_start_lists.h"

#include "ddf/thing_definition.h"
#include "kri/message.h"

std::vector<spawnpoint_t> coop_starts;
std::vector<spawnpoint_t> deathmatch_starts;
std::vector<spawnpoint_t> voodoo_doll_starts;
std::vector<spawnpoint_t> hub_starts;

void ClearPlayerStarts()
{
    coop_starts.clear();
    deathmatch_starts.clear();
    voodoo_doll_starts.clear();
    hub_starts.clear();
}

// Only appends. Moving an earlier start of the same player number to the voodoo-doll list is up to
// the caller.
void AddCoopStart(const spawnpoint_t &point)
{
    coop_starts.push_back(point);
}

void AddDeathmatchStart(const spawnpoint_t &point)
{
    deathmatch_starts.push_back(point);
}

void AddVoodooDollStart(const spawnpoint_t &point)
{
    voodoo_doll_starts.push_back(point);
}

void AddHubStart(const spawnpoint_t &point)
{
    hub_starts.push_back(point);
}

// Returns the first match. The pointer goes into the vector, so adding a coop start or clearing
// the lists can leave it dangling.
spawnpoint_t *FindCoopPlayerStart(int number)
{
    for (spawnpoint_t &point : coop_starts)
    {
        if (StartPlayerNumber(point) == number)
            return &point;
    }
    return nullptr;
}

// FindCoopPlayerStart calls this on each start it passes, so one listed without a definition trips
// the assertion there too.
int StartPlayerNumber(const spawnpoint_t &point)
{
    KRI_ASSERT(point.info);
    return point.info->playernum_;
}
