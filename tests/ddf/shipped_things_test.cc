// The shipped things, attacks and weapons read through the definition readers, held against
// what the patch converter takes for granted of the base definitions (the names its tables
// use, the weapon rows it starts from, the effects it writes) and against the original games
// where the shipped entries once only approximated them.

#include "shipped_things.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/benefit.h"
#include "ddf/colourmap.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "ddf_test_support.h"
#include "test_file_text.h"

namespace
{
// The patch converter's 146 things by DeHackEd number minus one, with the editor numbers its
// entries are written with; a leading '*' marks an entry the base definitions hold as an
// attack.
struct ConverterThing
{
    // With a leading '*' the lookup goes to the attacks and skips the mark, so "*IMP_FIREBALL" is
    // searched for as the attack IMP_FIREBALL; without one it goes to the things.
    const char *name;
    int number;  // editor number; -1 for none
};
// The position in the table is the meaning of a row: index 0 is DeHackEd thing 1, and the
// converter-only range below is given by index as well. A row inserted or moved shifts the numbers
// of all that follow, so new rows must keep the converter's order.
const ConverterThing kConverterThings[] = {
    {"OUR_HERO", -1},
    {"ZOMBIEMAN", 3004},
    {"SHOTGUN_GUY", 9},
    {"ARCHVILE", 64},
    {"*ARCHVILE_FIRE", -1},
    {"REVENANT", 66},
    {"*REVENANT_MISSILE", -1},
    {"SMOKE", -1},
    {"MANCUBUS", 67},
    {"*MANCUBUS_FIREBALL", -1},
    {"HEAVY_WEAPON_DUDE", 65},
    {"IMP", 3001},
    {"DEMON", 3002},
    {"SPECTRE", 58},
    {"CACODEMON", 3005},
    {"BARON_OF_HELL", 3003},
    {"*BARON_FIREBALL", -1},
    {"HELL_KNIGHT", 69},
    {"LOST_SOUL", 3006},
    {"THE_SPIDER_MASTERMIND", 7},
    {"ARACHNOTRON", 68},
    {"THE_CYBERDEMON", 16},
    {"PAIN_ELEMENTAL", 71},
    {"WOLFENSTEIN_SS", 84},
    {"COMMANDER_KEEN", 72},
    {"BOSS_BRAIN", 88},
    {"BRAIN_SHOOTER", 89},
    {"BRAIN_SPAWNSPOT", 87},
    {"*BRAIN_CUBE", -1},
    {"*SPAWNFIRE", -1},
    {"BARREL", 2035},
    {"*IMP_FIREBALL", -1},
    {"*CACO_FIREBALL", -1},
    {"*CYBERDEMON_MISSILE", -1},
    {"*PLAYER_PLASMA", -1},
    {"*PLAYER_BFG9000", -1},
    {"*ARACHNOTRON_PLASMA", -1},
    {"PUFF", -1},
    {"BLOOD", -1},
    {"TELEPORT_FOG", -1},
    {"RESPAWN_FOG", -1},
    {"TELEPORT_FLASH", 14},
    {"*BFG9000_SPRAY", -1},
    {"GREEN_ARMOUR", 2018},
    {"BLUE_ARMOUR", 2019},
    {"HEALTH_POTION", 2014},
    {"ARMOUR_HELMET", 2015},
    {"BLUE_KEY", 5},
    {"RED_KEY", 13},
    {"YELLOW_KEY", 6},
    {"YELLOW_SKULLKEY", 39},
    {"RED_SKULLKEY", 38},
    {"BLUE_SKULLKEY", 40},
    {"STIMPACK", 2011},
    {"MEDIKIT", 2012},
    {"SOULSPHERE", 2013},
    {"INVULNERABILITY_SPHERE", 2022},
    {"BERSERKER", 2023},
    {"BLURSPHERE", 2024},
    {"RADIATION_SUIT", 2025},
    {"AUTOMAP", 2026},
    {"LIGHT_SPECS", 2045},
    {"MEGASPHERE", 83},
    {"CLIP", 2007},
    {"BOX_OF_BULLETS", 2048},
    {"ROCKET", 2010},
    {"BOX_OF_ROCKETS", 2046},
    {"CELLS", 2047},
    {"CELL_PACK", 17},
    {"SHELLS", 2008},
    {"BOX_OF_SHELLS", 2049},
    {"BACKPACK", 8},
    {"BFG", 2006},
    {"CHAINGUN", 2002},
    {"CHAINSAW", 2005},
    {"MISSILE_LAUNCHER", 2003},
    {"PLASMA_RIFLE", 2004},
    {"SHOTGUN", 2001},
    {"SUPER_SHOTGUN", 82},
    {"TALL_TECH_LAMP", 85},
    {"SMALL_TECH_LAMP", 86},
    {"SMALL_BOLLARD_LAMP", 2028},
    {"TALL_GREEN_COLUMN", 30},
    {"SHORT_GREEN_COLUMN", 31},
    {"TALL_RED_COLUMN", 32},
    {"SHORT_RED_COLUMN", 33},
    {"SKULL_ON_COLUMN", 37},
    {"BEATING_HEART_COLUMN", 36},
    {"EYE_SYMBOL", 41},
    {"FLOATING_SKULLROCK", 42},
    {"TORCHED_TREE", 43},
    {"BRONZE_BLUE_TORCH", 44},
    {"BRONZE_GREEN_TORCH", 45},
    {"BRONZE_RED_TORCH", 46},
    {"WOODEN_BLUE_TORCH", 55},
    {"WOODEN_GREEN_TORCH", 56},
    {"WOODEN_RED_TORCH", 57},
    {"SPIKY_STUMP", 47},
    {"TECHNOCOLUMN", 48},
    {"BLACK_CANDLE", 34},
    {"CANDELABRA", 35},
    {"TWITCHING_BLOKE_I", 49},
    {"HANGING_DEAD_BLOKE_I", 50},
    {"HANGING_DEAD_BLOKE_II", 51},
    {"HANGING_DEAD_BLOKE_III", 52},
    {"HANGING_DEAD_BLOKE_IV", 53},
    {"HANGING_DEAD_BLOKE_V", 59},
    {"HANGING_DEAD_BLOKE_VI", 60},
    {"HANGING_DEAD_BLOKE_VII", 61},
    {"HANGING_DEAD_BLOKE_VIII", 62},
    {"TWITCHING_BLOKE_II", 63},
    {"DEAD_CACODEMON", 22},
    {"DEAD_PLAYER", 15},
    {"DEAD_FORMER_HUMAN", 18},
    {"DEAD_DEMON", 21},
    {"DEAD_LOSTSOUL", 23},
    {"DEAD_IMP", 20},
    {"DEAD_FORMER_SARG", 19},
    {"DEAD_GIBBER_PLAYER1", 10},
    {"DEAD_GIBBED_PLAYER2", 12},
    {"HEADS_ON_A_STICK", 28},
    {"POOL_OF_BLOOD", 24},
    {"SKULL_ON_A_STICK", 27},
    {"SKULL_CENTREPIECE", 29},
    {"SKEWERED_BLOKE", 25},
    {"DYING_SKEWERED_BLOKE", 26},
    {"BIG_TREE", 54},
    {"BURNING_BARREL", 70},
    {"GUTTED_HUNG_BLOKE_I", 73},
    {"GUTTED_HUNG_BLOKE_II", 74},
    {"GUTTED_TORSO_I", 75},
    {"GUTTED_TORSO_II", 76},
    {"GUTTED_TORSO_III", 77},
    {"GUTTED_TORSO_IV", 78},
    {"POOL_OF_BLOOD_I", 79},
    {"POOL_OF_BLOOD_II", 80},
    {"BRAINSTEM", 81},
    {"POINT_PUSHER", 5001},
    {"POINT_PULLER", 5002},
    {"DOG", 888},
    {"BETA_PLASMA_1", -1},
    {"BETA_PLASMA_2", -1},
    {"BETA_SCEPTRE", -1},
    {"BETA_BIBLE", -1},
    {"MUSIC_SOURCE", 14164},
    {"GIB_DEATH", -1},
};
// The loop over the table runs to a literal 146, so a row lost or added has to stop the build here
// rather than be skipped or read past the end. The count says nothing about the order of the rows.
static_assert(sizeof(kConverterThings) / sizeof(kConverterThings[0]) == 146,
              "the converter's thing table has 146 rows");

// The rows from the dog to the beta items: the converter writes their whole entries itself
// whenever a patch touches or spawns one, and the Freedoom IWADs have no sprites for them.
constexpr int kFirstConverterOnlyRow = 139;
// Both bounds are inclusive: index 139 is DOG and 143 is BETA_BIBLE. MUSIC_SOURCE at 144 and
// GIB_DEATH at 145 lie outside and must be defined like the rest.
constexpr int kLastConverterOnlyRow = 143;

// The definitions are read once for the whole suite and shared by its tests, which only look
// things up. A test that changed a definition would change it for the tests that run after it.
class ShippedThingsTest : public DDFTest
{
protected:
    // The reset comes first so that definitions read by another suite of the same program do not
    // mix with the shipped ones.
    static void SetUpTestSuite()
    {
        Reset();
        // The capture has to exist before the reading starts, since the text it gathers is what
        // ReadsWithoutAWord looks at.
        ConsoleCapture console;
        ReadShippedThingDefinitions();
        // The text is copied out because the capture ends with this function, while the tests that
        // look at it run later.
        read_output_ = new std::string(console.Text());
    }
    static void TearDownTestSuite()
    {
        Reset();
        delete read_output_;
        read_output_ = nullptr;
    }
    // Called both before the reading and after the last test, so the suite takes over nothing from
    // earlier suites and leaves none of its own definitions to later ones.
    static void Reset()
    {
        DDFStatesStartup();
        DDFSoundInit();
        DDFColmapInit();
        DDFAtkInit();
        DDFWeaponInit();
        ddf_weapons.ClearReplacePickupAmmo();
        DDFMobjInit();
    }

