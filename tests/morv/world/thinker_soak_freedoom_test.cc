// The thinker soak: every map of freedoom2.wad loaded through the headless level runner with
// its things placed at skill 3, then 2,100 tics of TickMapObjects with random momentum kicks
// to 5% of the objects each tic. Every live object must stay in its gap, every reference
// count must match a recount of the links, and a removed object must linger its 175 tics
// before it is freed.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "morv/core/game_settings.h"
#include "morv/rules/level_runner.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
constexpr int kSoakTics = 2100;
constexpr float kGapSlack = 0.01f;

// The counted links of every object in the list, live and removed alike.
std::map<const MapObject *, int> RecountLinks()
{
    std::map<const MapObject *, int> counts;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        for (const MapObject *link : {mo->source, mo->spawn_source, mo->target, mo->tracer,
                                      mo->supportobj, mo->above_mo, mo->below_mo})
        {
            if (link != nullptr)
                counts[link]++;
        }
    }
    return counts;
}

struct SoakTally
{
    int out_of_gap = 0;
    int bad_counts = 0;
    int early_frees = 0;
    int late_frees = 0;
    int freed = 0;
};

// Now and then an object is removed while another still targets it, as a kill would leave
// it; the hunter's next think lets go.
void RemoveAnObject(std::mt19937 &random)
{
    std::vector<MapObject *> live;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!mo->IsRemoved() && mo->player_ == nullptr)
            live.push_back(mo);
    }
    if (live.size() < 2)
        return;
    std::uniform_int_distribution<size_t> pick(0, live.size() - 1);
    MapObject *victim = live[pick(random)];
    MapObject *hunter = live[pick(random)];
    AssignTarget(hunter, victim);
    DespawnMapObject(victim);
}

void KickSomeObjects(std::mt19937 &random)
{
    std::uniform_real_distribution<float> kick(-12, 12), lift(-4, 8);
    std::uniform_int_distribution<int> percent(0, 99);
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || percent(random) >= 5)
            continue;
        mo->mom[0] += kick(random);
        mo->mom[1] += kick(random);
        mo->mom[2] += lift(random);
    }
}

// Objects that could never stand in their gap (taller than it) are not held to it. A move
// may leave an object below a floor its square has just reached (a step up, or the check at
// its own place after a spawn beside a ledge) until its next think lifts it, so only an
// object out of its gap after two thinks in a row counts.
void CheckGaps(SoakTally *tally, const std::string &map_name, int tic,
               std::map<const MapObject *, int> *outside)
{
    std::map<const MapObject *, int> now;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || mo->held_at_ceiling || mo->height > mo->ceilingz - mo->floorz)
            continue;
        if (mo->z < mo->floorz - kGapSlack || mo->z + mo->height > mo->ceilingz + kGapSlack)
        {
            now[mo] = tic;
            if (!outside->count(mo))
                continue;
            if (tally->out_of_gap++ < 5)
                std::printf("%s tic %d: object at (%.1f, %.1f, %.2f) height %.1f out of "
                            "[%.2f, %.2f]\n",
                            map_name.c_str(), tic, mo->x, mo->y, mo->z, mo->height, mo->floorz,
                            mo->ceilingz);
        }
    }
    outside->swap(now);
}

void CheckCounts(SoakTally *tally)
{
    const std::map<const MapObject *, int> counts = RecountLinks();
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        const auto found = counts.find(mo);
        const int expected = found == counts.end() ? 0 : found->second;
        tally->bad_counts += mo->reference_count_ != expected;
    }
}

SoakTally SoakLevel(const std::string &map_name, unsigned seed)
{
    SoakTally tally;
    std::mt19937 random(seed);
    std::map<const MapObject *, int> removed_at;  // the tic an object was first seen removed
    std::map<const MapObject *, int> outside;     // out of their gaps after the last tic
    for (int tic = 0; tic < kSoakTics; tic++)
    {
        KickSomeObjects(random);
        if (std::uniform_int_distribution<int>(0, 99)(random) == 0)
            RemoveAnObject(random);
        TickMapObjects();
        for (auto entry = removed_at.begin(); entry != removed_at.end();)
        {
            if (!IsMapObjectFreed(entry->first))
            {
                // Unlinked and past its linger, it goes within the next walk.
                tally.late_frees += entry->first->reference_count_ == 0 &&
                                    tic - entry->second > kRemovedObjectLingerTics + 1;
                ++entry;
                continue;
            }
            tally.freed++;
            tally.early_frees += tic - entry->second < kRemovedObjectLingerTics;
            entry = removed_at.erase(entry);
        }
        for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        {
            if (mo->IsRemoved() && !removed_at.count(mo))
                removed_at[mo] = tic;
        }
        CheckGaps(&tally, map_name, tic, &outside);
        if (tic % 10 == 0)
            CheckCounts(&tally);
    }
    return tally;
}

class ThinkerSoakTest : public Freedoom2RunnerTest
{
};

TEST_F(ThinkerSoakTest, EveryMapKeepsItsObjectsInTheirGapsAndTheirCountsTrue)
{
    const int saved_skill = game_skill;
    game_skill = 3;
    unsigned seed = 1;
    for (int map = 1; map <= 32; map++)
    {
        char name[8];
        std::snprintf(name, sizeof name, "MAP%02d", map);
        LoadRunnerLevel(name, 1);
        const SoakTally tally = SoakLevel(name, seed++);
        EXPECT_EQ(tally.out_of_gap, 0) << name;
        EXPECT_EQ(tally.bad_counts, 0) << name;
        EXPECT_EQ(tally.early_frees, 0) << name;
        EXPECT_EQ(tally.late_frees, 0) << name;
        EXPECT_GT(tally.freed, 0) << name;
        std::printf("%s: %d objects freed\n", name, tally.freed);
    }
    game_skill = saved_skill;
}
}  // namespace
