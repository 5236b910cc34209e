// The runner's index of the live triggers on freedoom2 MAP01 in the headless level runner:
// triggers it skips must be exactly those that would have done nothing. Each check runs the
// same game twice, once visiting every trigger and once through the index, and compares
// what the triggers did tic by tic; one case spells out what an action changes for the
// triggers after it in the same tic.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_runner_test_support.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
using ::testing::ElementsAre;
using ::testing::Pair;

// A small generator of the test's own, so that the scripts are the same on every run.
class Draw
{
public:
    explicit Draw(uint32_t seed) : state_(seed) {}
    int Below(int count)
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<uint32_t>(count));
    }
    float Between(float low, float high) { return low + (high - low) * Below(1 << 16) / 65536.0f; }

private:
    uint32_t state_;
};

struct MapFacts
{
    float start_x = 0, start_y = 0;
    std::vector<int> tags;         // the sector tags in use
    std::vector<int> tag_sectors;  // the first sector of each tag
    std::vector<int> monster_types;
    std::vector<int> placed_types;  // of every thing placed, monsters and others
};

MapFacts ReadMapFacts()
{
    MapFacts facts;
    facts.start_x = players[0]->map_object_->x;
    facts.start_y = players[0]->map_object_->y;
    std::set<int> tags;
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (level_sectors[i].tag > 0 && tags.insert(level_sectors[i].tag).second)
        {
            facts.tags.push_back(level_sectors[i].tag);
            facts.tag_sectors.push_back(i);
        }
    }
    std::set<int> types, placed;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->info_ == nullptr || mo->info_->number_ <= 0)
            continue;
        placed.insert(mo->info_->number_);
        if (mo->flags & kMapObjectFlagCountAsKill)
            types.insert(mo->info_->number_);
    }
    facts.monster_types.assign(types.begin(), types.end());
    facts.placed_types.assign(placed.begin(), placed.end());
    return facts;
}

