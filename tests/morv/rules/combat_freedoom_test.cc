// Combat on Freedoom's own maps through the headless level runner: a former human's pistol
// hits on the player within the shipped damage, a barrel chain on MAP01 as the test's own
// reader predicts it, the boss brain's shooters and spots on MAP30, and the simulation's
// determinism while things fight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ddf/action_routines.h"
#include "ddf/attack.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/attacks.h"
#include "morv/rules/boss_brain.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/teleport_and_fit.h"
#include "morv/world/vertical_gaps.h"
#include "test_file_text.h"

namespace
{
// Plays combat on real Freedoom maps and checks it against numbers read separately from the
// shipped definition text and the raw map things. A test loads a level, gives the console player a
// body where it needs one, and then fires action routines directly or runs tics. Every reload is
// preceded by DetachBodies, since player and body point at each other. Object pointers belong to
// the level they were found in and must be looked up again after a load. StandStill leaves the
// command as it got it, so the player gives no input.
void StandStill(int, int, TicCommand *)
{
}

// The value of `KEY = value;` in the entry [NAME] of a shipped definition file.
float ShippedEntryValue(const std::string &file, const std::string &entry, const std::string &key)
{
    // Plain text search, not a parse: the key must be written with exactly one space on each side
    // of the equals sign.
    const std::string text = ShippedDefinitionText(file);
    // The closing bracket belongs to the search, so a longer entry name with the same beginning
    // does not match.
    size_t at = text.find("[" + entry + "]");
    if (at == std::string::npos)
        at = text.find("[" + entry + ":");  // an entry with its editor number
    EXPECT_NE(at, std::string::npos) << entry;
    // The next line that opens with a bracket ends the entry, so a key found in a later entry
    // fails the check below. For the last entry this is npos, which is greater than every position
    // found.
    const size_t end = text.find("\n[", at + 1);
    at = text.find(key + " = ", at);
    EXPECT_TRUE(at != std::string::npos && at < end) << entry << " " << key;
    // Skips the key and the three characters of " = ". For "DAMAGE.VAL = 3;" that is 10 + 3
    // characters, and strtof reads the 3 and stops at the semicolon.
    return std::strtof(text.c_str() + at + key.size() + 3, nullptr);
}

MapLumps ReadMap(const std::string &iwad, const std::string &name)
{
    for (const MapLumps &map : ReadMaps(InstalledIwad(iwad)))
        if (map.name == name)
            return map;
    // Fails the test without stopping it; the caller goes on with an empty map.
    ADD_FAILURE() << name;
    return MapLumps{};
}

std::vector<MapObject *> ObjectsOf(const MapObjectDefinition *kind)
{
    std::vector<MapObject *> found;
    // Removed objects can still be linked in the list, so they are filtered out here. The result
    // keeps the order of the list.
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ == kind)
            found.push_back(mo);
    return found;
}

std::vector<MapObject *> ObjectsOf(const char *name)
{
    return ObjectsOf(mapobject_definitions.FindByName(name));
}

// Calls the routine at once, outside any tic. The slot must already be bound, as nothing here
// checks it.
void RunAction(DDFActionRoutineId slot, MapObject *actor)
{
    DDFGetActionRoutine(slot)(actor);
}

bool PlaceInSight(MapObject *body, MapObject *monster);

// The runner creates the players; the bodies are the test's (the game flow's player starts
// place them in the program). The bodies are detached again before the players go.
MapObject *GiveBody(Player *player, float x = 0, float y = 0)
{
    // The default position 0, 0 is only provisional: LoadWithPlayerInSight moves the body
    // afterwards with PlaceInSight.
    MapObject *body = SpawnMapObjectUntagged(mapobject_definitions.FindByName("OUR_HERO"), x, y,
                                             kOnFloorZ);
    // Both directions of the link are set, and the health is copied so that player and body start
    // out agreeing.
    body->player_ = player;
    player->map_object_ = body;
    player->player_state_ = kPlayerStateAlive;
    player->health_ = body->health;
    return body;
}