    // A missing name is recorded as a failure here but the null is still returned: the ASSERT
    // macros return without a value and so cannot be used in a function that has a result. Tests
    // therefore assert on the pointer before they read its fields.
    static const MapObjectDefinition *Thing(const char *name)
    {
        const MapObjectDefinition *thing = mapobject_definitions.FindByName(name, true);
        EXPECT_NE(thing, nullptr) << name;
        return thing;
    }

    // The actions of the states from `first` on, following next states until one is met twice
    // or the chain ends or reaches `stop`.
    static std::vector<DDFActionRoutineId> ActionsFrom(int32_t first, int32_t stop)
    {
        // Holds one action per state in the order the states are shown, so callers can judge both
        // how often an action occurs and what comes before it.
        std::vector<DDFActionRoutineId> actions;
        std::set<int32_t> seen;
        // State 0 ends a chain, and the test for a positive number also keeps a negative one from
        // being used as an index. The insert reports false for a state already seen, which ends a
        // looping chain: 5, 6, 7 and back to 6 gives the actions of 5, 6 and 7. The stop state
        // itself is left out. Only next links are followed, not jumps.
        for (int32_t state = first; state > 0 && state != stop && seen.insert(state).second;
             state = ddf_states[state].next)
            actions.push_back(ddf_states[state].action);
        return actions;
    }