std::string Line(const char *format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

// One trigger of every kind in turn, with drawn flags, waits and actions that move the
// player, sector floors and monster counts and enable and disable other triggers.
std::string MakeGameScripts(const MapFacts &facts, int count)
{
    Draw draw(12345);
    std::string text = "START_MAP MAP01\n";
    for (int i = 0; i < count; i++)
    {
        const int tag_slot = draw.Below(static_cast<int>(facts.tags.size()));
        const int sector = facts.tag_sectors[tag_slot];
        const float x = facts.start_x + draw.Between(-900, 900);
        const float y = facts.start_y + draw.Between(-900, 900);
        std::string opener;
        bool is_sector = false;
        switch (i % 8)
        {
            case 0:
                opener = Line("RADIUS_TRIGGER %.2f %.2f %.0f\n", x, y, draw.Between(16, 300));
                break;
            case 1:
                opener = Line("RECT_TRIGGER %.2f %.2f %.2f %.2f\n", x, y, x + draw.Between(8, 700),
                              y + draw.Between(8, 700));
                break;
            case 2:
                opener = Line("SECTOR_TRIGGER_TAG %.0f\n", facts.tags[tag_slot]);
                is_sector = true;
                break;
            case 3:
                opener = Line("SECTOR_TRIGGER_INDEX %.0f\n", draw.Below(total_level_sectors + 2));
                is_sector = true;
                break;
            case 4:
                opener = Line("RADIUS_TRIGGER %.2f %.2f %.0f\nTAGGED_USE\n", x, y,
                              draw.Between(64, 600));
                break;
            case 5:
            {
                const float floor = level_sectors[sector].f_h + 8 * (draw.Below(3) - 1);
                opener = Line("RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\nONHEIGHT %.0f %.0f %.0f\n",
                              floor, floor + 4, sector);
                break;
            }
            case 6:
            {
                // Mostly monsters, and now and then any thing placed (barrels burst too).
                const std::vector<int> &types =
                    draw.Below(3) ? facts.monster_types : facts.placed_types;
                opener = Line("RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\nONDEATH %.0f %.0f\n",
                              types[draw.Below(static_cast<int>(types.size()))], draw.Below(6));
                break;
            }
            default:
                opener = Line(draw.Below(2) ? "RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\n"
                                              "ONCONDITION HEALTH(%.0f)\n"
                                            : "RADIUS_TRIGGER 0 0 -1\nTAGGED_IMMEDIATE\n"
                                              "ONCONDITION NOT_HEALTH(%.0f)\n",
                              40 + 10 * draw.Below(10));
                break;
        }
        text += opener + Line("NAME t%.0f\nTAG %.0f\n", i, 1 + draw.Below(6));
        if (draw.Below(3) == 0)
            text += Line("TAGGED_REPEATABLE %.0f %.0fT\n", draw.Below(4), 1 + draw.Below(8));
        const bool is_independent = draw.Below(8) == 0;
        if (is_independent)
            text += "TAGGED_INDEPENDENT\n";
        if (draw.Below(10) == 0)
            text += "TAGGED_DISABLED\n";
        for (int state = 1 + draw.Below(3); state > 0; state--)
        {
            const int wait = draw.Below(7);  // 0: the state runs with the one before
            if (wait > 0)
                text += Line("WAIT %.0fT\n", wait);
            const int tag = facts.tags[draw.Below(static_cast<int>(facts.tags.size()))];
            switch (draw.Below(10))
            {
                case 0:
                    text += "HEALPLAYER 7\n";
                    break;
                case 1:
                    text += "DAMAGEPLAYER 5\n";
                    break;
                case 2:
                    text += Line("MOVE_SECTOR %.0f 8 FLOOR\n", tag);
                    break;
                case 3:
                    text += Line("MOVE_SECTOR %.0f -8 FLOOR\n", tag);
                    break;
                case 4:
                    text += draw.Below(4) == 0 ? "TELEPORT_TO_START\n" : "HEALPLAYER 2\n";
                    break;
                case 5:
                    text += Line("ENABLE_TAGGED %.0f\n", 1 + draw.Below(6));
                    break;
                case 6:
                    text += Line("DISABLE_TAGGED %.0f\n", 1 + draw.Below(6));
                    break;
                case 7:
                    text += Line("DAMAGE_MONSTERS %.0f 40\n",
                                 facts.monster_types[draw.Below(
                                     static_cast<int>(facts.monster_types.size()))]);
                    break;
                case 8:
                    text += is_independent ? "RETRIGGER\n" : "SLEEP\n";
                    break;
                default:
                    text += "DAMAGEPLAYER 1\n";
                    break;
            }
        }
        text += is_sector ? "END_SECTOR_TRIGGER\n" : "END_RADIUS_TRIGGER\n";
    }
    return text + "END_MAP\n";
}

// What the live triggers are after a tic, as one number.
uint64_t DigestTriggers()
{
    uint64_t digest = 1469598103934665603ull;
    for (const rad_trigger_t *t = active_triggers; t != nullptr; t = t->next)
    {
        int state = 0;
        for (const RadScriptState *s = t->info->first_state; s != nullptr && s != t->state;
             s = s->next)
            state++;
        for (const int64_t value :
             {int64_t{t->disabled}, int64_t{t->activated}, int64_t{t->acti_players},
              int64_t{t->repeats_left}, int64_t{t->repeat_delay}, int64_t{state},
              int64_t{t->wait_tics}, int64_t{t->wud_count}})
        {
            digest ^= static_cast<uint64_t>(value);
            digest *= 1099511628211ull;
        }
    }
    return digest;
}

// The triggers and the world after a tic.
struct TicDigest
{
    uint64_t triggers = 0;
    uint32_t world = 0;
    bool operator==(const TicDigest &other) const
    {
        return triggers == other.triggers && world == other.world;
    }
};

class RtsTriggerScheduleTest : public RtsRunnerTest
{
protected:
    void TearDown() override
    {
        RtsSetVisitEveryTrigger(false);
        RtsRunnerTest::TearDown();
    }

    // MAP01 fresh, with the monsters after the player and the player mortal again.
    static void LoadFightingLevel()
    {
        RtsClearEverything();
        LoadRunnerLevel("MAP01", 1, WalkAndFireScript);
        WakeEveryMonsterOntoThePlayer();
        players[0]->cheats_ &= ~kPlayerCheatGodMode;
    }

    // The digests of `tics` tics of the scripts on a fresh fighting level.
    static std::vector<TicDigest> PlayGame(const std::string &text, int tics, bool every)
    {
        LoadFightingLevel();
        RtsSetVisitEveryTrigger(every);
        ReadRts(text);
        RtsSpawnMapTriggers("MAP01");
        std::vector<TicDigest> digests;
        for (int tic = 0; tic < tics; tic++)
        {
            RunRunnerTics(1);
            digests.push_back({DigestTriggers(), ComputeSimulationChecksum()});
        }
        return digests;
    }

    static int FirstDifference(const std::vector<TicDigest> &a, const std::vector<TicDigest> &b)
    {
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            if (!(a[i] == b[i]))
                return static_cast<int>(i);
        return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
    }
};

TEST_F(RtsTriggerScheduleTest, AFightingGameGoesAsIfEveryTriggerWereVisited)
{
    LoadFightingLevel();
    const MapFacts facts = ReadMapFacts();
    ASSERT_FALSE(facts.tags.empty());
    ASSERT_FALSE(facts.monster_types.empty());
    const std::string text = MakeGameScripts(facts, 320);
    constexpr int kTics = 900;
    const std::vector<TicDigest> every = PlayGame(text, kTics, true);
    const std::vector<TicDigest> indexed = PlayGame(text, kTics, false);
    EXPECT_EQ(FirstDifference(every, indexed), -1) << "the first tic that differs";
    // The triggers are alive: they change on most tics.
    int changes = 0;
    for (size_t i = 1; i < every.size(); i++)
        changes += every[i].triggers != every[i - 1].triggers;
    EXPECT_GT(changes, kTics / 2);
}

TEST_F(RtsTriggerScheduleTest, AreasAnywhereOnTheMapFindTheBodyAsTheFullTestDoes)
{
    // Boxes at fractional places around points near and far from the map, some unbounded on
    // one axis or both, some larger than the grid keeps, and a few with figures that are not
    // finite; the body steps through them by uneven steps and stands on their edges, and
    // stands in sectors of every tag and index that sector triggers name.
    Draw draw(777);
    std::string text = "START_MAP MAP01\n";
    const float centres[][2] = {{0, 0}, {30000.5f, -29999.25f}, {-12345.75f, 20000}};
    std::vector<std::pair<float, float>> edges;
    constexpr int kBoxes = 240;
    for (int i = 0; i < kBoxes; i++)
    {
        const float *centre = centres[i % 3];
        const float x = centre[0] + draw.Between(-600, 600);
        const float y = centre[1] + draw.Between(-600, 600);
        const float half = i % 40 == 0 ? 90000 : draw.Between(0, 200);
        text += Line("RECT_TRIGGER %.3f %.3f %.3f %.3f\n", x - half, y - half, x + half, y + half);
        text += Line("NAME b%.0f\nTAGGED_REPEATABLE\nLABEL hit\nEND_RADIUS_TRIGGER\n", i);
        edges.emplace_back(x + half, y);
    }
    LoadRunnerLevel("MAP01", 1, StandStill);
    std::vector<int> tagged;  // the subsectors of tagged sectors (the same on every load)
    for (int i = 0; i < total_level_subsectors; i++)
        if (level_subsectors[i].sector->tag > 0)
            tagged.push_back(i);
    ASSERT_FALSE(tagged.empty());
    for (int i = 0; i < 60; i++)
    {
        const sector_t *sector =
            level_subsectors[tagged[draw.Below(static_cast<int>(tagged.size()))]].sector;
        text += i % 2 ? Line("SECTOR_TRIGGER_TAG %.0f\n", sector->tag)
                      : Line("SECTOR_TRIGGER_INDEX %.0f\n", sector - level_sectors);
        text += Line("NAME s%.0f\nTAGGED_REPEATABLE\nLABEL hit\nEND_SECTOR_TRIGGER\n", i);
    }
    text += "END_MAP\n";

    const auto play = [&](bool every)
    {
        RtsClearEverything();
        recorded_runs.clear();
        LoadRunnerLevel("MAP01", 1, StandStill);
        RtsSetVisitEveryTrigger(every);
        ReadRts(text);
        int i = 0;
        for (RadScript *s = rts_scripts; s != nullptr; s = s->next, i++)
        {
            for (RadScriptState *state = s->first_state; state != nullptr; state = state->next)
                state->action = RecordRun;
            if (i % 17 == 1)
                s->half_x = -1;
            if (i % 17 == 2)
                s->half_y = -1;
            if (i % 29 == 3)
                s->half_x = s->half_y = -1;
            if (i % 31 == 4)
                s->x = std::nanf("");
            if (i % 37 == 5)
                s->half_y = INFINITY;
        }
        RtsSpawnMapTriggers("MAP01");
        MapObject *body = players[0]->map_object_;
        const MapObject placed = *body;
        Draw walk(99);
        for (int tic = 0; tic < 600; tic++)
        {
            if (tic % 3 == 0)
            {
                // On a box's right edge: the body's side just touches it.
                const std::pair<float, float> &edge = edges[walk.Below(kBoxes)];
                body->x = edge.first + body->radius;
                body->y = edge.second;
            }
            else
            {
                const float *centre = centres[walk.Below(3)];
                body->x = centre[0] + walk.Between(-800, 800);
                body->y = centre[1] + walk.Between(-800, 800);
            }
            // A body with no real place meets every box whose other axis it passes.
            const bool is_nowhere = tic % 50 == 7;
            if (is_nowhere)
                body->x = std::nanf("");
            // The sector forms read the subsector alone.
            body->subsector_ =
                walk.Below(2) || is_nowhere
                    ? &level_subsectors[tagged[walk.Below(static_cast<int>(tagged.size()))]]
                    : FindSubsectorAtPoint(body->x, body->y);
            RtsRunTriggers();
            level_time++;
        }
        // Back where the level links it, for the level's own freeing.
        body->x = placed.x;
        body->y = placed.y;
        body->subsector_ = placed.subsector_;
        return recorded_runs;
    };
    const std::vector<std::pair<std::string, int>> every = play(true);
    const std::vector<std::pair<std::string, int>> indexed = play(false);
    EXPECT_GT(every.size(), 600u);
    EXPECT_TRUE(every == indexed) << every.size() << " runs visiting every trigger, "
                                  << indexed.size() << " through the index";
}

TEST_F(RtsTriggerScheduleTest, TriggersAfterAnActionSeeItsChangesInTheSameTic)
{
    LoadRunnerLevel("MAP01", 1, StandStill);
    MapObject *body = players[0]->map_object_;
    const float far_x = body->x + 3000, far_y = body->y + 3000;
    const int sector = static_cast<int>(body->subsector_->sector - level_sectors);
    const float floor = level_sectors[sector].f_h;
    // "mover" is TAG 9 and starts disabled; the triggers read before it see its changes on
    // the next tic, those after it in the same tic.
    std::string text = "START_MAP MAP01\n";
    text += Line("RADIUS_TRIGGER %.0f %.0f 32\nNAME before\nLABEL go\nEND_RADIUS_TRIGGER\n", far_x,
                 far_y);
    text +=
        "RADIUS_TRIGGER 0 0 -1\nNAME mover\nTAG 9\nTAGGED_IMMEDIATE\nTAGGED_DISABLED\n"
        "LABEL go\nEND_RADIUS_TRIGGER\n";
    // MAP01 has no arachnotron (68) until the mover brings one.
    text +=
        "RADIUS_TRIGGER 0 0 -1\nNAME newcomer\nTAGGED_IMMEDIATE\nONDEATH 68 1\nLABEL go\n"
        "END_RADIUS_TRIGGER\n";
    text +=
        Line("RADIUS_TRIGGER %.0f %.0f 32\nNAME box\nLABEL go\nEND_RADIUS_TRIGGER\n", far_x, far_y);
    text += Line(
        "RADIUS_TRIGGER 0 0 -1\nNAME height\nTAGGED_IMMEDIATE\nONHEIGHT %.0f %.0f %.0f\n"
        "LABEL go\nEND_RADIUS_TRIGGER\n",
        floor + 8, floor + 8, sector);
    text +=
        "RADIUS_TRIGGER 0 0 -1\nNAME death\nTAGGED_IMMEDIATE\nONDEATH 9\nLABEL go\n"
        "END_RADIUS_TRIGGER\n";
    text +=
        "RADIUS_TRIGGER 0 0 -1\nNAME health\nTAGGED_IMMEDIATE\nONCONDITION NOT_HEALTH(50)\n"
        "LABEL go\nEND_RADIUS_TRIGGER\n";
    text += "END_MAP\n";
    ReadRts(text);
    for (RadScript *s = rts_scripts; s != nullptr; s = s->next)
    {
        s->first_state->action = RecordRun;
        if (std::string(s->script_name) == "mover")
        {
            s->first_state->action = [](rad_trigger_t *trigger, RtsParameters *parameters)
            {
                RecordRun(trigger, parameters);
                MapObject *mo = players[0]->map_object_;
                mo->x += 3000;
                mo->y += 3000;
                mo->health = 40;
                mo->subsector_->sector->f_h += 8;
                for (MapObject *other = map_object_list_head; other != nullptr;
                     other = other->next_)
                    if (other->info_ != nullptr && other->info_->number_ == 9)
                        other->health = 0;
                SpawnMapObject(mo->x, mo->y, mo->z, mapobject_definitions.FindByNumber(68), 0);
            };
        }
    }
    RtsSpawnMapTriggers("MAP01");
    // Two tics with nothing able to fire: the index learns to skip them all.
    for (int tic = 0; tic < 2; tic++)
    {
        RtsRunTriggers();
        level_time++;
    }
    EXPECT_TRUE(recorded_runs.empty());
    RtsSetTaggedDisabled(9, false, kRtsTagNumber);
    const int tic = level_time;
    RtsRunTriggers();
    EXPECT_THAT(recorded_runs,
                ElementsAre(Pair("mover", tic), Pair("newcomer", tic), Pair("box", tic),
                            Pair("height", tic), Pair("death", tic), Pair("health", tic)));
    level_time++;
    RtsRunTriggers();
    EXPECT_THAT(recorded_runs.back(), Pair("before", tic + 1));
}
}  // namespace