void DetachBodies()
{
    // Clears both ends of each link, so neither side is left pointing at something freed. Empty
    // slots and players without a body are skipped, which makes a second call harmless.
    for (Player *player : players)
        if (player != nullptr && player->map_object_ != nullptr)
        {
            player->map_object_->player_ = nullptr;
            player->map_object_ = nullptr;
        }
}

class CombatFreedoomTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        saved_skill_ = game_skill;
        // Set before any level is loaded, because the skill decides which map things are spawned.
        game_skill = 2;  // -skill 3
    }
    void TearDown() override
    {
        DetachBodies();
        // The skill is a global, and tests that run later would otherwise inherit the one set
        // here.
        game_skill = saved_skill_;
    }

    // MAP01 with the player's body where a former human sees it; that monster.
    MapObject *LoadWithPlayerInSight(MapObject **body)
    {
        DetachBodies();
        LoadRunnerLevel("MAP01", 1, StandStill);
        *body = GiveBody(players[console_player]);
        // Takes the first former human, in list order, that has a usable spot near it. With none
        // the result is null, though the body has been created and handed out.
        for (MapObject *zombie : ObjectsOf("ZOMBIEMAN"))
            if (PlaceInSight(*body, zombie))
                return zombie;
        return nullptr;
    }

    int saved_skill_ = 2;
};

// Puts the body where the monster sees it, a short step in front of it.
bool PlaceInSight(MapObject *body, MapObject *monster)
{
    // Tries up to 24 spots, the nearest ring first: three distances in eight directions 45 degrees
    // apart. Turn 2 at distance 96, for example, is the point 96 units along +y from the monster.
    for (float distance : {96.0f, 128.0f, 160.0f})
    {
        for (int turn = 0; turn < 8; turn++)
        {
            const double a = turn * M_PI / 4;
            const float x = monster->x + distance * static_cast<float>(std::cos(a));
            const float y = monster->y + distance * static_cast<float>(std::sin(a));
            const float floor = FindSubsectorAtPoint(x, y)->sector->f_h;
            // The order matters: the teleport must succeed first, since sight and height are then
            // judged from the body's new place. A spot that fails the later checks leaves the body
            // there until the next try moves it.
            if (TeleportThingTo(body, x, y, floor) && HasLineOfSight(monster, body) &&
                std::abs(body->z - monster->z) < 24)
                return true;
        }
    }
    return false;
}

TEST_F(CombatFreedoomTest, AFormerHumansPistolHitsWithinTheShippedDamage)
{
    // The bounds come from the shipped text, not from the loaded definition, so a loading error
    // would show. The two checks below pin the values that the limits at the end of the test rely
    // on.
    const float low = ShippedEntryValue("attacks.ddf", "FORMER_HUMAN_PISTOL", "DAMAGE.VAL");
    const float high = ShippedEntryValue("attacks.ddf", "FORMER_HUMAN_PISTOL", "DAMAGE.MAX");
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 15);
    MapObject *body = nullptr;
    MapObject *shooter = LoadWithPlayerInSight(&body);
    ASSERT_NE(shooter, nullptr) << "no former human can see a spot near it";
    Player *player = players[console_player];
    const PackedColour flash = current_map->episode_->default_damage_flash_;

    // Starting values beyond any real hit, so that the first hit replaces both.
    float lowest = 1e9f, highest = -1e9f;
    int hits = 0;
    // Shots may miss, so the loop counts hits and the 20000 shots are only a limit that ends it.
    for (int shot = 0; shot < 20000 && hits < 1000; shot++)
    {
        // Full health before each shot keeps the player alive and makes 100 minus the health
        // exactly what this shot took.
        player->health_ = body->health = 100;
        // Armour would absorb part of the damage and push the loss below the shipped minimum.
        for (float &armour : player->armours_)
            armour = 0;
        player->damage_count_ = 0;
        // Cleared so that the colour compared below must have been set by this very shot.
        player->damage_colour_ = 0;
        AssignTarget(shooter, body);
        RunAction(kThingActionRangeAttack, shooter);
        const float taken = 100 - player->health_;
        // No loss of health counts as a miss and is left out of the figures.
        if (taken <= 0)
            continue;
        hits++;
        lowest = std::min(lowest, taken);
        highest = std::max(highest, taken);
        ASSERT_GE(taken, low);
        ASSERT_LE(taken, high);
        ASSERT_EQ(player->damage_colour_, flash);
        ASSERT_EQ(player->attacker_, shooter);
    }
    EXPECT_EQ(hits, 1000);
    // The hits must also spread over the range: out of 1000, some must come within one point of
    // each end, 3 and 15. A constant damage would pass the checks in the loop but fail here.
    EXPECT_LE(lowest, 4);
    EXPECT_GE(highest, 14);
}