    // A pointer to text on the heap, valid from the set-up of the suite to its tear-down and null
    // outside of it.
    static std::string *read_output_;
};

std::string *ShippedThingsTest::read_output_ = nullptr;

// Kept apart from the other tests so that a complaint of the readers shows up once, with its full
// text, and not as a side effect in tests of single entries.
TEST_F(ShippedThingsTest, ReadsWithoutAWord)
{
    EXPECT_EQ(*read_output_, "");
}

// Checks the table in both directions: the names the converter relies on must exist, and the names
// it writes entries for by itself must not.
TEST_F(ShippedThingsTest, EveryNameOfTheConverterTablesIsDefined)
{
    for (int row = 0; row < 146; row++)
    {
        // These rows are left to the last loop of this test, which expects the opposite of them.
        if (row >= kFirstConverterOnlyRow && row <= kLastConverterOnlyRow)
            continue;
        const char *name = kConverterThings[row].name;
        if (name[0] == '*')
        {
            // Patches name the flying thing of such an attack, so it must have one.
            const AttackDefinition *attack = ddf_attacks.FindByName(name + 1);
            // The name is known to be missing when this fails, and the row number leads straight
            // to the table entry. The assertion ends the test because the next line reads the
            // attack.
            ASSERT_NE(attack, nullptr) << "attack of row " << row;
            EXPECT_NE(attack->atk_mobj_, nullptr) << name;
            continue;
        }
        const MapObjectDefinition *thing = mapobject_definitions.FindByName(name, true);
        ASSERT_NE(thing, nullptr) << "row " << row;
        // The players are numbered by their own table (see below).
        if (row > 0)
        {
            // A thing without an editor number is stored with 0, while the table writes -1, so the
            // maximum turns -1 into 0: SMOKE is expected to have 0 and IMP 3001. Row 0 is left out
            // because OUR_HERO has -1 in the table but 1 as a player.
            EXPECT_EQ(thing->number_, std::max(kConverterThings[row].number, 0)) << name;
        }
    }
    // The attacks the converter's action table names, the two it writes in place of the pain
    // elemental's, and the attack it writes for a changed cyberdemon missile.
    for (const char *attack :
         {"PLAYER_PUNCH",         "PLAYER_PISTOL",        "PLAYER_SHOTGUN",
          "PLAYER_SHOTGUN2",      "PLAYER_CHAINGUN",      "PLAYER_MISSILE",
          "PLAYER_SAW",           "PLAYER_PLASMA",        "PLAYER_BFG9000",
          "FORMER_HUMAN_PISTOL",  "FORMER_HUMAN_SHOTGUN", "FORMER_HUMAN_CHAINGUN",
          "ARCHVILE_FIRE",        "REVENANT_CLOSECOMBAT", "REVENANT_MISSILE",
          "MANCUBUS_FIREBALL",    "IMP_FIREBALL",         "IMP_CLOSECOMBAT",
          "DEMON_CLOSECOMBAT",    "CACO_FIREBALL",        "CACO_CLOSECOMBAT",
          "BARON_FIREBALL",       "BARON_CLOSECOMBAT",    "SKULL_ASSAULT",
          "ARACHNOTRON_PLASMA",   "CYBERDEMON_MISSILE",   "ELEMENTAL_SPAWNER",
          "ELEMENTAL_DEATHSPAWN", "BRAIN_CUBE",           "BFG9000_SPRAY"})
        EXPECT_NE(ddf_attacks.FindByName(attack), nullptr) << attack;
    // Things found by name elsewhere: the brain's explosions, teleport and gore effects, and
    // the respawn effects the link pass falls back to.
    for (const char *thing :
         {"BRAIN_DEATH_MISSILE", "TELEPORT_FLASH", "ITEM_RESPAWN", "RESPAWN_FLASH", "BLOOD"})
        EXPECT_NE(mapobject_definitions.FindByName(thing, true), nullptr) << thing;
    // None of these rows has the '*' mark, so their names can be looked up as they stand. Defining
    // one of them in the shipped things means narrowing the range as well.
    for (int row = kFirstConverterOnlyRow; row <= kLastConverterOnlyRow; row++)
        EXPECT_EQ(mapobject_definitions.FindByName(kConverterThings[row].name, true), nullptr)
            << kConverterThings[row].name << " has no sprites in the IWADs";
}

// The converter starts a patched weapon from its own row and not from the shipped text, so a value
// that differs between the two would change a weapon in ways the patch never asked for.
TEST_F(ShippedThingsTest, WeaponsMatchTheConverterRows)
{
    // Ammunition of DDF (-1 none, 0 bullets, 1 shells, 2 rockets, 3 cells) and the flag letters
    // of the converter: f free, r refire inaccurate, d dangerous, t no thrust, b feedback.
    const struct
    {
        const char *name;
        // The fist and the chainsaw use no ammunition and so have 0 per shot. They share key 1, as
        // the two shotguns share key 3, while the priorities 0 to 8 are all different.
        int ammo, per_shot, bind_key, priority;
        const char *letters;
    } rows[] = {
        {"FIST", -1, 0, 1, 0, "f"},           {"PISTOL", 0, 1, 2, 2, "fr"},
        {"SHOTGUN", 1, 1, 3, 3, ""},          {"CHAINGUN", 0, 1, 4, 5, "r"},
        {"ROCKET_LAUNCHER", 2, 1, 5, 6, "d"}, {"PLASMA_RIFLE", 3, 1, 6, 7, ""},
        {"BFG_9000", 3, 40, 7, 8, "d"},       {"CHAINSAW", -1, 0, 1, 1, "bt"},
        {"SUPER_SHOTGUN", 1, 2, 3, 4, ""},
    };
    for (const auto &row : rows)
    {
        const WeaponDefinition *weapon = ddf_weapons.FindByName(row.name);
        ASSERT_NE(weapon, nullptr) << row.name;
        const std::string letters = row.letters;
        // Flags are compared both ways, so a letter that is absent demands false. For the
        // chainsaw's "bt", feedback and no thrust must be set, and free, refire inaccurate and
        // dangerous must be clear.
        auto has = [&](char letter) { return letters.find(letter) != std::string::npos; };
        // Index 0 is the first attack of the weapon, the only one these rows describe.
        EXPECT_EQ(weapon->ammo_[0], row.ammo) << row.name;
        EXPECT_EQ(weapon->ammopershot_[0], row.per_shot) << row.name;
        EXPECT_EQ(weapon->bind_key_, row.bind_key) << row.name;
        EXPECT_EQ(weapon->priority_, row.priority) << row.name;
        EXPECT_TRUE(weapon->autofire_[0]) << row.name;
        EXPECT_EQ(weapon->autogive_, has('f')) << row.name;
        EXPECT_EQ(weapon->refire_inaccurate_, has('r')) << row.name;
        EXPECT_EQ(weapon->dangerous_, has('d')) << row.name;
        EXPECT_EQ(weapon->nothrust_, has('t')) << row.name;
        EXPECT_EQ(weapon->feedback_, has('b')) << row.name;
        // Every weapon wakes the monsters that hear it.
        EXPECT_EQ(weapon->specials_[0] & kWeaponFlagSilentToMonsters, 0u) << row.name;
        // State 0 means no state, so these four catch a weapon that lacks the frames to be raised,
        // lowered, held ready or fired.
        EXPECT_NE(weapon->up_state_, 0) << row.name;
        EXPECT_NE(weapon->down_state_, 0) << row.name;
        EXPECT_NE(weapon->ready_state_, 0) << row.name;
        EXPECT_NE(weapon->attack_state_[0], 0) << row.name;
    }
}

// Players and pickups are checked together because a patch changes single fields of them and
// leaves the rest as shipped, so the parts it does not mention have to be right already.
TEST_F(ShippedThingsTest, PlayersAndPickupsAreWhatTheConverterWritesOver)
{
    const struct
    {
        int player;
        const char *name;
        // The first four players have the editor numbers 1 to 4. The next four continue at 4001,
        // since 5 and the numbers after it belong to other things, such as the blue key.
        int number;
    } players[] = {{1, "OUR_HERO", 1},   {2, "PLAYER2", 2},    {3, "PLAYER3", 3},
                   {4, "PLAYER4", 4},    {5, "PLAYER5", 4001}, {6, "PLAYER6", 4002},
                   {7, "PLAYER7", 4003}, {8, "PLAYER8", 4004}};
    for (const auto &row : players)
    {
        const MapObjectDefinition *player = mapobject_definitions.FindPlayer(row.player);
        EXPECT_EQ(player->name_, row.name);
        EXPECT_EQ(player->number_, row.number);
        // One bit for each player, so no two of them share a side: player 1 has 1, player 3 has 4
        // and player 8 has 128.
        EXPECT_EQ(player->side_, 1u << (row.player - 1)) << row.name;
        EXPECT_NE(player->palette_remap_, nullptr) << row.name;
    }

    const struct
    {
        const char *thing, *message;
    } pickups[] = {
        {"HEALTH_POTION", "GotHealthPotion"},
        {"STIMPACK", "GotStim"},
        {"MEDIKIT", "GotMedi"},
        {"ARMOUR_HELMET", "GotArmourHelmet"},
        {"GREEN_ARMOUR", "GotArmour"},
        {"BLUE_ARMOUR", "GotMegaArmour"},
        {"BLUE_KEY", "GotBlueCard"},
        {"YELLOW_KEY", "GotYellowCard"},
        {"RED_KEY", "GotRedCard"},
        {"BLUE_SKULLKEY", "GotBlueSkull"},
        {"YELLOW_SKULLKEY", "GotYellowSkull"},
        {"RED_SKULLKEY", "GotRedSkull"},
        {"CLIP", "GotClip"},
        {"BOX_OF_BULLETS", "GotClipBox"},
        {"SHELLS", "GotShells"},
        {"BOX_OF_SHELLS", "GotShellBox"},
        {"ROCKET", "GotRocket"},
        {"BOX_OF_ROCKETS", "GotRocketBox"},
        {"CELLS", "GotCell"},
        {"CELL_PACK", "GotCellPack"},
        {"SOULSPHERE", "GotSoul"},
        {"AUTOMAP", "GotMap"},
        {"BLURSPHERE", "GotInvis"},
        {"INVULNERABILITY_SPHERE", "GotInvulner"},
        {"LIGHT_SPECS", "GotVisor"},
        {"RADIATION_SUIT", "GotSuit"},
        {"CHAINSAW", "GotChainSaw"},
        {"SHOTGUN", "GotShotGun"},
        {"SUPER_SHOTGUN", "GotDoubleBarrel"},
        {"CHAINGUN", "GotChainGun"},
        {"MISSILE_LAUNCHER", "GotRocketLauncher"},
        {"PLASMA_RIFLE", "GotPlasmaGun"},
        {"BFG", "GotBFG"},
        {"BERSERKER", "GotBerserk"},
        {"MEGASPHERE", "GotMega"},
        {"BACKPACK", "GotBackpack"},
    };
    for (const auto &row : pickups)
    {
        const MapObjectDefinition *thing = Thing(row.thing);
        // Thing has already reported the missing name; this only ends the test before the null
        // pointer is read.
        ASSERT_NE(thing, nullptr);
        // Compared without regard to case, so the definition text may spell the name of the
        // message with other capitals than this table.
        EXPECT_STRCASEEQ(thing->pickup_message_.c_str(), row.message) << row.thing;
        EXPECT_NE(thing->pickup_benefits_, nullptr) << row.thing;
        // Bit 0x1 is what makes a touched thing a pickup. Without it the benefits and the message
        // checked above would never come into play.
        EXPECT_NE(thing->flags_ & 0x1u, 0u) << row.thing << " is no SPECIAL item";
    }
}

TEST_F(ShippedThingsTest, TeleportAndRespawnEffects)
{
    // The destination marker is also the arrival effect: unseen where it stands, it shows
    // the fog from its CHASE states when a teleport spawns it.
    const MapObjectDefinition *flash = Thing("TELEPORT_FLASH");
    ASSERT_NE(flash, nullptr);
    // Comparing the pointers shows that the marker placed in a map by number 14 and the effect
    // found by name are one and the same definition.
    EXPECT_EQ(mapobject_definitions.FindByNumber(14), flash);
    EXPECT_NE(flash->chase_state_, 0);
    EXPECT_EQ(flash->flags_ & 0x8u, 0u) << "a NOSECTOR marker could never be found";
    const MapObjectDefinition *fog = Thing("TELEPORT_FOG");
    ASSERT_NE(fog, nullptr);
    // The fog has no editor number, matching its -1 in the converter table.
    EXPECT_EQ(fog->number_, 0);

    // The medikit stands for the items and the imp for the monsters. Pointers are compared, so
    // this also shows that the names were resolved to the definitions themselves.
    EXPECT_EQ(Thing("MEDIKIT")->respawn_effect_, Thing("ITEM_RESPAWN"));
    EXPECT_EQ(Thing("IMP")->respawn_effect_, Thing("RESPAWN_FLASH"));

    // Nothing else plays the sound of these effects: the first state they show does.
    const struct
    {
        const char *name;
        bool chase;  // the effect is sent to its CHASE states, else it starts in its own
    } effects[] = {{"TELEPORT_FLASH", true}, {"ITEM_RESPAWN", false}, {"RESPAWN_FLASH", false}};
    for (const auto &effect : effects)
    {
        const MapObjectDefinition *thing = Thing(effect.name);
        ASSERT_NE(thing, nullptr);
        // TELEPORT_FLASH is unseen in its spawn state, so the first state it shows is the chase
        // state. The two respawn effects are visible from their spawn state on.
        const int32_t first = effect.chase ? thing->chase_state_ : thing->spawn_state_;
        // Has to hold before the number is used as an index, since state 0 is no state of the
        // thing.
        ASSERT_NE(first, 0) << effect.name;
        // The action and the sound need each other: the action without a sound is silent, and a
        // sound without the action is never started. On a later state the sound would lag behind
        // the picture.
        EXPECT_EQ(ddf_states[first].action, kThingActionMakeActiveSound) << effect.name;
        EXPECT_NE(thing->active_sound_, nullptr) << effect.name;
    }
}

// Follows the link from both spawning attacks to the soul, to the state it starts in and to the
// attack that state performs.
TEST_F(ShippedThingsTest, PainElementalLostSoulsChargeAtOnce)
{
    const MapObjectDefinition *soul = Thing("LOST_SOUL");
    ASSERT_NE(soul, nullptr);
    for (const char *name : {"ELEMENTAL_SPAWNER", "ELEMENTAL_DEATHSPAWN"})
    {
        const AttackDefinition *spawner = ddf_attacks.FindByName(name);
        ASSERT_NE(spawner, nullptr) << name;
        EXPECT_EQ(spawner->spawned_obj_, soul) << name;
        const int32_t state = spawner->spawn_object_state_;
        // The number is used as an index in the next check, so both 0 and a negative value must
        // end the test here.
        ASSERT_GT(state, 0) << name;
        EXPECT_EQ(ddf_states[state].action, kThingActionRangeAttack) << name;
        // The action above only says that the soul uses its range attack. This makes sure that the
        // attack is the charge.
        EXPECT_EQ(soul->range_attack_, ddf_attacks.FindByName("SKULL_ASSAULT"));
    }
}

// Goes through the whole attack list instead of a list of names, so a hitscan attack added later
// is held to the same rule.
TEST_F(ShippedThingsTest, ShotsSoundWhenFired)
{
    // A hitscan attack plays only its engaged sound, so every one needs it.
    int shots = 0;
    for (int index = 0; index < ddf_attacks.Count(); index++)
    {
        const AttackDefinition *attack = ddf_attacks.At(index);
        if (attack->attack_style_ != kAttackStyleShot)
            continue;
        shots++;
        EXPECT_NE(attack->sound_, nullptr) << attack->name_;
    }
    // The exact count keeps the loop from passing because it found nothing. It has to be raised
    // when a hitscan attack is added on purpose.
    EXPECT_EQ(shots, 7);
}

TEST_F(ShippedThingsTest, MancubusFiresItsVolleyFromOneSpreadingAttack)
{
    const AttackDefinition *fireball = ddf_attacks.FindByName("MANCUBUS_FIREBALL");
    ASSERT_NE(fireball, nullptr);
    EXPECT_EQ(fireball->attack_style_, kAttackStyleFixedSpreader);
    // The trailing underscore limits the search to numbered variants of the attack. The plain
    // MANCUBUS_FIREBALL does not contain it and passes.
    for (int index = 0; index < ddf_attacks.Count(); index++)
        EXPECT_EQ(ddf_attacks.At(index)->name_.find("MANCUBUS_FIREBALL_"), std::string::npos)
            << ddf_attacks.At(index)->name_;

    // The missile states reset the spread table once and then fire its six shots.
    const MapObjectDefinition *mancubus = Thing("MANCUBUS");
    ASSERT_NE(mancubus, nullptr);
    EXPECT_EQ(mancubus->range_attack_, fireball);
    // Stopping at the chase state keeps the walking frames that follow the volley out of the list,
    // so only the firing sequence is counted.
    const std::vector<DDFActionRoutineId> actions =
        ActionsFrom(mancubus->missile_state_, mancubus->chase_state_);
    int resets = 0, shots = 0;
    for (const DDFActionRoutineId action : actions)
    {
        if (action == kThingActionResetSpreader)
        {
            // The reset is only right while no shot has been counted. One in the middle of the
            // volley would start the spread over and repeat directions already fired.
            EXPECT_EQ(shots, 0) << "the spread table is reset before the first shot";
            resets++;
        }
        // The comparison counts as 1 or 0, so this adds one for each state that fires.
        shots += action == kThingActionRangeAttack;
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shots, 6);
}

TEST_F(ShippedThingsTest, FormerHumansAndImpsPickTheirCriesAtRandom)
{
    const struct
    {
        const char *name;
        // A count of 1 means a single fixed cry, as the Wolfenstein soldier has. With more, a
        // sound is drawn from the group.
        int sights, deaths;  // how many sounds each cry is picked from
    } cries[] = {{"ZOMBIEMAN", 3, 3},
                 {"SHOTGUN_GUY", 3, 3},
                 {"HEAVY_WEAPON_DUDE", 3, 3},
                 {"IMP", 2, 2},
                 {"WOLFENSTEIN_SS", 1, 1}};
    for (const auto &cry : cries)
    {
        const MapObjectDefinition *thing = Thing(cry.name);
        ASSERT_NE(thing, nullptr);
        // Both pointers are asserted because the counts below are read through them.
        ASSERT_NE(thing->sight_sound_, nullptr) << cry.name;
        ASSERT_NE(thing->death_sound_, nullptr) << cry.name;
        EXPECT_EQ(thing->sight_sound_->num, cry.sights) << cry.name;
        EXPECT_EQ(thing->death_sound_->num, cry.deaths) << cry.name;
    }
}

TEST_F(ShippedThingsTest, MonstersJudgeTargetsAsInTheOriginalGames)
{
    // The bits are written out as numbers, so this test does not follow along if a named flag of
    // the engine is given another value.
    constexpr uint32_t kExplodeImmune = 0x1, kTriggerHappy = 0x100, kNeverTargeted = 0x200,
                       kNoGrudge = 0x400, kAlwaysLoud = 0x20000000;
    constexpr uint32_t kShortMissileRange = 0x2, kHigherMissileChance = 0x10;
    const struct
    {
        const char *name;
        // A 0 asks for nothing: the lost soul's second flag word is not judged at all.
        uint32_t extended, mbf21;  // bits each must have
    } rows[] = {
        {"LOST_SOUL", kTriggerHappy, 0},
        {"REVENANT", kTriggerHappy, 0},
        {"THE_SPIDER_MASTERMIND", kTriggerHappy | kExplodeImmune | kAlwaysLoud, 0},
        {"THE_CYBERDEMON", kTriggerHappy | kExplodeImmune | kAlwaysLoud, kHigherMissileChance},
        {"ARCHVILE", kNeverTargeted | kNoGrudge, kShortMissileRange},
    };
    for (const auto &row : rows)
    {
        const MapObjectDefinition *thing = Thing(row.name);
        ASSERT_NE(thing, nullptr);
        // Masking first means that further flags are allowed and only a missing one fails. The
        // cyberdemon must have all of 0x100, 0x1 and 0x20000000, together 0x20000101.
        EXPECT_EQ(thing->extended_flags_ & row.extended, row.extended) << row.name;
        EXPECT_EQ(thing->mbf21_flags_ & row.mbf21, row.mbf21) << row.name;
    }
}

TEST_F(ShippedThingsTest, BaronsAndKnightsShareTheirFireballs)
{
    const MapObjectDefinition *baron = Thing("BARON_OF_HELL");
    const MapObjectDefinition *knight = Thing("HELL_KNIGHT");
    ASSERT_NE(baron, nullptr);
    ASSERT_NE(knight, nullptr);
    // Equality alone would also hold if neither monster had a group, so the baron's must be a real
    // one first.
    EXPECT_GT(baron->proj_group_, 0);
    EXPECT_EQ(knight->proj_group_, baron->proj_group_);
}

// Looks at the order of the death states and not just at their presence, since both actions could
// be there and still come the wrong way round.
TEST_F(ShippedThingsTest, DyingPainElementalFallsBeforeItsLostSoulsComeOut)
{
    const MapObjectDefinition *pain = Thing("PAIN_ELEMENTAL");
    ASSERT_NE(pain, nullptr);
    // A stop of 0 adds nothing to the end of the chain, so the whole death sequence is collected.
    const std::vector<DDFActionRoutineId> actions = ActionsFrom(pain->death_state_, 0);
    bool dead = false, spawned = false;
    for (const DDFActionRoutineId action : actions)
    {
        // Stays true once the state that makes the thing dead has been passed. A state has one
        // action, so that state must come before the one that releases the souls.
        dead = dead || action == kThingActionMakeDead;
        if (action == kThingActionSpareAttack)
        {
            EXPECT_TRUE(dead) << "the corpse would block its own lost souls";
            spawned = true;
        }
    }
    // Without this the test would pass for a death sequence that releases no souls, as the check
    // in the loop would never run.
    EXPECT_TRUE(spawned);
}
}  // namespace

