// The bots' navigation graph on every map of freedm.wad and freedoom2.wad: one area per
// subsector, a link for each seg into another subsector unless its line blocks players,
// teleport links from the front of walk-over teleport lines to the subsector of a teleport
// destination in the tagged sector (as the tests' own reader of THINGS and LINEDEFS finds
// them), door links only across lines whose type opens a ceiling, never a keyed door in
// co-operative play, the goals with their values, and in FreeDM paths between the deathmatch
// starts whose ends, climbs and crossings match the graph.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ddf/benefit.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/rules/bot_maps.h"
#include "morv/rules/bot_nav.h"
#include "morv/rules/level_runner.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// CheckEveryMap loads the maps of a WAD in turn, has the bot code analyse the level, and reads the
// same map's raw lumps into MapFacts as an independent witness. CheckLinks and CheckGoals then
// walk the level's own lists in step with nav_areas, nav_links and nav_goals, so order and count
// are tested as well as content. The FreeDM run also searches paths between the deathmatch starts
// and passes those found to CheckPath. The game mode must be set before the analysis, because the
// kinds of links depend on it.
constexpr int kTeleportDestinationType = 14;
constexpr int kDeathmatchStartType = 11;
constexpr int kBlocksPlayers = 0x0001 | 0x2000;  // impassable, block players

// What a goal is worth, from its pickup benefits.
float GoalValue(const MapObject *mo)
{
    // The first benefit that one of the tests below accepts decides the value, and smaller health
    // or armour is passed over. The result -1 means that the object is no goal.
    for (const Benefit *b = mo->info_->pickup_benefits_; b != nullptr; b = b->next)
    {
        if (b->type == kBenefitTypeWeapon)
        {
            const int ammo = b->sub.weapon->ammo_[0];
            // Indexed by the weapon's ammo type: type 2 is worth 70. A negative type, a weapon
            // that uses no ammo, gives 25, and types from 4 up give 65.
            const float by_ammo[] = {50, 60, 70, 80};
            return ammo < 0 ? 25 : ammo < 4 ? by_ammo[ammo] : 65;
        }
        if (b->type == kBenefitTypeHealth && b->amount >= 100)
            return 40;
        if (b->type == kBenefitTypeArmour && b->amount >= 50)
            return 20;
        // A powerup ends the walk whatever its kind, so benefits listed after it are not looked
        // at.
        if (b->type == kBenefitTypePowerup)
            return b->sub.type == kPowerTypeInvulnerable ? 100 : -1;
    }
    return -1;
}

int SubsectorAt(int x, int y)
{
    return static_cast<int>(FindSubsectorAtPoint(x, y) - level_subsectors);
}

struct MapFacts
{
    std::vector<MapThing> things;
    std::vector<MapLine> lines;
};

void CheckLinks(const MapFacts &facts, int *teleports)
{
    // Both counts are settled first, since the loops below use one index for areas and subsectors,
    // and one for raw and loaded lines. A failed ASSERT leaves this function but not
    // CheckEveryMap.
    ASSERT_EQ(static_cast<int>(nav_areas.size()), total_level_subsectors);
    ASSERT_EQ(static_cast<int>(facts.lines.size()), total_level_lines);
    for (int index = 0; index < total_level_subsectors; index++)
    {
        const NavArea &area = nav_areas[index];
        // The links of an area lie together in nav_links, in the order of its segs. With
        // first_link_ 10 and three crossable segs, this steps through 10, 11 and 12 and must end
        // at 13.
        int expected = area.first_link_;
        for (const Seg *seg = level_subsectors[index].segs; seg != nullptr; seg = seg->sub_next)
        {
            if (seg->back_subsector == nullptr)
                continue;
            // The miniseg test comes first because a miniseg has no linedef to take an index from.
            if (!seg->miniseg && (facts.lines[seg->linedef - level_lines].flags & kBlocksPlayers))
                continue;
            ASSERT_LT(expected, area.first_link_ + area.link_count_) << "subsector " << index;
            const NavLink &link = nav_links[expected++];
            EXPECT_EQ(link.seg_, seg);
            // A teleport link leads elsewhere than behind its seg; its destination is checked in
            // the second loop.
            if (link.kind_ != kNavLinkTeleport)
                EXPECT_EQ(link.dest_, seg->back_subsector - level_subsectors);
        }
        EXPECT_EQ(expected, area.first_link_ + area.link_count_) << "subsector " << index;
    }

    for (const NavLink &link : nav_links)
    {
        const line_t *line = link.seg_->linedef;
        if (link.kind_ == kNavLinkTeleport)
        {
            (*teleports)++;
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(link.seg_->side, 0);
            EXPECT_EQ(line->special->trigger_type_, kLineTriggerWalkable);
            // The tag comes from the raw LINEDEFS record, so the link is not judged by the loaded
            // line alone.
            const int tag = facts.lines[line - level_lines].tag;
            bool destination = false;
            for (const MapThing &thing : facts.things)
            {
                if (thing.type != kTeleportDestinationType)
                    continue;
                const int subsector = SubsectorAt(thing.x, thing.y);
                // One match is enough, as several destinations may carry the same tag.
                destination |=
                    subsector == link.dest_ && level_subsectors[subsector].sector->tag == tag;
            }
            EXPECT_TRUE(destination) << "teleport line " << line - level_lines;
        }
        if (link.kind_ == kNavLinkDoor)
        {
            ASSERT_NE(line, nullptr);
            const int ceiling = line->special->ceiling_.type_;
            EXPECT_TRUE(ceiling == kPlaneMoverOnce || ceiling == kPlaneMoverMoveWaitReturn)
                << "door line " << line - level_lines;
            if (deathmatch == 0)
                EXPECT_EQ(line->special->keys_, 0) << "door line " << line - level_lines;
        }
    }
}

