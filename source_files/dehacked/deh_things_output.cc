// The things lump of a conversion.

#include "dehacked/deh_things_output.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dehacked/deh_boss_scripts.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_sprites.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

namespace
{
// These thing numbers are zero-based indices into the thing table. An entry writes them one higher
// in DEH_THING_ID, so 26 appears there as 27.
constexpr int32_t kBrainShooter = 26;
constexpr int32_t kBrainSpawnSpot = 27;
constexpr int32_t kTeleportFog = 39;
constexpr int32_t kTeleportFlash = 41;
// Serves only as the number of the fixed rocket entry, which is written with its own name, so the
// table is never asked for a name by it.
constexpr int32_t kBrainDeathMissileNumber = 33;
constexpr int32_t kHealChaseState = 266;
constexpr int32_t kDefaultHitPoints = 1000;
// A working copy still at exactly this height is taken as unfixed by FixThingHeights; any other
// height is left as it is.
constexpr int32_t kUnitHeight = 16 * kFracUnit;

// The action flags of the written states the entry reads.
constexpr uint32_t kActionBrainExplosion = 0x1;
constexpr uint32_t kActionExplodes = 0x10;
constexpr uint32_t kActionHealChase = 0x200;

// The order of the rows is the order of the cast, so moving a row changes the CASTORDER numbers of
// the things after it.
struct CastMember
{
    const char *thing;
    const char *title;
};
const CastMember kCastMembers[] = {
    {"OUR_HERO", "OurHeroName"},
    {"ZOMBIEMAN", "ZombiemanName"},
    {"SHOTGUN_GUY", "ShotgunGuyName"},
    {"HEAVY_WEAPON_DUDE", "HeavyWeaponDudeName"},
    {"IMP", "ImpName"},
    {"DEMON", "DemonName"},
    {"LOST_SOUL", "LostSoulName"},
    {"CACODEMON", "CacodemonName"},
    {"HELL_KNIGHT", "HellKnightName"},
    {"BARON_OF_HELL", "BaronOfHellName"},
    {"ARACHNOTRON", "ArachnotronName"},
    {"PAIN_ELEMENTAL", "PainElementalName"},
    {"REVENANT", "RevenantName"},
    {"MANCUBUS", "MancubusName"},
    {"ARCHVILE", "ArchVileName"},
    {"THE_SPIDER_MASTERMIND", "SpiderMastermindName"},
    {"THE_CYBERDEMON", "CyberdemonName"},
};
constexpr int kTotalCastSlots = sizeof(kCastMembers) / sizeof(kCastMembers[0]);
// Thing number for each row of kCastMembers, or -1 where the thing cannot take part.
// CollectCastMembers fills it once per run and WriteCastOrder reads it, so it must be filled
// before the first entry is written.
int32_t cast_slots[kTotalCastSlots];

// Row n - 1 belongs to player n. Its name and editor number replace those of the thing in the
// entry header, since all eight entries come from the one record of thing 0.
struct PlayerRow
{
    const char *name;
    int32_t editor_number;
    const char *remap;
};
const PlayerRow kPlayerTable[8] = {
    {"OUR_HERO", 1, "PLAYER_GREEN"},    {"PLAYER2", 2, "PLAYER_DK_GREY"},
    {"PLAYER3", 3, "PLAYER_BROWN"},     {"PLAYER4", 4, "PLAYER_DULL_RED"},
    {"PLAYER5", 4001, "PLAYER_ORANGE"}, {"PLAYER6", 4002, "PLAYER_LT_GREY"},
    {"PLAYER7", 4003, "PLAYER_LT_RED"}, {"PLAYER8", 4004, "PLAYER_PINK"},
};

// Chooses what follows the benefit name: nothing for a key, "(10)" for a clip, "(25:100)" for an
// amount with a limit.
enum AmountForm
{
    kBenefitAlone,
    kAmount,
    kAmountAndLimit,
};

// Rows are found by the sprite of the thing's spawn state. Amount and limit are starting values
// which AdjustPickup may replace; a limit of 0 goes with the forms that do not print one.
struct PickupRow
{
    const char *sprite;
    const char *benefit;
    AmountForm form;
    int32_t amount;
    int32_t limit;
    const char *message;
    // Used when the record has no active sound of its own.
    int32_t sound;
};

constexpr int32_t kItemUp = 32;
constexpr int32_t kWeaponUp = 33;
constexpr int32_t kGetPower = 93;

// clang-format off
const PickupRow kPickupTable[] = {
    {"BON1", "HEALTH",               kAmountAndLimit, 1,   200, "GotHealthPotion",   kItemUp},
    {"STIM", "HEALTH",               kAmountAndLimit, 10,  100, "GotStim",           kItemUp},
    {"MEDI", "HEALTH",               kAmountAndLimit, 25,  100, "GotMedi",           kItemUp},
    {"BON2", "GREEN_ARMOUR",         kAmountAndLimit, 1,   200, "GotArmourHelmet",   kItemUp},
    {"ARM1", "GREEN_ARMOUR",         kAmountAndLimit, 100, 100, "GotArmour",         kItemUp},
    {"ARM2", "BLUE_ARMOUR",          kAmountAndLimit, 200, 200, "GotMegaArmour",     kItemUp},
    {"BKEY", "KEY_BLUECARD",         kBenefitAlone,   0,   0,   "GotBlueCard",       kItemUp},
    {"YKEY", "KEY_YELLOWCARD",       kBenefitAlone,   0,   0,   "GotYellowCard",     kItemUp},
    {"RKEY", "KEY_REDCARD",          kBenefitAlone,   0,   0,   "GotRedCard",        kItemUp},
    {"BSKU", "KEY_BLUESKULL",        kBenefitAlone,   0,   0,   "GotBlueSkull",      kItemUp},
    {"YSKU", "KEY_YELLOWSKULL",      kBenefitAlone,   0,   0,   "GotYellowSkull",    kItemUp},
    {"RSKU", "KEY_REDSKULL",         kBenefitAlone,   0,   0,   "GotRedSkull",       kItemUp},
    {"CLIP", "BULLETS",              kAmount,         10,  0,   "GotClip",           kItemUp},
    {"AMMO", "BULLETS",              kAmount,         50,  0,   "GotClipBox",        kItemUp},
    {"SHEL", "SHELLS",               kAmount,         4,   0,   "GotShells",         kItemUp},
    {"SBOX", "SHELLS",               kAmount,         20,  0,   "GotShellBox",       kItemUp},
    {"ROCK", "ROCKETS",              kAmount,         1,   0,   "GotRocket",         kItemUp},
    {"BROK", "ROCKETS",              kAmount,         5,   0,   "GotRocketBox",      kItemUp},
    {"CELL", "CELLS",                kAmount,         20,  0,   "GotCell",           kItemUp},
    {"CELP", "CELLS",                kAmount,         100, 0,   "GotCellPack",       kItemUp},
    {"SOUL", "HEALTH",               kAmountAndLimit, 100, 200, "GotSoul",           kGetPower},
    {"PMAP", "POWERUP_AUTOMAP",      kBenefitAlone,   0,   0,   "GotMap",            kGetPower},
    {"PINS", "POWERUP_PARTINVIS",    kAmountAndLimit, 100, 100, "GotInvis",          kGetPower},
    {"PINV", "POWERUP_INVULNERABLE", kAmountAndLimit, 30,  30,  "GotInvulner",       kGetPower},
    {"PVIS", "POWERUP_LIGHTGOGGLES", kAmountAndLimit, 120, 120, "GotVisor",          kGetPower},
    {"SUIT", "POWERUP_ACIDSUIT",     kAmountAndLimit, 60,  60,  "GotSuit",           kGetPower},
    {"CSAW", "CHAINSAW",             kBenefitAlone,   0,   0,   "GotChainSaw",       kWeaponUp},
    {"SHOT", "SHOTGUN,SHELLS",       kAmount,         8,   0,   "GotShotGun",        kWeaponUp},
    {"SGN2", "SUPERSHOTGUN,SHELLS",  kAmount,         8,   0,   "GotDoubleBarrel",   kWeaponUp},
    {"MGUN", "CHAINGUN,BULLETS",     kAmount,         20,  0,   "GotChainGun",       kWeaponUp},
    {"LAUN", "ROCKET_LAUNCHER,ROCKETS", kAmount,      2,   0,   "GotRocketLauncher", kWeaponUp},
    {"PLAS", "PLASMA_RIFLE,CELLS",   kAmount,         40,  0,   "GotPlasmaGun",      kWeaponUp},
    {"BFUG", "BFG9000,CELLS",        kAmount,         40,  0,   "GotBFG",            kWeaponUp},
};

// Things whose served height of 16 is too short to stand on or be hit, and their heights.
const struct
{
    int32_t mt_num;
    // In whole map units; FixThingHeights multiplies it by kFracUnit before storing it.
    int32_t height;
} kHeightFixes[] = {
    {59, 60}, {79, 78}, {80, 58}, {81, 46}, {83, 38}, {84, 50}, {88, 56}, {89, 48},
    {91, 96}, {92, 96}, {93, 96}, {94, 72}, {95, 72}, {96, 72}, {120, 64}, {122, 52},
    {123, 40}, {124, 64}, {125, 64}, {126, 120}, {86, 56}, {87, 56}, {97, 56}, {98, 128},
    {85, 56}, {90, 56}, {100, 56}, {127, 42},
};
// clang-format on

const char *const kBloodColours[8] = {
    "DEHEXTRA_BLOOD_GREY",   "DEHEXTRA_BLOOD_GREEN",  "DEHEXTRA_BLOOD_BLUE",
    "DEHEXTRA_BLOOD_YELLOW", "DEHEXTRA_BLOOD_BLACK",  "DEHEXTRA_BLOOD_PURPLE",
    "DEHEXTRA_BLOOD_WHITE",  "DEHEXTRA_BLOOD_ORANGE",
};

// Builds the record from zeros, so fields not set here, such as the see, melee and death states or
// the gib height, stay zero and write no line of their own.
DehackedThing MakeBrainDeathMissile()
{
    DehackedThing thing = {};
    std::snprintf(thing.name, sizeof(thing.name), "%s", "BRAIN_DEATH_MISSILE");
    // A negative editor number makes the header a bare [BRAIN_DEATH_MISSILE] without a number.
    thing.doomednum = -1;
    thing.spawnstate = 799;
    thing.spawnhealth = 1000;
    thing.seesound = 14;  // rlaunc
    thing.reactiontime = 8;
    thing.deathsound = 82;  // barexp
    thing.speed = 20 * kFracUnit;
    thing.radius = 11 * kFracUnit;
    thing.height = 8 * kFracUnit;
    thing.mass = 100;
    thing.damage = 128;
    thing.flags = static_cast<int32_t>(kMF_MISSILE | kMF_DROPOFF | kMF_NOGRAVITY | kMF_NOBLOCKMAP);
    // Group lines need at least 0 for infighting and splash and at least -1 for projectiles, so -2
    // keeps all three out of the entry.
    thing.infight_group = -2;
    thing.proj_group = -2;
    thing.splash_group = -2;
    // Zero would mean an explicit "no drop"; -1 falls through to the usual drops in WriteDropItem,
    // which has none for number 33.
    thing.dropped_item = -1;
    return thing;
}

// Lets the first entry that is really written open the lump. WriteThings clears it at the start,
// so a second conversion opens a lump of its own.
bool lump_begun = false;

double FromFixed(int32_t value)
{
    return static_cast<double>(value) / kFracUnit;
}

// Changes the working copies in place, so it has to run before any entry is written. For example,
// thing 59 with a height of 16 units becomes 60 units tall, while a copy the patch has set to 40
// keeps its 40.
void FixThingHeights()
{
    for (const auto &fix : kHeightFixes)
    {
        // The list of working copies may be shorter than the numbers in the table, and indexing
        // past its end would be undefined.
        if (fix.mt_num >= static_cast<int32_t>(thing_working_copies.size()))
            continue;
        DehackedThing *copy = thing_working_copies[fix.mt_num].get();
        // Things hanging from the ceiling are left out, because their height also decides how far
        // down they reach.
        if (copy != nullptr && (copy->flags & kMF_SPAWNCEILING) == 0 && copy->height == kUnitHeight)
            copy->height = fix.height * kFracUnit;
    }
}

// Finds out which cast rows can be used, before the places are numbered. Every slot is written on
// each run, so nothing remains from an earlier conversion.
void CollectCastMembers()
{
    for (int slot = 0; slot < kTotalCastSlots; slot++)
    {
        cast_slots[slot] = -1;
        const int32_t mt_num = GetThingTableNumber(kCastMembers[slot].thing);
        const DehackedThing *thing = LookupThing(mt_num);
        // The cast screen shows a member walking and then dying, so a thing without a see state or
        // a death state leaves its slot at -1.
        if (thing != nullptr && thing->seestate != 0 && thing->deathstate != 0)
            cast_slots[slot] = mt_num;
    }
}

// Counts just the filled slots up to the thing's own, so the places have no gaps. If ZOMBIEMAN is
// unusable, SHOTGUN_GUY in slot 2 gets CASTORDER 2 instead of 3. A thing outside the cast writes
// nothing.
void WriteCastOrder(int32_t mt_num)
{
    int present = 0;
    for (int slot = 0; slot < kTotalCastSlots; slot++)
    {
        if (cast_slots[slot] < 0)
            continue;
        present++;
        if (cast_slots[slot] != mt_num)
            continue;
        WAD_Printf("CASTORDER = %d;\n", present);
        WAD_Printf("CAST_TITLE = %s;\n", kCastMembers[slot].title);
        return;
    }
}

// A drop the definitions can hold: a thing of the served table or one this patch may write.
// Attack rows have no thing of their name, and numbers past the last thing none at all.
bool IsDroppableThing(int32_t mt_num)
{
    // Comes first so that a number from a patch that is too high never reaches the table. The
    // callers pass at least 1, so there is no check for negative numbers.
    if (mt_num > kLastThingNumber)
        return false;
    // Numbers from the bound on are new things and are accepted without a lookup; the row is read
    // only below it.
    return mt_num >= kTotalDehackedMapObjectTypesPortCompatibility || GetThingTableRow(mt_num).name[0] != '*';
}

// The rows from DOG on and the new things have no entry in the definitions package: a thing
// dropped as one of them gets its own entry in this lump, as a spawned thing does.
void MarkDroppedThings()
{
    for (size_t mt_num = 0; mt_num < thing_working_copies.size(); mt_num++)
    {
        const DehackedThing *copy = thing_working_copies[mt_num].get();
        // Drops are stored one above the thing number, so dropped_item 24 marks thing 23. Values
        // below 2 name no thing here and are skipped.
        if (copy != nullptr && copy->dropped_item >= 2 && IsDroppableThing(copy->dropped_item - 1))
            MarkSpawnableThing(copy->dropped_item - 1);
    }
}

// Zero writes no drop at all, values from 2 on name thing dropped_item - 1, and the remaining
// values (negative ones and 1) fall back to the usual drop of the thing number.
void WriteDropItem(const DehackedThing &record, int32_t mt_num)
{
    if (record.dropped_item == 0)
        return;
    if (record.dropped_item >= 2)
    {
        const int32_t dropped = record.dropped_item - 1;
        // The same test as in MarkDroppedThings, so a thing named here has also been marked for an
        // entry. A number that fails it gets a warning and no fallback drop.
        if (IsDroppableThing(dropped))
            WAD_Printf("DROPITEM = \"%s\";\n", GetThingName(dropped).c_str());
        else
            PrintDebug("Dehacked: Warning - Dropped item %d of [%s] is no thing, nothing dropped.\n",
                       record.dropped_item, GetThingName(mt_num).c_str());
        return;
    }
    const char *drop = nullptr;
    if (mt_num == 1 || mt_num == 23)
        drop = "CLIP";
    else if (mt_num == 2)
        drop = "SHOTGUN";
    else if (mt_num == 10)
        drop = "CHAINGUN";
    if (drop != nullptr)
        WAD_Printf("DROPITEM = \"%s\";\n", drop);
}

// Needs player in 1..8: the number indexes the table and sets the shift below, and neither is
// checked here.
void WritePlayerSettings(int player)
{
    const PlayerRow &row = kPlayerTable[player - 1];
    WAD_Printf("PLAYER = %d;\n", player);
    // Each player gets one bit, so player 1 has side 1, player 3 has 4 and player 8 has 128.
    WAD_Printf("SIDE = %d;\n", 1 << (player - 1));
    WAD_Printf("PALETTE_REMAP = %s;\n", row.remap);
    WAD_Printf("INITIAL_BENEFIT = \n");
    WAD_Printf("    BULLETS.LIMIT(%d), ", ammo_maximum[0]);
    WAD_Printf("SHELLS.LIMIT(%d), ", ammo_maximum[1]);
    // Ammunition types are stored as bullets, shells, cells, rockets, but the list names rockets
    // before cells. Index 3 therefore comes before index 2.
    WAD_Printf("ROCKETS.LIMIT(%d), ", ammo_maximum[3]);
    WAD_Printf("CELLS.LIMIT(%d),\n", ammo_maximum[2]);
    static const char *const kExtraAmmo[3][4] = {
        {"PELLETS", "NAILS", "GRENADES", "GAS"},
        {"AMMO9", "AMMO10", "AMMO11", "AMMO12"},
        {"AMMO13", "AMMO14", "AMMO15", "AMMO16"},
    };
    // Ammunition the patch cannot change: these limits serve the named row, and kNumberedLimits
    // serves both numbered rows.
    static const int32_t kExtraLimits[4] = {200, 100, 50, 300};
    static const int32_t kNumberedLimits[4] = {100, 200, 50, 300};
    for (int row_index = 0; row_index < 3; row_index++)
    {
        const int32_t *limits = row_index == 0 ? kExtraLimits : kNumberedLimits;
        WAD_Printf("    %s.LIMIT(%d), %s.LIMIT(%d), %s.LIMIT(%d), %s.LIMIT(%d),\n",
                   kExtraAmmo[row_index][0], limits[0], kExtraAmmo[row_index][1], limits[1],
                   kExtraAmmo[row_index][2], limits[2], kExtraAmmo[row_index][3], limits[3]);
    }
    // Must stay last, as its semicolon closes the comma-separated INITIAL_BENEFIT list begun
    // above.
    WAD_Printf("    BULLETS(%d);\n", misc_values.initial_bullets);
}

// A sound number of 0 means no sound and writes no line. The teleport flash is the exception:
// without an active sound of its own it gets sound 35.
void WriteThingSounds(const DehackedThing &record, int32_t mt_num)
{
    if (record.activesound != 0)
        WAD_Printf("%s = \"%s\";\n",
                   (record.flags & kMF_PICKUP) != 0 ? "PICKUP_SOUND" : "ACTIVE_SOUND",
                   GetSoundReferenceName(record.activesound).c_str());
    else if (mt_num == kTeleportFlash)
        WAD_Printf("ACTIVE_SOUND = \"%s\";\n", GetSoundReferenceName(35).c_str());
    const struct
    {
        const char *command;
        int32_t sound;
    } sounds[] = {{"SIGHTING_SOUND", record.seesound},
                  {"STARTCOMBAT_SOUND", record.attacksound},
                  {"PAIN_SOUND", record.painsound},
                  {"DEATH_SOUND", record.deathsound},
                  {"RIP_SOUND", record.rip_sound}};
    for (const auto &sound : sounds)
        if (sound.sound != 0)
            WAD_Printf("%s = \"%s\";\n", sound.command, GetSoundReferenceName(sound.sound).c_str());
}

// The amount and limit of a pickup as the patch's ammunition and misc values make them.
void AdjustPickup(const std::string &sprite, int32_t &amount, int32_t &limit)
{
    // Both lists are indexed by ammunition type, so their order must match ammo_clip: bullets,
    // shells, cells, rockets.
    static const char *const kSmallAmmo[kTotalAmmoValues] = {"CLIP", "SHEL", "CELL", "ROCK"};
    static const char *const kLargeAmmo[kTotalAmmoValues] = {"AMMO", "SBOX", "CELP", "BROK"};
    if (sprite == "ARM1")
    {
        // One armour class is worth 100 points: green class 1 gives 100, class 2 gives 200. The
        // amount may exceed the limit here; WritePickupBenefits caps it when printing.
        amount = misc_values.green_armour_class * 100;
        limit = misc_values.max_armour;
    }
    else if (sprite == "ARM2")
    {
        amount = misc_values.blue_armour_class * 100;
        limit = misc_values.max_armour;
    }
    else if (sprite == "BON1")
    {
        limit = misc_values.max_health;
    }
    else if (sprite == "BON2")
    {
        limit = misc_values.max_armour;
    }
    else if (sprite == "SOUL")
    {
        amount = misc_values.soulsphere_health;
        limit = misc_values.max_soulsphere;
    }
    // A box holds five times the small pickup. With the default clip of 10, CLIP gives 10 and AMMO
    // gives 50; a patch that sets 20 makes them 20 and 100.
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
    {
        if (sprite == kSmallAmmo[ammo])
            amount = ammo_clip[ammo];
        else if (sprite == kLargeAmmo[ammo])
            amount = 5 * ammo_clip[ammo];
    }
}

// Identifies the pickup by the sprite of its spawn state rather than by its thing number, so a
// thing patched to look like a medikit also heals like one. The berserk pack, megasphere and
// backpack give several benefits and are written by hand; the others go through kPickupTable.
void WritePickupBenefits(const DehackedThing &record)
{
    // Without a spawn state there is no sprite to identify the pickup by.
    if (record.spawnstate == 0)
        return;
    const std::string sprite = GetSpriteTableName(GetStateSprite(record.spawnstate));
    const std::string power_sound = GetSoundReferenceName(kGetPower);
    if (sprite == "PSTR")
    {
        WAD_Printf("PICKUP_BENEFIT = POWERUP_BERSERK(60:60),HEALTH(100:100);\n");
        WAD_Printf("PICKUP_MESSAGE = GotBerserk;\n");
        WAD_Printf("PICKUP_SOUND = %s;\n", power_sound.c_str());
        WAD_Printf("PICKUP_EFFECT = SWITCH_WEAPON(FIST);\n");
        return;
    }
    if (sprite == "MEGA")
    {
        WAD_Printf("PICKUP_BENEFIT = ");
        WAD_Printf("HEALTH(%d:%d),", misc_values.megasphere_health, misc_values.megasphere_health);
        // The armour amount follows the armour limit and not the blue armour class, so raising Max
        // Armor also raises what the megasphere gives.
        WAD_Printf("BLUE_ARMOUR(%d:%d);\n", misc_values.max_armour, misc_values.max_armour);
        WAD_Printf("PICKUP_MESSAGE = GotMega;\n");
        WAD_Printf("PICKUP_SOUND = %s;\n", power_sound.c_str());
        return;
    }
    if (sprite == "BPAK")
    {
        WAD_Printf("PICKUP_BENEFIT = \n");
        // The backpack doubles the carrying limits: the default 200 bullets become 400. The limits
        // come from ammo_maximum, so a patched Max ammo is doubled as well.
        WAD_Printf("    BULLETS.LIMIT(%d), ", 2 * ammo_maximum[0]);
        WAD_Printf("    SHELLS.LIMIT(%d),\n", 2 * ammo_maximum[1]);
        WAD_Printf("    ROCKETS.LIMIT(%d), ", 2 * ammo_maximum[3]);
        WAD_Printf("    CELLS.LIMIT(%d),\n", 2 * ammo_maximum[2]);
        WAD_Printf("    BULLETS(10), SHELLS(4), ROCKETS(1), CELLS(20);\n");
        WAD_Printf("PICKUP_MESSAGE = GotBackpack;\n");
        WAD_Printf("PICKUP_SOUND = %s;\n", GetSoundReferenceName(kItemUp).c_str());
        return;
    }
    const PickupRow *row = nullptr;
    for (const PickupRow &candidate : kPickupTable)
        if (sprite == candidate.sprite)
            row = &candidate;
    if (row == nullptr)
    {
        PrintDebug("Dehacked: Warning - Unknown pickup sprite \"%s\" for item [%s]\n",
                   sprite.c_str(), record.name);
        return;
    }
    // Works on copies, as the table is constant and shared by all pickups.
    int32_t amount = row->amount;
    int32_t limit = row->limit;
    AdjustPickup(sprite, amount, limit);
    WAD_Printf("PICKUP_BENEFIT = %s", row->benefit);
    // The amount is capped at its limit. Green armour of class 3 would give 300, but with a Max
    // Armor of 200 it is written as (200:200).
    if (row->form == kAmount)
        WAD_Printf("(%d)", amount);
    else if (row->form == kAmountAndLimit)
        WAD_Printf("(%d:%d)", std::min(amount, limit), limit);
    WAD_Printf(";\n");
    WAD_Printf("PICKUP_MESSAGE = %s;\n", row->message);
    if (record.activesound == 0)
        WAD_Printf("PICKUP_SOUND = %s;\n", GetSoundReferenceName(row->sound).c_str());
}

// The idle frame is a fully transparent one that never ends, so the flash object stays unseen. The
// spawn states of the teleport fog are added under label E as the effect itself.
void WriteTeleportFlashStates()
{
    WAD_Printf("TRANSLUCENCY = 50%%;\n");
    WAD_Printf("\n");
    WAD_Printf("STATES(IDLE) = %s:A:-1:NORMAL:TRANS_SET(0%%);\n",
               GetSpriteReferenceName(26).c_str());
    const DehackedThing *fog = LookupThing(kTeleportFog);
    if (!WriteEntryStates({LabelSeed{'E', fog->spawnstate}}, "E"))
        PrintDebug("Dehacked: Warning - Teleport fog has no spawn states.\n");
}

// Fills action_flags and attack_slots as a side effect of writing the states, which the later
// steps of WriteThingEntry read.
void WriteThingStates(const DehackedThing &record, int32_t mt_num, const std::string &name)
{
    // Clears the groups of the previous entry; otherwise its labels would take part in this one.
    ResetLabelGroups();
    if (mt_num == kTeleportFlash)
    {
        WriteTeleportFlashStates();
        return;
    }
    if (WriteEntryStates(ThingLabelSeeds(record), kThingWritingOrder))
    {
        // Whether the thing heals is known only after its states have been written. The heal group
        // is therefore seeded, expanded and written in a second step, behind the ordinary groups.
        if ((action_flags & kActionHealChase) != 0 && SeedLabelGroup('H', kHealChaseState))
        {
            ExpandLabelGroups();
            WriteLabelGroup('H');
        }
        return;
    }
    // The brain's spawn spot is expected to have no states, so it gets the invisible frame below
    // without a warning.
    if (mt_num != kBrainSpawnSpot)
        PrintDebug("Dehacked: Warning - Mobj [%s:%d] has no states.\n", name.c_str(),
                   record.doomednum);
    // The entry still needs an idle state, so it gets one endless frame that cannot be seen.
    WAD_Printf("TRANSLUCENCY = 0%%;\n");
    WAD_Printf("\n");
    WAD_Printf("STATES(IDLE) = %s:A:-1:NORMAL:NOTHING;\n", GetSpriteReferenceName(112).c_str());
}

// Writes the header and the plain values, leaving out those that say nothing new, such as 1000 hit
// points, a mass of 100 or zero speed.
void WriteNumericLines(const DehackedThing &record, int32_t mt_num, int player,
                       const std::string &name)
{
    if (player > 0)
        WAD_Printf("[%s:%d]\n", kPlayerTable[player - 1].name,
                   kPlayerTable[player - 1].editor_number);
    else if (record.doomednum >= 0)
        WAD_Printf("[%s:%d]\n", name.c_str(), record.doomednum);
    else
        WAD_Printf("[%s]\n", name.c_str());
    // Patches count things from 1, while the table counts from 0.
    WAD_Printf("DEH_THING_ID = %d;\n", mt_num + 1);
    WAD_Printf("RADIUS = %1.1f;\n", FromFixed(record.radius));
    WAD_Printf("HEIGHT = %1.1f;\n", FromFixed(record.height));
    if (record.spawnhealth != kDefaultHitPoints)
        WAD_Printf("SPAWNHEALTH = %d;\n", record.spawnhealth);
    // Player entries have speed 1 whatever the record says.
    if (player > 0)
        WAD_Printf("SPEED = 1;\n");
    else if (record.speed != 0)
        WAD_Printf("SPEED = %s;\n", FormatThingSpeed(record.speed).c_str());
    if (record.fast_speed > 0)
        WAD_Printf("FAST_SPEED = %s;\n", FormatThingSpeed(record.fast_speed).c_str());
    if (record.melee_range > 0)
        WAD_Printf("MELEE_RANGE = %f;\n", FromFixed(record.melee_range));
    if (record.mass != 100 && record.mass > 0)
        WAD_Printf("MASS = %d;\n", record.mass);
    if (record.reactiontime != 0)
        WAD_Printf("REACTION_TIME = %dT;\n", record.reactiontime);
    // Pain chance is stored in 256ths: 128 is written as 50.0%. Values above 255 become a plain
    // 100%, and zero or less writes no line.
    if (record.painchance > 255)
        WAD_Printf("PAINCHANCE = 100%%;\n");
    else if (record.painchance > 0)
        WAD_Printf("PAINCHANCE = %1.1f%%;\n", record.painchance * 100.0 / 256.0);
    // Splash and infighting groups are written one higher, so group 0 becomes 1. The projectile
    // group below goes out unchanged, because its -1 is a value of its own and only numbers below
    // that mean unset.
    if (record.splash_group >= 0)
        WAD_Printf("SPLASH_GROUP = %d;\n", record.splash_group + 1);
    if (record.infight_group >= 0)
        WAD_Printf("INFIGHTING_GROUP = %d;\n", record.infight_group + 1);
    if (record.proj_group >= -1)
        WAD_Printf("PROJECTILE_GROUP = %d;\n", record.proj_group);
    const struct
    {
        const char *command;
        int32_t value;
    } fixed_lines[] = {{"GIB_HEALTH", record.gib_health},
                       {"PICKUP_WIDTH", record.pickup_width},
                       {"PROJECTILE_PASS_HEIGHT", record.projectile_pass_height}};
    for (const auto &line : fixed_lines)
        if (line.value != 0)
            WAD_Printf("%s = %1.1f;\n", line.command, FromFixed(line.value));
    if (mt_num == kBrainShooter)
        WAD_Printf("SPIT_SPOT = BRAIN_SPAWNSPOT;\n");
}

}  // namespace