TEST_F(CombatFreedoomTest, SkillZeroHalvesThePistolsHits)
{
    // Replaces the skill from SetUp before the level is loaded; TearDown puts the old one back.
    game_skill = 0;
    MapObject *body = nullptr;
    MapObject *shooter = LoadWithPlayerInSight(&body);
    ASSERT_NE(shooter, nullptr);
    Player *player = players[console_player];
    float highest = 0;
    for (int shot = 0; shot < 3000; shot++)
    {
        player->health_ = body->health = 100;
        for (float &armour : player->armours_)
            armour = 0;
        AssignTarget(shooter, body);
        RunAction(kThingActionRangeAttack, shooter);
        const float taken = 100 - player->health_;
        if (taken <= 0)
            continue;
        // Half of the shipped 3 to 15 is 1.5 to 7.5, so a full hit of 8 or more would fail.
        ASSERT_GE(taken, 1.5f);
        ASSERT_LE(taken, 7.5f);
        highest = std::max(highest, taken);
    }
    // Also fails when no shot hits at all, because the highest value then stays 0.
    EXPECT_GT(highest, 6);
}

// The barrels that a blast of the barrel sets off, by the blast rule on the map's own things
// (the distance from the side of a barrel's square, the damage falling off over the radius).
std::set<int> PredictBarrelChain(const std::vector<MapThing> &barrels, int first, float radius,
                                 float damage, float barrel_radius, float barrel_health)
{
    // A flood fill over barrel indices. Each index enters the pending list once, when it is first
    // marked dead, so the loop ends; the order of visits does not change the resulting set.
    std::set<int> dead = {first};
    std::vector<int> pending = {first};
    while (!pending.empty())
    {
        const MapThing &spot = barrels[pending.back()];
        pending.pop_back();
        for (int i = 0; i < static_cast<int>(barrels.size()); i++)
        {
            if (dead.count(i))
                continue;
            // The larger of the x and y distances, less the barrel's radius and never below 0.
            // Barrels 100 apart in x and 30 in y, with a radius of 10, give 90.
            const float d = std::max(0.0f, std::max(std::abs(barrels[i].x - spot.x),
                                                    std::abs(barrels[i].y - spot.y)) -
                                               barrel_radius);
            // Damage falls in a straight line to nothing at the radius. With radius 128, damage
            // 100 and health 20, a distance of 64 does 50 and kills, while 110 does about 14 and
            // does not. Each blast is weighed alone; damage from several is not added up.
            if (d < radius && damage * (radius - d) / radius >= barrel_health)
            {
                dead.insert(i);
                pending.push_back(i);
            }
        }
    }
    return dead;
}