void CheckGoals()
{
    // Counts the goals matched so far. Since the goals must follow the object list without gaps, a
    // missing or extra one shows up as a mismatch here or in the final count.
    size_t next = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || !(mo->flags & kMapObjectFlagSpecial))
            continue;
        const float value = GoalValue(mo);
        if (value == -1)
            continue;
        ASSERT_LT(next, nav_goals.size());
        EXPECT_EQ(nav_goals[next].x, mo->x);
        EXPECT_EQ(nav_goals[next].y, mo->y);
        EXPECT_EQ(nav_goals[next].score, value) << mo->info_->name_;
        next++;
    }
    EXPECT_EQ(next, nav_goals.size());
}

// The path's ends, its climbs and its crossings.
void CheckPath(const BotPath *path, const float start[3], const float finish[3])
{
    ASSERT_GE(path->nodes_.size(), 2u);
    EXPECT_EQ(path->nodes_.front().x, start[0]);
    EXPECT_EQ(path->nodes_.front().y, start[1]);
    EXPECT_EQ(path->nodes_.back().x, finish[0]);
    EXPECT_EQ(path->nodes_.back().y, finish[1]);
    for (size_t i = 1; i < path->nodes_.size(); i++)
    {
        const BotPathNode &before = path->nodes_[i - 1], &node = path->nodes_[i];
        // The node before tells how this one was reached. A lift or teleport may raise the bot by
        // more than a step; otherwise the climb may be 24 at most. Drops are negative and pass.
        const bool after_lift_or_teleport =
            before.kind == kNavLinkLift || before.kind == kNavLinkTeleport;
        if (!after_lift_or_teleport)
            EXPECT_LE(node.z - before.z, 24.0f) << "node " << i;
        // A node without a seg crosses nothing: it is an end of the path or a point on a lift's
        // floor.
        if (node.seg == nullptr)
        {
            EXPECT_EQ(node.kind, kNavLinkNormal);
            continue;
        }
        // The crossing must be a link of the area in front of the seg, and of the same kind as the
        // node says.
        const NavArea &area = nav_areas[node.seg->front_subsector - level_subsectors];
        bool crossed = false;
        for (int l = 0; l < area.link_count_; l++)
        {
            const NavLink &link = nav_links[area.first_link_ + l];
            crossed |= link.seg_ == node.seg && link.kind_ == node.kind;
        }
        EXPECT_TRUE(crossed) << "node " << i;
    }
}

void CheckEveryMap(const std::string &wad, int deathmatch_mode, bool with_start_paths)
{
    int teleports = 0, paths = 0, found = 0;
    for (const MapLumps &lumps : ReadMaps(InstalledIwad(wad)))
    {
        SCOPED_TRACE(lumps.name);
        deathmatch = deathmatch_mode;
        LoadRunnerLevel(lumps.name, 0);
        BotAnalyseLevel();
        const MapFacts facts{ReadMapThings(lumps), ReadMapLines(lumps)};
        CheckLinks(facts, &teleports);
        CheckGoals();
        if (!with_start_paths)
            continue;
        std::vector<MapThing> starts;
        for (const MapThing &thing : facts.things)
        {
            if (thing.type == kDeathmatchStartType)
                starts.push_back(thing);
        }
        for (const MapThing &from : starts)
        {
            // No players are loaded, so a bare object with just its position set stands at the
            // start, on the floor there.
            MapObject walker;
            walker.x = from.x;
            walker.y = from.y;
            walker.z = FindSubsectorAtPoint(from.x, from.y)->sector->f_h;
            const float start[3] = {walker.x, walker.y, walker.z};
            for (const MapThing &to : starts)
            {
                // Compared by address, so two starts at the same spot still make a pair. Both
                // directions are searched: 4 starts give 12 paths.
                if (&to == &from)
                    continue;
                const float finish[3] = {static_cast<float>(to.x), static_cast<float>(to.y),
                                         FindSubsectorAtPoint(to.x, to.y)->sector->f_h};
                BotPath *path = FindBotPath(&walker, finish);
                if (path != nullptr)
                {
                    CheckPath(path, start, finish);
                    found++;
                }
                // The caller owns the path; deleting null when none was found does nothing.
                delete path;
                paths++;
            }
        }
    }
    BotClearNavigation();
    deathmatch = 0;
    // Summed over the whole WAD, this shows that the teleport checks in CheckLinks had links to
    // work on.
    EXPECT_GT(teleports, 0);
    // Some starts stand on ledges or in parts that only walk-over lifts, stairs or one-shot
    // teleports reach, which the graph does not hold; most pairs join.
    if (with_start_paths)
    {
        EXPECT_GT(paths, 100);
        // More than three quarters, without a division: of 200 pairs, 151 found passes (604 > 600)
        // and 150 does not.
        EXPECT_GT(found * 4, paths * 3) << found << " of " << paths;
        std::printf("paths between deathmatch starts: %d of %d\n", found, paths);
    }
}

using BotNavigationFreeDMTest = WadRunnerSuite<kFreeDMWad, false>;

TEST_F(BotNavigationFreeDMTest, EveryMapHasItsGraphAndPathsBetweenTheStarts)
{
    CheckEveryMap("freedm.wad", 1, true);
}

class BotNavigationFreedoom2Test : public Freedoom2RunnerTest
{
};

TEST_F(BotNavigationFreedoom2Test, EveryMapHasItsCooperativeGraph)
{
    // Mode 0 brings the keyed door check of CheckLinks into play, which the deathmatch run skips.
    CheckEveryMap("freedoom2.wad", 0, false);
}
}  // namespace
