// The shipped things, attacks and weapons read through the definition readers, held against
// what the patch converter takes for granted of the base definitions (the names its tables
// use, the weapon rows it starts from, the effects it writes) and against the original games
// where the shipped entries once only approximated them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

namespace
{
std::string PackageFile(const char *name)
{
    std::ifstream stream(std::string(MORV_SOURCE_DIR) + "/morv_defs/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The patch converter's 146 thing names by DeHackEd number minus one; a leading '*' marks
// an entry the base definitions hold as an attack.
const char *const kConverterThingNames[] = {
    "OUR_HERO",
    "ZOMBIEMAN",
    "SHOTGUN_GUY",
    "ARCHVILE",
    "*ARCHVILE_FIRE",
    "REVENANT",
    "*REVENANT_MISSILE",
    "SMOKE",
    "MANCUBUS",
    "*MANCUBUS_FIREBALL",
    "HEAVY_WEAPON_DUDE",
    "IMP",
    "DEMON",
    "SPECTRE",
    "CACODEMON",
    "BARON_OF_HELL",
    "*BARON_FIREBALL",
    "HELL_KNIGHT",
    "LOST_SOUL",
    "THE_SPIDER_MASTERMIND",
    "ARACHNOTRON",
    "THE_CYBERDEMON",
    "PAIN_ELEMENTAL",
    "WOLFENSTEIN_SS",
    "COMMANDER_KEEN",
    "BOSS_BRAIN",
    "BRAIN_SHOOTER",
    "BRAIN_SPAWNSPOT",
    "*BRAIN_CUBE",
    "*SPAWNFIRE",
    "BARREL",
    "*IMP_FIREBALL",
    "*CACO_FIREBALL",
    "*CYBERDEMON_MISSILE",
    "*PLAYER_PLASMA",
    "*PLAYER_BFG9000",
    "*ARACHNOTRON_PLASMA",
    "PUFF",
    "BLOOD",
    "TELEPORT_FOG",
    "RESPAWN_FOG",
    "TELEPORT_FLASH",
    "*BFG9000_SPRAY",
    "GREEN_ARMOUR",
    "BLUE_ARMOUR",
    "HEALTH_POTION",
    "ARMOUR_HELMET",
    "BLUE_KEY",
    "RED_KEY",
    "YELLOW_KEY",
    "YELLOW_SKULLKEY",
    "RED_SKULLKEY",
    "BLUE_SKULLKEY",
    "STIMPACK",
    "MEDIKIT",
    "SOULSPHERE",
    "INVULNERABILITY_SPHERE",
    "BERSERKER",
    "BLURSPHERE",
    "RADIATION_SUIT",
    "AUTOMAP",
    "LIGHT_SPECS",
    "MEGASPHERE",
    "CLIP",
    "BOX_OF_BULLETS",
    "ROCKET",
    "BOX_OF_ROCKETS",
    "CELLS",
    "CELL_PACK",
    "SHELLS",
    "BOX_OF_SHELLS",
    "BACKPACK",
    "BFG",
    "CHAINGUN",
    "CHAINSAW",
    "MISSILE_LAUNCHER",
    "PLASMA_RIFLE",
    "SHOTGUN",
    "SUPER_SHOTGUN",
    "TALL_TECH_LAMP",
    "SMALL_TECH_LAMP",
    "SMALL_BOLLARD_LAMP",
    "TALL_GREEN_COLUMN",
    "SHORT_GREEN_COLUMN",
    "TALL_RED_COLUMN",
    "SHORT_RED_COLUMN",
    "SKULL_ON_COLUMN",
    "BEATING_HEART_COLUMN",
    "EYE_SYMBOL",
    "FLOATING_SKULLROCK",
    "TORCHED_TREE",
    "BRONZE_BLUE_TORCH",
    "BRONZE_GREEN_TORCH",
    "BRONZE_RED_TORCH",
    "WOODEN_BLUE_TORCH",
    "WOODEN_GREEN_TORCH",
    "WOODEN_RED_TORCH",
    "SPIKY_STUMP",
    "TECHNOCOLUMN",
    "BLACK_CANDLE",
    "CANDELABRA",
    "TWITCHING_BLOKE_I",
    "HANGING_DEAD_BLOKE_I",
    "HANGING_DEAD_BLOKE_II",
    "HANGING_DEAD_BLOKE_III",
    "HANGING_DEAD_BLOKE_IV",
    "HANGING_DEAD_BLOKE_V",
    "HANGING_DEAD_BLOKE_VI",
    "HANGING_DEAD_BLOKE_VII",
    "HANGING_DEAD_BLOKE_VIII",
    "TWITCHING_BLOKE_II",
    "DEAD_CACODEMON",
    "DEAD_PLAYER",
    "DEAD_FORMER_HUMAN",
    "DEAD_DEMON",
    "DEAD_LOSTSOUL",
    "DEAD_IMP",
    "DEAD_FORMER_SARG",
    "DEAD_GIBBER_PLAYER1",
    "DEAD_GIBBED_PLAYER2",
    "HEADS_ON_A_STICK",
    "POOL_OF_BLOOD",
    "SKULL_ON_A_STICK",
    "SKULL_CENTREPIECE",
    "SKEWERED_BLOKE",
    "DYING_SKEWERED_BLOKE",
    "BIG_TREE",
    "BURNING_BARREL",
    "GUTTED_HUNG_BLOKE_I",
    "GUTTED_HUNG_BLOKE_II",
    "GUTTED_TORSO_I",
    "GUTTED_TORSO_II",
    "GUTTED_TORSO_III",
    "GUTTED_TORSO_IV",
    "POOL_OF_BLOOD_I",
    "POOL_OF_BLOOD_II",
    "BRAINSTEM",
    "POINT_PUSHER",
    "POINT_PULLER",
    "DOG",
    "BETA_PLASMA_1",
    "BETA_PLASMA_2",
    "BETA_SCEPTRE",
    "BETA_BIBLE",
    "MUSIC_SOURCE",
    "GIB_DEATH",
};
static_assert(sizeof(kConverterThingNames) / sizeof(kConverterThingNames[0]) == 146,
              "the converter's thing table has 146 rows");

// The rows from the dog to the beta items: the converter writes their whole entries itself
// whenever a patch touches or spawns one, and the Freedoom IWADs have no sprites for them.
constexpr int kFirstConverterOnlyRow = 139;
constexpr int kLastConverterOnlyRow = 143;

class ShippedThingsTest : public DDFTest
{
protected:
    static void SetUpTestSuite()
    {
        Reset();
        ConsoleCapture console;
        DDFReadSounds(PackageFile("sounds.ddf"));
        DDFReadColourmaps(PackageFile("colmap.ddf"));
        DDFReadAttacks(PackageFile("attacks.ddf"));
        DDFReadWeapons(PackageFile("weapons.ddf"));
        DDFReadThings(PackageFile("things.ddf"));
        DDFMobjCleanUp();
        DDFAtkCleanUp();
        read_output_ = new std::string(console.Text());
    }
    static void TearDownTestSuite()
    {
        Reset();
        delete read_output_;
        read_output_ = nullptr;
    }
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
        std::vector<DDFActionRoutineId> actions;
        std::set<int32_t> seen;
        for (int32_t state = first; state > 0 && state != stop && seen.insert(state).second;
             state = ddf_states[state].next)
            actions.push_back(ddf_states[state].action);
        return actions;
    }

    static std::string *read_output_;
};

std::string *ShippedThingsTest::read_output_ = nullptr;

TEST_F(ShippedThingsTest, ReadsWithoutAWord)
{
    EXPECT_EQ(*read_output_, "");
}

TEST_F(ShippedThingsTest, EveryNameOfTheConverterTablesIsDefined)
{
    for (int row = 0; row < 146; row++)
    {
        if (row >= kFirstConverterOnlyRow && row <= kLastConverterOnlyRow)
            continue;
        const char *name = kConverterThingNames[row];
        if (name[0] == '*')
            EXPECT_NE(ddf_attacks.FindByName(name + 1), nullptr) << "attack of row " << row;
        else
            EXPECT_NE(mapobject_definitions.FindByName(name, true), nullptr) << "row " << row;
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
    for (int row = kFirstConverterOnlyRow; row <= kLastConverterOnlyRow; row++)
        EXPECT_EQ(mapobject_definitions.FindByName(kConverterThingNames[row], true), nullptr)
            << kConverterThingNames[row] << " has no sprites in the IWADs";
}

TEST_F(ShippedThingsTest, WeaponsMatchTheConverterRows)
{
    // Ammunition of DDF (-1 none, 0 bullets, 1 shells, 2 rockets, 3 cells) and the flag letters
    // of the converter: f free, r refire inaccurate, d dangerous, t no thrust, b feedback.
    const struct
    {
        const char *name;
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
        auto has = [&](char letter) { return letters.find(letter) != std::string::npos; };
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
        EXPECT_NE(weapon->up_state_, 0) << row.name;
        EXPECT_NE(weapon->down_state_, 0) << row.name;
        EXPECT_NE(weapon->ready_state_, 0) << row.name;
        EXPECT_NE(weapon->attack_state_[0], 0) << row.name;
    }
}

TEST_F(ShippedThingsTest, PlayersAndPickupsAreWhatTheConverterWritesOver)
{
    const struct
    {
        int player;
        const char *name;
        int number;
    } players[] = {{1, "OUR_HERO", 1},   {2, "PLAYER2", 2},    {3, "PLAYER3", 3},
                   {4, "PLAYER4", 4},    {5, "PLAYER5", 4001}, {6, "PLAYER6", 4002},
                   {7, "PLAYER7", 4003}, {8, "PLAYER8", 4004}};
    for (const auto &row : players)
    {
        const MapObjectDefinition *player = mapobject_definitions.FindPlayer(row.player);
        EXPECT_EQ(player->name_, row.name);
        EXPECT_EQ(player->number_, row.number);
        EXPECT_EQ(player->side_, 1u << (row.player - 1)) << row.name;
        EXPECT_NE(player->palette_remap_ref_, "") << row.name;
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
        ASSERT_NE(thing, nullptr);
        EXPECT_STRCASEEQ(thing->pickup_message_.c_str(), row.message) << row.thing;
        EXPECT_NE(thing->pickup_benefits_, nullptr) << row.thing;
        EXPECT_NE(thing->flags_ & 0x1u, 0u) << row.thing << " is no SPECIAL item";
    }
}

TEST_F(ShippedThingsTest, TeleportAndRespawnEffects)
{
    // The destination marker is also the arrival effect: unseen where it stands, it shows
    // the fog from its CHASE states when a teleport spawns it.
    const MapObjectDefinition *flash = Thing("TELEPORT_FLASH");
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(mapobject_definitions.FindByNumber(14), flash);
    EXPECT_NE(flash->chase_state_, 0);
    EXPECT_EQ(flash->flags_ & 0x8u, 0u) << "a NOSECTOR marker could never be found";
    const MapObjectDefinition *fog = Thing("TELEPORT_FOG");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->number_, 0);

    EXPECT_EQ(Thing("MEDIKIT")->respawn_effect_, Thing("ITEM_RESPAWN"));
    EXPECT_EQ(Thing("IMP")->respawn_effect_, Thing("RESPAWN_FLASH"));
}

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
    EXPECT_EQ(shots, 7);
}

TEST_F(ShippedThingsTest, MancubusFiresItsVolleyFromOneSpreadingAttack)
{
    const AttackDefinition *fireball = ddf_attacks.FindByName("MANCUBUS_FIREBALL");
    ASSERT_NE(fireball, nullptr);
    EXPECT_EQ(fireball->attack_style_, kAttackStyleFixedSpreader);
    for (int index = 0; index < ddf_attacks.Count(); index++)
        EXPECT_EQ(ddf_attacks.At(index)->name_.find("MANCUBUS_FIREBALL_"), std::string::npos)
            << ddf_attacks.At(index)->name_;

    // The missile states reset the spread table once and then fire its six shots.
    const MapObjectDefinition *mancubus = Thing("MANCUBUS");
    ASSERT_NE(mancubus, nullptr);
    EXPECT_EQ(mancubus->range_attack_, fireball);
    const std::vector<DDFActionRoutineId> actions =
        ActionsFrom(mancubus->missile_state_, mancubus->chase_state_);
    int resets = 0, shots = 0;
    for (const DDFActionRoutineId action : actions)
    {
        if (action == kThingActionResetSpreader)
        {
            EXPECT_EQ(shots, 0) << "the spread table is reset before the first shot";
            resets++;
        }
        shots += action == kThingActionRangeAttack;
    }
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shots, 6);
}

TEST_F(ShippedThingsTest, DyingPainElementalFallsBeforeItsLostSoulsComeOut)
{
    const MapObjectDefinition *pain = Thing("PAIN_ELEMENTAL");
    ASSERT_NE(pain, nullptr);
    const std::vector<DDFActionRoutineId> actions = ActionsFrom(pain->death_state_, 0);
    bool dead = false, spawned = false;
    for (const DDFActionRoutineId action : actions)
    {
        dead = dead || action == kThingActionMakeDead;
        if (action == kThingActionSpareAttack)
        {
            EXPECT_TRUE(dead) << "the corpse would block its own lost souls";
            spawned = true;
        }
    }
    EXPECT_TRUE(spawned);
}
}  // namespace