namespace
{
// Reaction times are tics: a bare number would be seconds, and a monster would hold its first
// attack for half a minute. The original games give every monster 8 tics.
TEST_F(ShippedThingsTest, ReactionTimesAreTicsAsInTheOriginalGames)
{
    int monsters = 0;
    for (int index = 0; index < mapobject_definitions.Size(); index++)
    {
        const MapObjectDefinition *thing = mapobject_definitions.At(index);
        // Applies to things that are not monsters too. There are 35 tics in a second, so a bare 8
        // taken as seconds would give 8 x 35 = 280 and fail here.
        EXPECT_LE(thing->reaction_time_, 35) << thing->name_ << " waits over a second";
        // The boss brain counts as a kill but is not held to the 8 tics of the monsters, only to
        // the limit above.
        if ((thing->flags_ & kMapObjectFlagCountAsKill) == 0 || thing->name_ == "BOSS_BRAIN")
            continue;
        monsters++;
        EXPECT_EQ(thing->reaction_time_, 8) << thing->name_;
    }
    // A lower bound, so new monsters need no change here, while a broken flag test that skips them
    // all is noticed.
    EXPECT_GE(monsters, 18);
}

// Every flash frame a weapon's flash jumps to is shown for at least one tic.
TEST_F(ShippedThingsTest, FlashJumpsLandOnFramesThatShow)
{
    int jumps = 0;
    for (int index = 0; index < ddf_weapons.Count(); index++)
    {
        const WeaponDefinition *weapon = ddf_weapons.At(index);
        // Started afresh for each weapon, so a flash sequence shared by two weapons is checked for
        // both.
        std::set<int32_t> seen;
        // Walks the first attack's flash by its next links, as ActionsFrom does, but needs the
        // states themselves and not just their actions. The target of a jump is looked at but not
        // followed further.
        for (int32_t state = weapon->flash_state_[0]; state > 0 && seen.insert(state).second;
             state = ddf_states[state].next)
        {
            if (ddf_states[state].action != kWeaponActionJump)
                continue;
            jumps++;
            // Two steps through the state table: the current state gives the number of its jump
            // target, and that state gives the tics. With 0 tics the frame would be passed over
            // and the flash would seem to be missing.
            EXPECT_GT(ddf_states[ddf_states[state].jump].tics, 0) << weapon->name_;
        }
    }
    EXPECT_GE(jumps, 1);  // the plasma rifle picks one of its two flashes
    const WeaponDefinition *plasma = ddf_weapons.FindByName("PLASMA_RIFLE");
    ASSERT_NE(plasma, nullptr);
    // The jump must be the very first flash state, as the choice between the two flashes has to be
    // made before either is shown.
    const State &jump = ddf_states[plasma->flash_state_[0]];
    ASSERT_EQ(jump.action, kWeaponActionJump);
    EXPECT_EQ(ddf_states[jump.jump].tics, 4);
    // Frames are counted from 0, so 'B' - 'A' is 1, the second frame of the sprite.
    EXPECT_EQ(ddf_states[jump.jump].frame, 'B' - 'A');
}

TEST_F(ShippedThingsTest, PowerupsLastAsInTheOriginalGames)
{
    const struct
    {
        const char *thing;
        int32_t power;
        // The benefit holds seconds and not tics: the 30 of the invulnerability sphere would be 30
        // x 35 = 1050 tics.
        float seconds;
    } rows[] = {{"INVULNERABILITY_SPHERE", 0, 30},
                {"BLURSPHERE", 2, 60},
                {"RADIATION_SUIT", 3, 60},
                {"LIGHT_SPECS", 5, 120}};
    for (const auto &row : rows)
    {
        const MapObjectDefinition *thing = Thing(row.thing);
        ASSERT_NE(thing, nullptr);
        // The benefits form a linked list and a pickup may give several, so the first one that is
        // a powerup is searched for. The loop ends with null if there is none, which the assertion
        // below catches.
        const Benefit *power = thing->pickup_benefits_;
        while (power != nullptr && power->type != kBenefitTypePowerup)
            power = power->next;
        ASSERT_NE(power, nullptr) << row.thing;
        EXPECT_EQ(power->sub.type, row.power) << row.thing;
        EXPECT_FLOAT_EQ(power->amount, row.seconds) << row.thing;
        // The amount is what one pickup gives and the limit is its cap. Both are held to the same
        // length.
        EXPECT_FLOAT_EQ(power->limit, row.seconds) << row.thing;
    }
}

// Monster missiles start 32 above the shooter's feet (the revenant raises itself 16 more for
// its shot) and are 8 high, the brain's cubes 32.
TEST_F(ShippedThingsTest, MonsterMissilesStartAndMeasureAsInTheOriginalGames)
{
    const struct
    {
        const char *attack;
        // The two numbers come from different definitions: the start is the height of the attack,
        // the other the height of the thing that flies. The revenant's start is 32 + 16 = 48.
        float start, height;
    } rows[] = {
        {"IMP_FIREBALL", 32, 8},       {"CACO_FIREBALL", 32, 8},      {"BARON_FIREBALL", 32, 8},
        {"ARACHNOTRON_PLASMA", 32, 8}, {"CYBERDEMON_MISSILE", 32, 8}, {"MANCUBUS_FIREBALL", 32, 8},
        {"REVENANT_MISSILE", 48, 8},   {"BRAIN_CUBE", 32, 32},
    };
    for (const auto &row : rows)
    {
        const AttackDefinition *attack = ddf_attacks.FindByName(row.attack);
        ASSERT_NE(attack, nullptr) << row.attack;
        EXPECT_FLOAT_EQ(attack->height_, row.start) << row.attack;
        // An attack need not have a flying thing, so this is asserted before its height is read.
        ASSERT_NE(attack->atk_mobj_, nullptr) << row.attack;
        EXPECT_FLOAT_EQ(attack->atk_mobj_->height_, row.height) << row.attack;
    }
}
}  // namespace