// Monsters store their speed in whole units and missiles in fixed point, and the size of the
// number tells them apart. 10 stays "10", while 20 * kFracUnit becomes "20.00".
std::string FormatThingSpeed(int32_t speed)
{
    if (speed <= 1023)
        return FormatText("%d", speed);
    return FormatText("%1.2f", static_cast<double>(speed) / kFracUnit);
}

// Reads action_flags, so it is valid only after the entry's states have been written. The brain
// explosion overrides the record: it writes 128 even when the damage field is 0.
void WriteDamageLines(const DehackedThing &record)
{
    if ((action_flags & kActionBrainExplosion) != 0)
    {
        WAD_Printf("EXPLODE_DAMAGE.VAL = 128;\n");
        return;
    }
    if (record.damage == 0)
        return;
    // An exploding thing gets both kinds of line from the same number, since its damage field may
    // serve a blast and a direct hit.
    if ((action_flags & kActionExplodes) != 0)
        WAD_Printf("EXPLODE_DAMAGE.VAL = %d;\n", record.damage);
    WAD_Printf("PROJECTILE_DAMAGE.VAL = %d;\n", record.damage);
    WAD_Printf("PROJECTILE_DAMAGE.MAX = %d;\n", GetMaximumDamage(record.damage));
}

// Uses the slots left by the state writer, so it must follow WriteThingStates for the same thing.
void WriteAttackSlots(const DehackedThing &record, int32_t mt_num)
{
    (void)mt_num;
    if (!attack_slots[kRangeAttackSlot].empty())
    {
        WAD_Printf("RANGE_ATTACK = %s;\n", attack_slots[kRangeAttackSlot].c_str());
        WAD_Printf("MINATTACK_CHANCE = 25%%;\n");
    }
    if (!attack_slots[kCloseAttackSlot].empty())
    {
        WAD_Printf("CLOSE_ATTACK = %s;\n", attack_slots[kCloseAttackSlot].c_str());
    }
    else if (record.meleestate != 0 && record.name[0] != '*')
    {
        // Melee states without any close attack would leave the entry with nothing to strike with,
        // so it is given the demon's bite and a warning. Attack rows are exempt.
        PrintDebug("Dehacked: Warning - No close attack in melee states of [%s].\n", record.name);
        WAD_Printf("CLOSE_ATTACK = DEMON_CLOSECOMBAT; // dummy attack\n");
    }
    if (!attack_slots[kSpareAttackSlot].empty())
        WAD_Printf("SPARE_ATTACK = %s;\n", attack_slots[kSpareAttackSlot].c_str());
}