TEST_F(CombatFreedoomTest, ABarrelSetsOffTheBarrelsItsBlastReaches)
{
    const float radius = ShippedEntryValue("things.ddf", "BARREL", "EXPLODE_RADIUS");
    const float damage = ShippedEntryValue("things.ddf", "BARREL", "EXPLODE_DAMAGE.VAL");
    const float health = ShippedEntryValue("things.ddf", "BARREL", "SPAWNHEALTH");
    const float barrel_radius = ShippedEntryValue("things.ddf", "BARREL", "RADIUS");
    EXPECT_EQ(radius, 128);
    std::vector<MapThing> barrels;
    // The barrels of skill 3 in a single-player game.
    for (const MapThing &thing : ReadMapThings(ReadMap("freedoom2.wad", "MAP01")))
        if (thing.type == 2035 && (thing.options & 0x2) && !(thing.options & 0x10))
            barrels.push_back(thing);
    ASSERT_FALSE(barrels.empty());
    // The barrel whose blast reaches the most others starts the chain.
    int first = 0;
    size_t largest = 0;
    for (int i = 0; i < static_cast<int>(barrels.size()); i++)
    {
        // The count includes the starting barrel, so it is at least 1. On a tie the earlier barrel
        // is kept.
        const size_t size = PredictBarrelChain(barrels, i, radius, damage, barrel_radius, health).size();
        if (size > largest)
        {
            largest = size;
            first = i;
        }
    }
    // Worked out from the map's own things before the level exists, so the simulation cannot
    // influence the prediction.
    const std::set<int> predicted =
        PredictBarrelChain(barrels, first, radius, damage, barrel_radius, health);

    DetachBodies();
    LoadRunnerLevel("MAP01", 1, StandStill);
    std::vector<MapObject *> objects = ObjectsOf("BARREL");
    // Equal counts show that the filter above chose as many barrels as the level spawned.
    ASSERT_EQ(objects.size(), barrels.size());
    // Exact comparison of coordinates works because no tic has run since the load.
    auto object_of = [&](const MapThing &thing) {
        for (MapObject *mo : objects)
            if (mo->x == thing.x && mo->y == thing.y)
                return mo;
        return static_cast<MapObject *>(nullptr);
    };
    // Found by their map positions now: the blasts push them away from those.
    std::vector<MapObject *> barrel_objects;
    // Keeps the order of the map things, so an index means the same barrel in the predicted and
    // the exploded set.
    for (const MapThing &barrel : barrels)
    {
        barrel_objects.push_back(object_of(barrel));
        ASSERT_NE(barrel_objects.back(), nullptr);
    }
    MapObject *target = barrel_objects[first];
    // A pistol shot at the barrel from an object the test places beside it.
    MapObject *gunner = SpawnMapObjectUntagged(mapobject_definitions.FindByName("ZOMBIEMAN"),
                                               target->x - 40, target->y, target->z);
    gunner->flags &= ~kMapObjectFlagShootable;  // the chain is the barrels' alone
    // Angle 0 looks along +x, towards the barrel 40 units away.
    gunner->angle = 0;
    const AttackDefinition *pistol = ddf_attacks.FindByName("PLAYER_PISTOL");
    // One shot may miss or do too little, so up to 50 are fired, all before any tic runs.
    for (int shot = 0; shot < 50 && target->health > 0; shot++)
    {
        AssignTarget(gunner, target);
        gunner->currentattack = pistol;
        P_DoAttack(gunner);
    }
    ASSERT_LE(target->health, 0);
    // Four seconds at 35 tics each, so that the blasts can follow one another.
    RunRunnerTics(35 * 4);
    std::set<int> exploded;
    for (int i = 0; i < static_cast<int>(barrels.size()); i++)
    {
        MapObject *mo = barrel_objects[i];
        // A barrel counts as exploded whether it is already gone or still lies there as a corpse.
        if (mo->IsRemoved() || (mo->flags & kMapObjectFlagCorpse))
            exploded.insert(i);
    }
    EXPECT_EQ(exploded, predicted);
    EXPECT_GT(predicted.size(), 1u);  // a chain, not the one barrel alone
    // Some barrels must lie outside the chain, otherwise a blast without any limit would pass too.
    EXPECT_LT(predicted.size(), barrels.size());
}

