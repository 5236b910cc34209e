// The attacks lump of a conversion.

#include "dehacked/deh_attacks_output.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "dehacked/deh_frames.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_things_output.h"
#include "kri/message.h"

namespace
{
// Turns attack data gathered by the rest of the conversion into DDF text. WriteAttacks drives it
// in three passes: the scratch attacks, the working copies whose name begins with '*', then the
// elemental spawners. The writer of each entry calls BeginAttacksLump first, which opens the lump
// on the first call, and attacks_started carries that fact back to WriteAttacks. An entry merges
// two sources, the thing record for values a patch can change and kExtraAttackTable for fixed DDF
// facts, and its states are written before attack_slots is examined.
constexpr int32_t kArchvileFire = 4;
constexpr int32_t kMancubusFireball = 9;
constexpr int32_t kBaronFireball = 16;
constexpr int32_t kLostSoul = 18;
constexpr int32_t kBrainCube = 28;
constexpr int32_t kSpawnFire = 29;
constexpr int32_t kImpFireball = 31;
constexpr int32_t kCacoFireball = 32;
constexpr int32_t kCyberdemonMissile = 33;
constexpr int32_t kPlayerBfg = 35;
constexpr int32_t kBfgSpray = 42;
constexpr uint32_t kActionBrainExplosion = 0x1;
constexpr uint32_t kActionExplodes = 0x10;

// The DDF facts of an attack the thing table does not hold. Letters: F FACE_TARGET,
// S NEED_SIGHT, K KILL_FAILED_SPAWN, p smoke, c TOO_CLOSE_RANGE, t no trace chance and trace
// angle, e KEEP_FIRING_CHANCE.
struct ExtraAttack
{
    // The key WriteAttackEntry searches by; each number has one row.
    int32_t mt_num;
    const char *type;
    // Written as ATTACK_HEIGHT; 0 writes no line.
    int32_t height;
    // In percent; 100 writes no line.
    int32_t translucency;
    const char *letters;
};

// clang-format off
const ExtraAttack kExtraAttackTable[] = {
    {4,  "TRACKER",        0,  75,  "FS"},
    {6,  "PROJECTILE",     48, 75,  "cptF"},
    {9,  "FIXED_SPREADER", 32, 75,  ""},
    {31, "PROJECTILE",     32, 75,  "F"},
    {16, "PROJECTILE",     32, 75,  "F"},
    {32, "PROJECTILE",     32, 75,  "F"},
    {36, "PROJECTILE",     16, 50,  "eF"},
    {33, "PROJECTILE",     44, 75,  "FK"},
    {34, "PROJECTILE",     32, 75,  "eK"},
    {35, "PROJECTILE",     32, 50,  "K"},
    {42, "SPRAY",          0,  75,  ""},
    {28, "SHOOTTOSPOT",    16, 100, ""},
};
// clang-format on

bool attacks_started = false;

// Opens the lump lazily, so a conversion without attacks makes no lump at all. Calls after the
// first return at once, which keeps the <ATTACKS> tag single.
void BeginAttacksLump()
{
    if (attacks_started)
        return;
    attacks_started = true;
    WAD_NewLump(1);
    WAD_Printf("<ATTACKS>\n\n");
}

// The match is case-sensitive: the table uses both capital and small letters.
bool HasLetter(const char *letters, char letter)
{
    return std::strchr(letters, letter) != nullptr;
}

void WriteScratchAttack(const ScratchAttack &attack)
{
    BeginAttacksLump();
    WAD_Printf("[%s]\n", attack.attack_name.c_str());
    WAD_Printf("ATTACKTYPE=CLOSECOMBAT;\n");
    // VAL and MAX get the same number, so the pair spans no range.
    WAD_Printf("DAMAGE.VAL=%d;\n", attack.number);
    WAD_Printf("DAMAGE.MAX=%d;\n", attack.number);
    WAD_Printf("ATTACKRANGE=80;\n");
    WAD_Printf("ATTACK_SPECIAL=FACE_TARGET;\n");
    if (!attack.source_text.empty())
        WAD_Printf("ENGAGED_SOUND=%s;\n", attack.source_text.c_str());
    WAD_Printf("\n");
}

// Gathers the items first so that a comma stands only between two of them and an empty list writes
// no line. Letters "FK" give FACE_TARGET,KILL_FAILED_SPAWN; for the player's missile they give
// KILL_FAILED_SPAWN alone.
void WriteAttackSpecials(const char *letters, bool player_missile)
{
    std::string items;
    const auto add = [&items](const char *item)
    {
        items += items.empty() ? "" : ",";
        items += item;
    };
    if (HasLetter(letters, 'F') && !player_missile)
        add("FACE_TARGET");
    if (HasLetter(letters, 'S'))
        add("NEED_SIGHT");
    if (HasLetter(letters, 'K'))
        add("KILL_FAILED_SPAWN");
    if (HasLetter(letters, 'p'))
        add("SMOKING_TRACER");
    if (!items.empty())
        WAD_Printf("ATTACK_SPECIAL = %s;\n", items.c_str());
}

void WriteAttackSounds(const DehackedThing &record, int32_t mt_num)
{
    const struct
    {
        const char *command;
        int32_t sound;
    } sounds[] = {{"LAUNCH_SOUND", record.seesound},
                  {"DEATH_SOUND", record.deathsound},
                  {"RIP_SOUND", record.rip_sound}};
    // Sound 0 means none and leaves its command out.
    for (const auto &sound : sounds)
        if (sound.sound != 0)
            WAD_Printf("%s = \"%s\";\n", sound.command, GetSoundReferenceName(sound.sound).c_str());
    // These commands are filled from fixed sound numbers, not from fields of the record, so
    // changing the record does not alter them.
    if (mt_num == kArchvileFire)
    {
        WAD_Printf("ATTEMPT_SOUND = \"%s\";\n", GetSoundReferenceName(54).c_str());
        WAD_Printf("ENGAGED_SOUND = \"%s\";\n", GetSoundReferenceName(82).c_str());
    }
    else if (mt_num == kMancubusFireball)
    {
        WAD_Printf("ATTEMPT_SOUND = \"%s\";\n", GetSoundReferenceName(99).c_str());
    }
}

void WriteAttackStates(const DehackedThing &record, int32_t mt_num, const char *name)
{
    ResetLabelGroups();
    force_bright = record.fullbright != 0;
    // The cube's death group comes from the spawn fire's spawn state, not from its own deathstate;
    // WriteAttacks gives the spawn fire no entry of its own. Both groups are seeded before the
    // expansion. One missing group brings the warning but the other is still written.
    if (mt_num == kBrainCube)
    {
        const bool fire = SeedLabelGroup('D', LookupThing(kSpawnFire)->spawnstate);
        const bool cube = SeedLabelGroup('S', record.spawnstate);
        if (!fire || !cube)
            PrintDebug("Dehacked: Warning - Brain cube is missing spawn/fire states.\n");
        if (fire || cube)
        {
            ExpandLabelGroups();
            WriteLabelGroup('S');
            WriteLabelGroup('D');
        }
    }
    else if (!WriteEntryStates(
                 {{'D', record.deathstate}, {'E', record.seestate}, {'S', record.spawnstate}},
                 "SED"))
    {
        PrintDebug("Dehacked: Warning - Attack [%s] has no states.\n", name);
    }
    // The flag outlives this call, so it is cleared to keep one record's brightness from reaching
    // states written later.
    force_bright = false;
}

void WriteAttackDamage(const DehackedThing &record, int32_t mt_num)
{
    // These two take fixed damage whatever the record's damage field holds, and return before the
    // general case could write a second DAMAGE.VAL.
    if (mt_num == kArchvileFire || mt_num == kBfgSpray)
    {
        if (mt_num == kArchvileFire)
        {
            WAD_Printf("DAMAGE.VAL = 20;\n");
            WAD_Printf("EXPLODE_DAMAGE.VAL = 70;\n");
        }
        else
        {
            WAD_Printf("DAMAGE.VAL   = 65;\n");
            WAD_Printf("DAMAGE.ERROR = 50;\n");
        }
        // A negative group writes nothing. The others are written one higher, so group 0 becomes
        // SPLASH_GROUP = 1.
        if (record.splash_group >= 0)
            WAD_Printf("SPLASH_GROUP = %d;\n", record.splash_group + 1);
        return;
    }
    if (record.damage > 0)
    {
        WAD_Printf("DAMAGE.VAL = %d;\n", record.damage);
        WAD_Printf("DAMAGE.MAX = %d;\n", GetMaximumDamage(record.damage));
    }
    if (record.splash_group >= 0)
        WAD_Printf("SPLASH_GROUP = %d;\n", record.splash_group + 1);
    if (mt_num == kPlayerBfg)
        WAD_Printf("SPARE_ATTACK = BFG9000_SPRAY;\n");
}

void WriteAttackEntry(const DehackedThing &record, int32_t mt_num, bool player_missile)
{
    BeginAttacksLump();
    const char *name = GetThingTableRow(mt_num).name + 1;  // without its '*'
    // Only the heading changes for the player's copy; warnings below still use the table name.
    WAD_Printf("[%s]\n", player_missile ? "PLAYER_MISSILE" : name);
    const ExtraAttack *extra = nullptr;
    for (const ExtraAttack &row : kExtraAttackTable)
        if (row.mt_num == mt_num)
            extra = &row;
    // A thing whose name begins with '*' must have a row in kExtraAttackTable, or the conversion
    // stops here. Add the row together with the thing.
    if (extra == nullptr)
        ExitWithError("Dehacked: Error - Missing attack %s in extra table.\n", name);

    WAD_Printf("ATTACKTYPE = %s;\n", extra->type);
    // Radius and height are fixed-point: a radius of 11 * kFracUnit is written as 11.0.
    WAD_Printf("RADIUS = %1.1f;\n", static_cast<double>(record.radius) / kFracUnit);
    WAD_Printf("HEIGHT = %1.1f;\n", static_cast<double>(record.height) / kFracUnit);
    if (record.spawnhealth != 1000)
        WAD_Printf("SPAWNHEALTH = %d;\n", record.spawnhealth);
    if (record.speed != 0)
        WAD_Printf("SPEED = %s;\n", FormatThingSpeed(record.speed).c_str());
    if (record.mass != 100)
        WAD_Printf("MASS = %d;\n", record.mass);
    if (mt_num == kBaronFireball)
        WAD_Printf("FAST = 1.4;\n");
    else if (mt_num == kImpFireball || mt_num == kCacoFireball)
        WAD_Printf("FAST = 2.0;\n");
    // The player's missile takes 32 in place of its row's 44.
    if (player_missile)
        WAD_Printf("ATTACK_HEIGHT = 32;\n");
    else if (extra->height != 0)
        WAD_Printf("ATTACK_HEIGHT = %d;\n", extra->height);
    WriteAttackDamage(record, mt_num);
    if (extra->translucency != 100)
        WAD_Printf("TRANSLUCENCY = %d%%;\n", extra->translucency);
    if (HasLetter(extra->letters, 'p'))
        WAD_Printf("PUFF = SMOKE;\n");
    if (HasLetter(extra->letters, 'c'))
        WAD_Printf("TOO_CLOSE_RANGE = 196;\n");
    if (HasLetter(extra->letters, 't'))
    {
        WAD_Printf("NO_TRACE_CHANCE = 50%%;\n");
        WAD_Printf("TRACE_ANGLE = 9;\n");
    }
    if (HasLetter(extra->letters, 'e'))
        WAD_Printf("KEEP_FIRING_CHANCE = 4%%;\n");
    WriteAttackSpecials(extra->letters, player_missile);
    WriteAttackSounds(record, mt_num);
    WriteAttackStates(record, mt_num, name);
    WAD_Printf("\n");
    WriteThingFlags(record, mt_num, 0);
    // Checked only after the states are written. Filled slots bring a warning, yet they are still
    // written out.
    bool any_slot = false;
    for (const std::string &slot : attack_slots)
        any_slot = any_slot || !slot.empty();
    if (any_slot)
    {
        PrintDebug("Dehacked: Warning - Attack [%s] contained an attacking action.\n", name);
        WriteAttackSlots(record, mt_num);
    }
    WriteDamageLines(record);
    WAD_Printf("\n");
}

void WriteElementalAttacks()
{
    // While the lost soul's missile state is live, neither spawner is needed and the lump is not
    // opened for them.
    const DehackedThing *soul = LookupThing(kLostSoul);
    if (IsStateLive(soul->missilestate))
        return;
    BeginAttacksLump();
    // The first nonzero state wins, in the order see, missile, melee. With seestate and
    // missilestate 0 and meleestate set, the result is MELEE:1. MISSILE:1 can still be chosen
    // here, for a missile state that is nonzero but not live.
    const char *state = soul->seestate != 0       ? "CHASE:1"
                        : soul->missilestate != 0 ? "MISSILE:1"
                        : soul->meleestate != 0   ? "MELEE:1"
                                                  : "IDLE:1";
    const char *const kSpawners[2][2] = {{"ELEMENTAL_SPAWNER", "SPAWNER"},
                                         {"ELEMENTAL_DEATHSPAWN", "TRIPLE_SPAWNER"}};
    for (int index = 0; index < 2; index++)
    {
        WAD_Printf("[%s]\n", kSpawners[index][0]);
        WAD_Printf("ATTACKTYPE = %s;\n", kSpawners[index][1]);
        WAD_Printf("ATTACK_HEIGHT = 8;\n");
        WAD_Printf("ATTACK_SPECIAL = PRESTEP_SPAWN,FACE_TARGET;\n");
        WAD_Printf("SPAWNED_OBJECT = LOST_SOUL;\n");
        WAD_Printf("SPAWN_OBJECT_STATE = %s;\n", state);
        // Only the first spawner has a limit. The blank line here parts the two entries; the one
        // after the second comes from the end of WriteAttacks.
        if (index == 0)
        {
            WAD_Printf("SPAWN_LIMIT = 21;\n");
            WAD_Printf("\n");
        }
    }
}
}  // namespace

void WriteAttacks()
{
    // Reset on each run; a flag left true by an earlier conversion would make BeginAttacksLump
    // skip the new lump and its tag.
    attacks_started = false;
    for (const ScratchAttack &attack : scratch_attacks)
        WriteScratchAttack(attack);
    for (int32_t mt_num = 0; mt_num < static_cast<int32_t>(thing_working_copies.size()); mt_num++)
    {
        const DehackedThing *copy = thing_working_copies[mt_num].get();
        // The null test must come first, since a thing without a working copy has no name to read.
        if (copy == nullptr || copy->name[0] != '*' || mt_num == kSpawnFire)
            continue;
        WriteAttackEntry(*copy, mt_num, false);
        // The same record is written twice, first as the monster's missile and then under the
        // PLAYER_MISSILE heading.
        if (mt_num == kCyberdemonMissile)
            WriteAttackEntry(*copy, mt_num, true);
    }
    WriteElementalAttacks();
    if (attacks_started)
        WAD_Printf("\n");
}