// The order matters in the second half: WriteThingStates collects the actions and attacks that the
// flag, attack, damage and Keen steps then use. Moving one of these before it would use the
// results of the previous entry.
void WriteThingEntry(const DehackedThing &record, int32_t mt_num, int player, bool own_name)
{
    // Comes before the lump is opened, so an attack row alone does not start one.
    if (record.name[0] == '*')
        return;
    if (!lump_begun)
    {
        WAD_NewLump(17);
        WAD_Printf("<THINGS>\n\n");
        lump_begun = true;
    }
    const std::string name = own_name ? std::string(record.name) : GetThingName(mt_num);
    WriteNumericLines(record, mt_num, player, name);
    // Players 2 to 8 share thing number 0 with player 1 and would repeat the hero's place in the
    // cast.
    if (player <= 1)
        WriteCastOrder(mt_num);
    WriteDropItem(record, mt_num);
    if (player > 0)
        WritePlayerSettings(player);
    if ((record.flags & kMF_SPECIAL) != 0)
        WritePickupBenefits(record);
    WriteThingSounds(record, mt_num);
    WriteThingStates(record, mt_num, name);
    // Colours count from 1 and the table from 0, so 1 picks grey and 8 picks orange. Other values,
    // including 0, write no line.
    if (record.blood_color >= 1 && record.blood_color <= 8)
        WAD_Printf("BLOOD = \"%s\";\n", kBloodColours[record.blood_color - 1]);
    WAD_Printf("\n");
    WriteThingFlags(record, mt_num, player);
    WriteAttackSlots(record, mt_num);
    WriteDamageLines(record);
    if ((action_flags & kActionFlagKeen) != 0)
        AddKeenThing(mt_num);
    WAD_Printf("\n");
}

void WriteThings()
{
    static const DehackedThing kBrainDeathMissile = MakeBrainDeathMissile();
    lump_begun = false;
    // Marking comes before the height fix and the main loop, so that things added as drops get
    // their heights corrected and their entries written too.
    MarkDroppedThings();
    FixThingHeights();
    CollectCastMembers();
    for (int32_t mt_num = 0; mt_num < static_cast<int32_t>(thing_working_copies.size()); mt_num++)
    {
        const DehackedThing *copy = thing_working_copies[mt_num].get();
        if (copy == nullptr)
            continue;
        // Thing 0 is the player, and its single record yields eight entries that differ in header,
        // settings and flags.
        if (mt_num == 0)
            for (int player = 1; player <= 8; player++)
                WriteThingEntry(*copy, 0, player, false);
        else
            WriteThingEntry(*copy, mt_num, 0, false);
    }
    // Written on every run, even when there is no working copy, so the lump always has at least
    // this entry.
    WriteThingEntry(kBrainDeathMissile, kBrainDeathMissileNumber, 0, true);
    if (lump_begun)
        WAD_Printf("\n");
}