TEST_F(CombatFreedoomTest, TheBossBrainsShootersSpitCubesAtItsSpots)
{
    const MapLumps map = ReadMap("freedoom2.wad", "MAP30");
    int brains = 0, shooters = 0, spots = 0;
    for (const MapThing &thing : ReadMapThings(map))
    {
        // Each comparison adds 1 or 0, so these are plain counts of the map's things.
        brains += thing.type == 88;
        shooters += thing.type == 89;
        spots += thing.type == 87;
    }
    // Needed before the first shooter is taken from the list below.
    ASSERT_GT(shooters, 0);
    ASSERT_GT(spots, 0);
    struct Case
    {
        int skill;
        int calls;
        int cubes;
    };
    // The same four calls are expected to give two cubes at skill 1 and four at skill 2.
    for (const Case &c : {Case{1, 4, 2}, Case{2, 4, 4}})
    {
        game_skill = c.skill;
        DetachBodies();
        LoadRunnerLevel("MAP30", 1, StandStill);
        // This global outlives a level load, so it is reset to make both cases count from the same
        // state.
        brain_spit_toggle = 0;
        EXPECT_EQ(static_cast<int>(ObjectsOf("BOSS_BRAIN").size()), brains);
        const std::vector<MapObject *> found_shooters = ObjectsOf("BRAIN_SHOOTER");
        // Things of the skill only: the shooters and spots of MAP30 stand on every skill.
        EXPECT_EQ(static_cast<int>(found_shooters.size()), shooters);
        EXPECT_EQ(static_cast<int>(ObjectsOf("BRAIN_SPAWNSPOT").size()), spots);
        MapObject *shooter = found_shooters[0];
        for (int call = 0; call < c.calls; call++)
            RunAction(kThingActionBrainSpit, shooter);
        // The cube's kind is taken from the attack that fires it. No tic runs between the calls
        // and this count, so no cube has had time to fly off and vanish.
        const std::vector<MapObject *> cubes = ObjectsOf(ddf_attacks.FindByName("BRAIN_CUBE")->atk_mobj_);
        EXPECT_EQ(static_cast<int>(cubes.size()), c.cubes) << c.skill;
        for (MapObject *cube : cubes)
        {
            // A cube's target is the spot it flies to, not the player.
            ASSERT_NE(cube->target, nullptr);
            EXPECT_EQ(cube->target->info_, mapobject_definitions.FindByName("BRAIN_SPAWNSPOT"));
        }
    }
    brain_spit_toggle = 0;
}

TEST_F(CombatFreedoomTest, TheSimulationRepeatsItselfWhileThingsFight)
{
    // The monsters look, chase and attack: every thing action bound, as start-up does.
    DDFActionRoutine saved_routines[kTotalActionRoutines];
    // The bindings are global, so they are noted before the two calls below replace them.
    for (int slot = 0; slot < kTotalActionRoutines; slot++)
        saved_routines[slot] = DDFGetActionRoutine(static_cast<DDFActionRoutineId>(slot));
    BindThingActionRoutines();
    BindCombatRules();
    MapThing start{};
    for (const MapThing &thing : ReadMapThings(ReadMap("freedoom2.wad", "MAP01")))
        if (thing.type == 1)
            start = thing;
    const uint64_t saved_key = nongame_random_key;
    // Two different keys, as the XOR with a nonzero number always changes the value. Runs are
    // compared only under the same key.
    for (const uint64_t key : {saved_key, static_cast<uint64_t>(saved_key ^ 0x5DEECE66DULL)})
    {
        std::vector<uint32_t> runs[2];
        for (std::vector<uint32_t> &sums : runs)
        {
            // Key and state are both reset before the load, so that both runs draw the same
            // numbers from the first one on.
            nongame_random_key = key;
            nongame_random_state = 0;
            DetachBodies();
            LoadRunnerLevel("MAP01", 1);
            // Whole steps of 45 degrees become eighths of the full 32-bit circle: 90 / 45 = 2, and
            // 2 * 0x20000000 = 0x40000000.
            GiveBody(players[console_player], static_cast<float>(start.x),
                     static_cast<float>(start.y))
                ->angle = static_cast<BAMAngle>(start.angle / 45) * 0x20000000u;
            for (int second = 0; second < 100; second++)
            {
                RunRunnerTics(35);
                // One checksum per second of play narrows a difference down to the 35 tics in
                // which it arose.
                sums.push_back(ComputeSimulationChecksum());
            }
        }
        ASSERT_EQ(runs[0].size(), 100u);
        for (size_t i = 0; i < runs[0].size(); i++)
            ASSERT_EQ(runs[0][i], runs[1][i]) << "key " << key << " at tic " << 35 * (i + 1);
    }
    nongame_random_key = saved_key;
    for (int slot = 1; slot < kTotalActionRoutines; slot++)
        DDFRegisterActionRoutine(static_cast<DDFActionRoutineId>(slot), saved_routines[slot]);
}
}  // namespace
