// The state table, its working copies and argument slots, the frame handlers, the action
// table and the marking of the owners of changed states.

#include "dehacked/deh_frames.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "dehacked/deh_driver.h"
#include "dehacked/deh_patch.h"
#include "dehacked/deh_sprites.h"
#include "dehacked/deh_things.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Keeps states in three layers: the served table, built once; the carried copies left by earlier
// patches; and the working copies of the patch being converted. Field handlers turn patch lines
// into edits of a working copy, made on first use from the newest layer that has the state, and
// lookups read the layers newest first. Having a working copy is what counts as changed, so
// marking the owners only tests whether a key lies in a range. KeepStateChanges has to run before
// ClearStates, or the patch's edits never reach the next one.
std::map<int32_t, std::unique_ptr<DehackedState>> state_working_copies;
// Argument values, kStateArguments to an inner vector. A state's argument_slot is its index here
// plus one, which leaves 0 free to mean no arguments. Carried copies hold slot numbers from patch
// to patch, so entries must not be removed or reordered while such copies exist.
std::vector<std::vector<int32_t>> state_arguments;
// Filled in the row order of kWeaponRanges, which begins 0, 7, 1, so the numbers are not
// ascending. A second MarkOwnersOfChangedStates before ClearStates would append the same weapons
// again.
std::vector<int32_t> weapons_owning_changed_states;

// clang-format off
const ActionInfo action_table[kTotalMBF21Actions] = {
    {"A_NULL",                0,       "NOTHING",                  nullptr, nullptr},
    {"A_Light0",              0,       "W:LIGHT0",                 nullptr, nullptr},
    {"A_WeaponReady",         0,       "W:READY",                  nullptr, nullptr},
    {"A_Lower",               0,       "W:LOWER",                  nullptr, nullptr},
    {"A_Raise",               0,       "W:RAISE",                  nullptr, nullptr},
    {"A_Punch",               0,       "W:SHOOT",                  "C:PLAYER_PUNCH", nullptr},
    {"A_ReFire",              0,       "W:REFIRE",                 nullptr, nullptr},
    {"A_FirePistol",          0x4000,  "W:SHOOT",                  "R:PLAYER_PISTOL", nullptr},
    {"A_Light1",              0,       "W:LIGHT1",                 nullptr, nullptr},
    {"A_FireShotgun",         0x4000,  "W:SHOOT",                  "R:PLAYER_SHOTGUN", nullptr},
    {"A_Light2",              0,       "W:LIGHT2",                 nullptr, nullptr},
    {"A_FireShotgun2",        0x4000,  "W:SHOOT",                  "R:PLAYER_SHOTGUN2", nullptr},
    {"A_CheckReload",         0,       "W:CHECKRELOAD",            nullptr, nullptr},
    {"A_OpenShotgun2",        0,       "W:PLAYSOUND(DBOPN)",       nullptr, nullptr},
    {"A_LoadShotgun2",        0,       "W:PLAYSOUND(DBLOAD)",      nullptr, nullptr},
    {"A_CloseShotgun2",       0,       "W:DEH_CLOSE_SHOTGUN2",     nullptr, nullptr},
    {"A_FireCGun",            0x20000, "",                         "R:PLAYER_CHAINGUN", nullptr},
    {"A_GunFlash",            0x4000,  "W:FLASH",                  nullptr, nullptr},
    {"A_FireMissile",         0,       "W:SHOOT",                  "R:PLAYER_MISSILE", nullptr},
    {"A_Saw",                 0,       "W:SHOOT",                  "C:PLAYER_SAW", nullptr},
    {"A_FirePlasma",          0x4000,  "W:SHOOT",                  "R:PLAYER_PLASMA", nullptr},
    {"A_BFGsound",            0,       "W:PLAYSOUND(BFG)",         nullptr, nullptr},
    {"A_FireBFG",             0,       "W:SHOOT",                  "R:PLAYER_BFG9000", nullptr},
    {"A_BFGSpray",            0,       "SPARE_ATTACK",             nullptr, nullptr},
    {"A_Explode",             0x1,     "EXPLOSIONDAMAGE",          nullptr, nullptr},
    {"A_Pain",                0,       "MAKEPAINSOUND",            nullptr, nullptr},
    {"A_PlayerScream",        0,       "PLAYER_SCREAM",            nullptr, nullptr},
    {"A_Fall",                0x100,   "MAKEDEAD",                 nullptr, nullptr},
    {"A_XScream",             0,       "MAKEOVERKILLSOUND",        nullptr, nullptr},
    {"A_Look",                0x8,     "LOOKOUT",                  nullptr, nullptr},
    {"A_Chase",               0x80,    "CHASE",                    nullptr, nullptr},
    {"A_FaceTarget",          0,       "FACETARGET",               nullptr, nullptr},
    {"A_PosAttack",           0,       "RANGE_ATTACK",             "R:FORMER_HUMAN_PISTOL", nullptr},
    {"A_Scream",              0,       "MAKEDEATHSOUND",           nullptr, nullptr},
    {"A_SPosAttack",          0,       "RANGE_ATTACK",             "R:FORMER_HUMAN_SHOTGUN", nullptr},
    {"A_VileChase",           0x280,   "RESCHASE",                 nullptr, nullptr},
    {"A_VileStart",           0,       "PLAYSOUND(VILATK)",        nullptr, nullptr},
    {"A_VileTarget",          0,       "RANGE_ATTACK",             "R:ARCHVILE_FIRE", nullptr},
    {"A_VileAttack",          0,       "EFFECTTRACKER",            nullptr, nullptr},
    {"A_StartFire",           0,       "TRACKERSTART",             nullptr, nullptr},
    {"A_Fire",                0,       "TRACKERFOLLOW",            nullptr, nullptr},
    {"A_FireCrackle",         0,       "TRACKERACTIVE",            nullptr, nullptr},
    {"A_Tracer",              0,       "RANDOM_TRACER",            nullptr, nullptr},
    {"A_SkelWhoosh",          0x10000, "PLAYSOUND(SKESWG)",        nullptr, nullptr},
    {"A_SkelFist",            0x10000, "CLOSE_ATTACK",             "C:REVENANT_CLOSECOMBAT", nullptr},
    {"A_SkelMissile",         0,       "RANGE_ATTACK",             "R:REVENANT_MISSILE", nullptr},
    {"A_FatRaise",            0x10000, "PLAYSOUND(MANATK)",        nullptr, nullptr},
    {"A_FatAttack1",          0x40,    "RANGE_ATTACK",             "R:MANCUBUS_FIREBALL", nullptr},
    {"A_FatAttack2",          0x40,    "RANGE_ATTACK",             "R:MANCUBUS_FIREBALL", nullptr},
    {"A_FatAttack3",          0x40,    "RANGE_ATTACK",             "R:MANCUBUS_FIREBALL", nullptr},
    {"A_BossDeath",           0,       "NOTHING",                  nullptr, nullptr},
    {"A_CPosAttack",          0,       "RANGE_ATTACK",             "R:FORMER_HUMAN_CHAINGUN", nullptr},
    {"A_CPosRefire",          0,       "REFIRE_CHECK",             nullptr, nullptr},
    {"A_TroopAttack",         0,       "COMBOATTACK",              "R:IMP_FIREBALL", "C:IMP_CLOSECOMBAT"},
    {"A_SargAttack",          0,       "CLOSE_ATTACK",             "C:DEMON_CLOSECOMBAT", nullptr},
    {"A_HeadAttack",          0,       "COMBOATTACK",              "R:CACO_FIREBALL", "C:CACO_CLOSECOMBAT"},
    {"A_BruisAttack",         0,       "COMBOATTACK",              "R:BARON_FIREBALL", "C:BARON_CLOSECOMBAT"},
    {"A_SkullAttack",         0,       "RANGE_ATTACK",             "R:SKULL_ASSAULT", nullptr},
    {"A_Metal",               0,       "WALKSOUND_CHASE",          nullptr, nullptr},
    {"A_SpidRefire",          0,       "REFIRE_CHECK",             nullptr, nullptr},
    {"A_BabyMetal",           0,       "WALKSOUND_CHASE",          nullptr, nullptr},
    {"A_BspiAttack",          0,       "RANGE_ATTACK",             "R:ARACHNOTRON_PLASMA", nullptr},
    {"A_Hoof",                0,       "PLAYSOUND(HOOF)",          nullptr, nullptr},
    {"A_CyberAttack",         0,       "RANGE_ATTACK",             "R:CYBERDEMON_MISSILE", nullptr},
    {"A_PainAttack",          0,       "RANGE_ATTACK",             "R:ELEMENTAL_SPAWNER", nullptr},
    {"A_PainDie",             0x8000,  "SPARE_ATTACK",             "S:ELEMENTAL_DEATHSPAWN", nullptr},
    {"A_KeenDie",             0x28004, "",                         nullptr, nullptr},
    {"A_BrainPain",           0,       "MAKEPAINSOUND",            nullptr, nullptr},
    {"A_BrainScream",         0,       "BRAINSCREAM",              nullptr, nullptr},
    {"A_BrainDie",            0,       "BRAINDIE",                 nullptr, nullptr},
    {"A_BrainAwake",          0,       "NOTHING",                  nullptr, nullptr},
    {"A_BrainSpit",           0,       "BRAINSPIT",                "R:BRAIN_CUBE", nullptr},
    {"A_SpawnSound",          0,       "MAKEACTIVESOUND",          nullptr, nullptr},
    {"A_SpawnFly",            0,       "CUBETRACER",               nullptr, nullptr},
    {"A_BrainExplode",        0,       "BRAINMISSILEEXPLODE",      nullptr, nullptr},
    {"A_CubeSpawn",           0,       "CUBESPAWN",                nullptr, nullptr},
    {"A_Die",                 0x20000, "",                         nullptr, nullptr},
    {"A_Stop",                0,       "STOP",                     nullptr, nullptr},
    {"A_Detonate",            0x10,    "EXPLOSIONDAMAGE",          nullptr, nullptr},
    {"A_Mushroom",            0x20000, "",                         nullptr, nullptr},
    {"A_Spawn",               0x20000, "",                         nullptr, nullptr},
    {"A_Turn",                0x20000, "",                         nullptr, nullptr},
    {"A_Face",                0x20000, "",                         nullptr, nullptr},
    {"A_Scratch",             0x20000, "",                         nullptr, nullptr},
    {"A_PlaySound",           0x20000, "",                         nullptr, nullptr},
    {"A_RandomJump",          0x20000, "",                         nullptr, nullptr},
    {"A_LineEffect",          0x20000, "",                         nullptr, nullptr},
    {"A_FireOldBFG",          0,       "W:SHOOT",                  "R:INTERNAL_FIRE_OLD_BFG", nullptr},
    {"A_BetaSkullAttack",     0,       "RANGE_ATTACK",             "R:INTERNAL_BETA_LOST_SOUL_ATTACK", nullptr},
    {"A_RefireTo",            0x20000, "",                         nullptr, nullptr},
    {"A_WeaponMeleeAttack",   0x20000, "",                         nullptr, nullptr},
    {"A_WeaponSound",         0x20000, "",                         nullptr, nullptr},
    {"A_WeaponBulletAttack",  0x20000, "",                         nullptr, nullptr},
    {"A_WeaponProjectile",    0x20000, "",                         nullptr, nullptr},
    {"A_ConsumeAmmo",         0x20000, "",                         nullptr, nullptr},
    {"A_CheckAmmo",           0x20000, "",                         nullptr, nullptr},
    {"A_WeaponJump",          0x20000, "",                         nullptr, nullptr},
    {"A_GunFlashTo",          0x20000, "",                         nullptr, nullptr},
    {"A_WeaponAlert",         0,       "W:DEH_WEAPON_NOISE_ALERT", nullptr, nullptr},
    {"A_RadiusDamage",        0x20000, "",                         nullptr, nullptr},
    {"A_NoiseAlert",          0,       "NOISE_ALERT",              nullptr, nullptr},
    {"A_HealChase",           0x20000, "",                         nullptr, nullptr},
    {"A_SpawnObject",         0x20000, "",                         nullptr, nullptr},
    {"A_MonsterProjectile",   0x20000, "",                         nullptr, nullptr},
    {"A_MonsterBulletAttack", 0x20000, "",                         nullptr, nullptr},
    {"A_MonsterMeleeAttack",  0x20000, "",                         nullptr, nullptr},
    {"A_ClearTracer",         0,       "CLEAR_TRACER",             nullptr, nullptr},
    {"A_JumpIfHealthBelow",   0x20000, "",                         nullptr, nullptr},
    {"A_SeekTracer",          0x20000, "",                         nullptr, nullptr},
    {"A_FindTracer",          0x20000, "",                         nullptr, nullptr},
    {"A_JumpIfTargetInSight", 0x20000, "",                         nullptr, nullptr},
    {"A_JumpIfTargetCloser",  0x20000, "",                         nullptr, nullptr},
    {"A_JumpIfTracerInSight", 0x20000, "",                         nullptr, nullptr},
    {"A_JumpIfTracerCloser",  0x20000, "",                         nullptr, nullptr},
    {"A_JumpIfFlagsSet",      0x20000, "",                         nullptr, nullptr},
    {"A_AddFlags",            0x20000, "",                         nullptr, nullptr},
    {"A_RemoveFlags",         0x20000, "",                         nullptr, nullptr},
};
// clang-format on

namespace
{

// A state as the include file spells it, with the sprite by name and the frame by letter;
// StateTable turns both into the numbers that DehackedState and the patches use.
struct StateRow
{
    const char *sprite;
    char letter;
    int bright;
    int32_t tics;
    ActionNumber action;
    int32_t next;
};

// The position of a row is its state number, and the next column refers to those positions, so a
// row inserted or moved shifts the meaning of every later number, the owner ranges below included.
const StateRow kStateRows[] = {
#include "dehacked/deh_state_table.inc"
};
// Loops and lookups index the table up to kTotalStates without further checks, so a row lost from
// or added to the include file has to stop the build here.
static_assert(sizeof(kStateRows) / sizeof(kStateRows[0]) == kTotalStates, "1076 states");

// Searches linearly, which is affordable because it runs once per row while StateTable is built.
// An unknown name ends the program, since there is no sprite number that could stand in for it.
int32_t SpriteNumberOf(const char *name)
{
    for (int32_t number = 0; number < kTotalSprites; number++)
    {
        if (GetSpriteTableName(number) == name)
            return number;
    }
    ExitWithError("Dehacked: Error - state table names unknown sprite %s\n", name);
}

// Converted on the first call and kept for the life of the process. Building it inside the
// function rather than at namespace scope means it does not depend on the sprite table having been
// initialized before this file's globals.
const std::vector<DehackedState> &StateTable()
{
    static const std::vector<DehackedState> table = []
    {
        std::vector<DehackedState> rows;
        rows.reserve(kTotalStates);
        for (const StateRow &row : kStateRows)
        {
            // The letter becomes an offset from 'A' and the bright flag is added as a bit: 'C'
            // gives 2, a bright 'C' gives 2 | kBrightFrame. The closing zeros leave the state
            // without MBF21 flags and without an argument slot.
            rows.push_back(DehackedState{SpriteNumberOf(row.sprite),
                                         (row.letter - 'A') | (row.bright ? kBrightFrame : 0),
                                         row.tics, row.action, row.next, 0, 0});
        }
        return rows;
    }();
    return table;
}

// One past 137, the highest sprite number that kFieldSprite accepts from a DeHackEd text patch.
constexpr int32_t kTnt1Sprite = 138;

// The starting point for a state number beyond the served table. With -1 tics it holds still, and
// its next state is itself rather than 0. A patch that sets only Duration to 5 therefore gets a
// state that repeats itself, and IsStateLive turns true for it.
DehackedState BlankNewState(int32_t number)
{
    return DehackedState{kTnt1Sprite, 0, -1, kA_NULL, number, 0, 0};
}

// The states as the patches converted earlier in this start-up left them: a patch's working
// copies start from these. Their argument slots stay valid, since state_arguments is kept
// as long as they are.
std::map<int32_t, DehackedState> state_carried_copies;

// Null when no earlier patch left a copy of this state. The pointer stays good until
// ResetStateTable empties the map; KeepStateChanges overwrites an entry in place.
const DehackedState *FindCarriedState(int32_t number)
{
    const auto found = state_carried_copies.find(number);
    return found != state_carried_copies.end() ? &found->second : nullptr;
}

// Returns the one working copy of a state, making it if needed, so several blocks of a patch that
// edit the same state add up. Calling this marks the state as changed even if nothing is written
// afterwards. The copy lives on the heap, so the reference survives later insertions and ends with
// ClearStates. Callers must keep state 0 out.
DehackedState &CreateWorkingCopy(int32_t number)
{
    // The subscript inserts an empty pointer for a new number, and the branches below must fill
    // it, because the other functions dereference entries without a null test.
    std::unique_ptr<DehackedState> &entry = state_working_copies[number];
    if (!entry)
    {
        // Carried copies come before the served table; the other way round, this patch would start
        // from the original state and undo what earlier patches did to it.
        const DehackedState *carried = FindCarriedState(number);
        if (carried != nullptr)
            entry = std::make_unique<DehackedState>(*carried);
        else if (number < kTotalStates)
            entry = std::make_unique<DehackedState>(GetStateTableRow(number));
        else
            entry = std::make_unique<DehackedState>(BlankNewState(number));
    }
    return *entry;
}

// ParseField writes a 32-bit signed integer at each offset, so a member named here must keep that
// type. Duration takes any value because -1 is a legal length. The argument fields are missing on
// purpose: they live in state_arguments, out of reach of an offset, and SetFrameField handles them
// first.
const FieldReference kFrameFields[] = {
    {"Sprite number", offsetof(DehackedState, sprite), kFieldSprite},
    {"Sprite subnumber", offsetof(DehackedState, frame), kFieldSubSprite},
    {"Duration", offsetof(DehackedState, tics), kFieldPlain},
    {"Next frame", offsetof(DehackedState, next), kFieldFrame},
    {"MBF21 Bits", offsetof(DehackedState, mbf21_flags), kFieldBits},
    {nullptr, 0, kFieldPlain},
};

// A range of state numbers, inclusive; an empty second range has first > last.
struct StateRange
{
    int32_t first;
    int32_t last;
};

// Ties a weapon or thing to the states it uses. The second range serves owners whose states are
// split: thing 25 has 778 to 783 and 799 to 801, with the states of things 26 and 28 in between.
// Ranges may overlap, so a change to state 164 marks both thing 0 (149 to 173) and thing 112 (164
// alone).
struct StateOwner
{
    int32_t number;  // the weapon number or mt_num
    StateRange range;
    StateRange second;
};

// First above last is how OwnerStatesChanged recognizes a missing second range.
constexpr StateRange kNoRange = {1, 0};
// State 1 is listed as a second range for seven of the nine weapons, so a patch that touches it
// marks all seven.
constexpr StateRange kFlashDone = {1, 1};

// clang-format off
const StateOwner kWeaponRanges[] = {
    {0, {2, 9}, kNoRange},     {7, {67, 73}, kNoRange},   {1, {10, 17}, kFlashDone},
    {2, {18, 31}, kFlashDone}, {3, {49, 56}, kFlashDone}, {4, {57, 66}, kFlashDone},
    {5, {74, 80}, kFlashDone}, {6, {81, 89}, kFlashDone}, {8, {32, 48}, kFlashDone},
};

// The block of states of every served thing that has states.
const StateOwner kThingRanges[] = {
    {0, {149, 173}, kNoRange},   {1, {174, 206}, kNoRange},   {2, {207, 240}, kNoRange},
    {3, {241, 280}, kNoRange},   {4, {281, 310}, kNoRange},   {5, {321, 356}, kNoRange},
    {6, {316, 320}, kNoRange},   {7, {311, 315}, kNoRange},   {8, {362, 405}, kNoRange},
    {9, {357, 361}, kNoRange},   {10, {406, 441}, kNoRange},  {11, {442, 474}, kNoRange},
    {12, {475, 501}, kNoRange},  {13, {475, 501}, kNoRange},  {14, {502, 521}, kNoRange},
    {15, {527, 555}, kNoRange},  {16, {522, 526}, kNoRange},  {17, {556, 584}, kNoRange},
    {18, {585, 600}, kNoRange},  {19, {601, 631}, kNoRange},  {20, {632, 666}, kNoRange},
    {21, {674, 700}, kNoRange},  {22, {701, 725}, kNoRange},  {23, {726, 762}, kNoRange},
    {24, {763, 777}, kNoRange},  {25, {778, 783}, {799, 801}}, {26, {784, 786}, kNoRange},
    {28, {787, 790}, {791, 798}}, {30, {806, 812}, kNoRange}, {31, {97, 101}, kNoRange},
    {32, {102, 106}, kNoRange},  {33, {114, 114}, {127, 129}}, {34, {107, 113}, kNoRange},
    {35, {115, 122}, kNoRange},  {36, {667, 673}, kNoRange},  {37, {93, 96}, kNoRange},
    {38, {90, 92}, kNoRange},    {39, {130, 141}, kNoRange},  {40, {142, 148}, kNoRange},
    {41, {130, 141}, kNoRange},  {42, {123, 126}, kNoRange},  {43, {802, 803}, kNoRange},
    {44, {804, 805}, kNoRange},  {45, {816, 821}, kNoRange},  {46, {822, 827}, kNoRange},
    {47, {828, 829}, kNoRange},  {48, {830, 831}, kNoRange},  {49, {832, 833}, kNoRange},
    {50, {838, 839}, kNoRange},  {51, {836, 837}, kNoRange},  {52, {834, 835}, kNoRange},
    {53, {840, 840}, kNoRange},  {54, {841, 841}, kNoRange},  {55, {842, 847}, kNoRange},
    {56, {848, 851}, kNoRange},  {57, {852, 852}, kNoRange},  {58, {853, 856}, kNoRange},
    {59, {861, 861}, kNoRange},  {60, {862, 867}, kNoRange},  {61, {868, 869}, kNoRange},
    {62, {857, 860}, kNoRange},  {63, {870, 870}, kNoRange},  {64, {871, 871}, kNoRange},
    {65, {872, 872}, kNoRange},  {66, {873, 873}, kNoRange},  {67, {874, 874}, kNoRange},
    {68, {875, 875}, kNoRange},  {69, {876, 876}, kNoRange},  {70, {877, 877}, kNoRange},
    {71, {878, 878}, kNoRange},  {72, {879, 879}, kNoRange},  {73, {880, 880}, kNoRange},
    {74, {881, 881}, kNoRange},  {75, {882, 882}, kNoRange},  {76, {883, 883}, kNoRange},
    {77, {884, 884}, kNoRange},  {78, {885, 885}, kNoRange},  {79, {959, 962}, kNoRange},
    {80, {963, 966}, kNoRange},  {81, {886, 886}, kNoRange},  {82, {907, 907}, kNoRange},
    {83, {908, 908}, kNoRange},  {84, {909, 909}, kNoRange},  {85, {910, 910}, kNoRange},
    {86, {913, 913}, kNoRange},  {87, {924, 925}, kNoRange},  {88, {917, 920}, kNoRange},
    {89, {921, 923}, kNoRange},  {90, {914, 914}, kNoRange},  {91, {926, 929}, kNoRange},
    {92, {930, 933}, kNoRange},  {93, {934, 937}, kNoRange},  {94, {938, 941}, kNoRange},
    {95, {942, 945}, kNoRange},  {96, {946, 949}, kNoRange},  {97, {906, 906}, kNoRange},
    {98, {916, 916}, kNoRange},  {99, {911, 911}, kNoRange},  {100, {912, 912}, kNoRange},
    {101, {888, 891}, kNoRange}, {102, {902, 902}, kNoRange}, {103, {903, 903}, kNoRange},
    {104, {904, 904}, kNoRange}, {105, {905, 905}, kNoRange}, {106, {902, 902}, kNoRange},
    {107, {904, 904}, kNoRange}, {108, {903, 903}, kNoRange}, {109, {905, 905}, kNoRange},
    {110, {888, 891}, kNoRange}, {111, {515, 515}, kNoRange}, {112, {164, 164}, kNoRange},
    {113, {193, 193}, kNoRange}, {114, {495, 495}, kNoRange}, {115, {600, 600}, kNoRange},
    {116, {461, 461}, kNoRange}, {117, {226, 226}, kNoRange}, {118, {173, 173}, kNoRange},
    {119, {173, 173}, kNoRange}, {120, {894, 894}, kNoRange}, {121, {895, 895}, kNoRange},
    {122, {896, 896}, kNoRange}, {123, {897, 898}, kNoRange}, {124, {899, 899}, kNoRange},
    {125, {900, 901}, kNoRange}, {126, {915, 915}, kNoRange}, {127, {813, 815}, kNoRange},
    {128, {950, 950}, kNoRange}, {129, {951, 951}, kNoRange}, {130, {952, 952}, kNoRange},
    {131, {953, 953}, kNoRange}, {132, {954, 954}, kNoRange}, {133, {955, 955}, kNoRange},
    {134, {956, 956}, kNoRange}, {135, {957, 957}, kNoRange}, {136, {958, 958}, kNoRange},
    {139, {972, 998}, kNoRange}, {140, {1042, 1048}, kNoRange}, {141, {1049, 1053}, kNoRange},
    {142, {1054, 1054}, kNoRange}, {143, {1055, 1055}, kNoRange},
};
// clang-format on
static_assert(sizeof(kThingRanges) / sizeof(kThingRanges[0]) == 140, "140 thing ranges");

// The second range is tested for emptiness before the call because AnyStateChanged treats low >
// high as a fatal error, and kNoRange is exactly that.
bool OwnerStatesChanged(const StateOwner &owner)
{
    return AnyStateChanged(owner.range.first, owner.range.last) ||
           (owner.second.first <= owner.second.last &&
            AnyStateChanged(owner.second.first, owner.second.last));
}

// Compares against fixed characters instead of calling isspace, so the locale plays no part and a
// negative char, as from a byte above 0x7F, needs no cast.
bool IsTrailingBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number as %i reads it, the whole text used.
bool ReadFrameNumber(const char *text, int32_t &value)
{
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char *end = nullptr;
    // Base 0 takes the base from the prefix: "12" is 12, "0x10" is 16 and "010" is 8. Leading
    // blanks are skipped by strtol itself.
    const long number = std::strtol(text, &end, 0);
    if (end == text || errno != 0)
        return false;
    // Blanks after the digits are accepted, anything else is not: "12 " reads as 12, while "12a"
    // fails and leaves value untouched.
    while (*end != 0 && IsTrailingBlank(*end))
        end++;
    if (*end != 0)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}
}  // namespace

// The state as the served game has it, whatever patches did. The number is not checked: it must
// lie in 0 to kTotalStates - 1.
const DehackedState &GetStateTableRow(int32_t number)
{
    return StateTable()[static_cast<size_t>(number)];
}

// For callers that mean to write. State 0 is refused with a fatal error, so a number taken from a
// patch has to go through GetStateForEdit or be tested first.
DehackedState *GetStateWorkingCopy(int32_t number)
{
    if (number <= 0)
        ExitWithError("Dehacked: Error - GetStateWorkingCopy: bad state %d\n", number);
    return &CreateWorkingCopy(number);
}

// Reads a state as the current patch sees it. Null comes back for negative numbers and for nothing
// else, so callers with a number known to be non-negative may dereference the result directly.
const DehackedState *LookupState(int32_t number)
{
    if (number < 0)
        return nullptr;
    const auto found = state_working_copies.find(number);
    if (found != state_working_copies.end())
        return found->second.get();
    const DehackedState *carried = FindCarriedState(number);
    if (carried != nullptr)
        return carried;
    if (number < kTotalStates)
        return &GetStateTableRow(number);
    // A number past the table that no patch has defined yet becomes a blank state on the spot.
    // This read thus adds a working copy, which KeepStateChanges later carries on like an edited
    // one.
    return &CreateWorkingCopy(number);
}

// Lets a caller write to any non-negative state without treating 0 as special. Edits to state 0
// land in a scratch record that is refilled from the table on each call, so they are dropped and
// the table stays as it was. That pointer is shared: a second call for state 0 overwrites what the
// first one returned.
DehackedState *GetStateForEdit(int32_t number)
{
    static DehackedState scratch;
    if (number == 0)
    {
        scratch = GetStateTableRow(0);
        return &scratch;
    }
    return GetStateWorkingCopy(number);
}

// Gives -1 for a negative state number. Like LookupState, it creates a blank state when asked for
// an undefined number past the table.
int32_t GetStateSprite(int32_t number)
{
    const DehackedState *state = LookupState(number);
    return state != nullptr ? state->sprite : -1;
}

bool IsStateLive(int32_t number)
{
    if (number == 0)
        return false;
    const DehackedState *state = LookupState(number);
    // Live means that the state runs out and leads somewhere: negative tics hold it forever, and
    // next 0 ends the sequence. A state with 4 tics and next 150 is live; the same state with -1
    // tics is not.
    return state != nullptr && state->tics >= 0 && state->next != 0;
}

// A state that never had an argument set reads as 0 for each of them. The index counts from 0 and
// is not checked against kStateArguments.
int32_t GetStateArgument(const DehackedState &state, int index)
{
    if (state.argument_slot <= 0)
        return 0;
    return state_arguments[static_cast<size_t>(state.argument_slot - 1)]
                          [static_cast<size_t>(index)];
}

void SetStateArgument(DehackedState &state, int index, int32_t value)
{
    // The slot is allotted on the first write, all zeros, and its number is the vector's size
    // after the append: the first slot ever is 1 and lies at index 0. Later copies of the state
    // take the slot number along, not the values.
    if (state.argument_slot <= 0)
    {
        state_arguments.emplace_back(kStateArguments, 0);
        state.argument_slot = static_cast<int32_t>(state_arguments.size());
    }
    state_arguments[static_cast<size_t>(state.argument_slot - 1)][static_cast<size_t>(index)] =
        value;
}

bool AnyStateChanged(int32_t low, int32_t high)
{
    // Comes before the range check, so a negative high, or a patch that touched no state, answers
    // false without the low bound being looked at.
    if (high < 0 || state_working_copies.empty())
        return false;
    if (low > high || low <= kS_NULL)
        ExitWithError("Dehacked: Error - AnyStateChanged: assertion failed: %s\n",
                      low > high ? "low <= high" : "low > kS_NULL");
    // The map is ordered by state number, so the first key not below low decides the answer. With
    // copies of 10 and 160, the range 149 to 173 finds 160 and is changed; the range 174 to 206
    // finds nothing and is not.
    const auto found = state_working_copies.lower_bound(low);
    return found != state_working_copies.end() && found->first <= high;
}

// Gives a working copy to each state that shows one of the sprites, so that a renamed sprite
// counts as a change to those states. It has to run before MarkOwnersOfChangedStates, which would
// otherwise miss their owners.
void MarkStatesUsingSprites(const std::vector<int32_t> &sprites)
{
    if (sprites.empty())
        return;
    // binary_search needs the sprite numbers in ascending order; an unsorted list would silently
    // miss states.
    const auto shows_one = [&sprites](const DehackedState &state)
    { return std::binary_search(sprites.begin(), sprites.end(), state.sprite); };
    // The sprites as earlier patches left the states, so that their lines get the new names.
    for (int32_t number = 1; number < kTotalStates; number++)
    {
        // Within the table's range LookupState neither returns null nor creates a copy, so states
        // without a matching sprite stay unmarked.
        if (shows_one(*LookupState(number)))
            CreateWorkingCopy(number);
    }
    // The loop above covered the numbers below kTotalStates, so this one starts there.
    // CreateWorkingCopy inserts into the other map, which keeps the iterator valid.
    for (auto carried = state_carried_copies.lower_bound(kTotalStates);
         carried != state_carried_copies.end(); ++carried)
    {
        if (shows_one(carried->second))
            CreateWorkingCopy(carried->first);
    }
}

// An entry is written whole, with its states, so an owner must be written again even when the
// patch edited only one of its states and nothing of the owner itself. Call it after the last
// state edit: a copy made later does not mark anybody.
void MarkOwnersOfChangedStates()
{
    for (const StateOwner &weapon : kWeaponRanges)
    {
        if (OwnerStatesChanged(weapon))
        {
            // MarkWeapon of the weapons conversion takes these once it exists.
            weapons_owning_changed_states.push_back(weapon.number);
        }
    }
    for (const StateOwner &thing : kThingRanges)
    {
        if (OwnerStatesChanged(thing))
            MarkThing(thing.number);
    }
}

// Handles one "name = value" line of a frame block. A negative number is a caller's error and
// fatal, while state 0 is skipped without a message.
void SetFrameField(int32_t number, const char *field_name, int value)
{
    if (number < 0)
        ExitWithError("Dehacked: Error - SetFrameField: assertion failed: st_num >= 0\n");
    if (number == 0)
        return;
    // Made before the field name is looked at, so a line that is then refused or unknown still
    // leaves the state marked as changed.
    DehackedState &state = CreateWorkingCopy(number);
    if (CompareTextNoCase(field_name, "Action pointer") == 0)
    {
        PrintDebug("Dehacked: Warning - Line %d: raw Action pointer not supported.\n",
                   PatchLineNumber());
        return;
    }
    // "Unknown 1" and "Unknown 2" write to the same two places as "Args1" and "Args2", so if a
    // block has both spellings the later line wins.
    if (CompareTextNoCase(field_name, "Unknown 1") == 0)
    {
        SetStateArgument(state, 0, value);
        return;
    }
    if (CompareTextNoCase(field_name, "Unknown 2") == 0)
    {
        SetStateArgument(state, 1, value);
        return;
    }
    if (ComparePrefixNoCase(field_name, "Args") == 0)
    {
        // atoi reads the digits after "Args" and gives 0 if there are none. "Args3" becomes 3 and
        // is stored at index 2. "Args", "Args0" or a number above kStateArguments falls through to
        // ParseField, finds no row there and ends in the unknown-field warning.
        const int argument = std::atoi(field_name + 4);
        if (argument >= 1 && argument <= kStateArguments)
        {
            SetStateArgument(state, argument - 1, value);
            return;
        }
    }
    // False means only that the name is not in the table. A value outside the field's range is
    // warned about by ParseField itself and counts as handled, so it does not get a second message
    // here.
    if (!ParseField(kFrameFields, field_name, &state, value))
        PrintDebug("Dehacked: Warning - UNKNOWN FRAME FIELD: %s\n", field_name);
}

// Gives a state the action of another frame, which is how DeHackEd text patches change code
// pointers; SetCodePointer does the same by action name.
void SetPointerField(int32_t number, const char *field_name, int value)
{
    if (number < 0)
        ExitWithError("Dehacked: Error - SetPointerField: assertion failed: st_num >= 0\n");
    if (number == 0)
        return;
    DehackedState &state = CreateWorkingCopy(number);
    if (CompareTextNoCase(field_name, "Codep Frame") != 0)
    {
        PrintDebug("Dehacked: Warning - UNKNOWN POINTER FIELD: %s\n", field_name);
        return;
    }
    // The action is read from the served table, so the frame number must lie inside it even when
    // the state being edited is a new one beyond it.
    if (value < 0 || value >= kTotalStates)
    {
        PrintDebug("Dehacked: Warning - Line %d: Illegal Codep frame number: %d\n",
                   PatchLineNumber(), value);
        return;
    }
    // Taken from the served row and not from LookupState: if the patch has already given frame 5
    // another action, "Codep Frame = 5" still means the action frame 5 had originally.
    state.action = GetStateTableRow(value).action;
}

// Handles a line such as "FRAME 12 = Punch", where the left side arrives as field_name. Lines with
// a bad prefix, number or action name are warned about and skipped, and the conversion goes on.
void SetCodePointer(const char *field_name, const char *value_text)
{
    if (ComparePrefixNoCase(field_name, "FRAME ") != 0)
    {
        PrintDebug("Dehacked: Warning - Line %d: bad code pointer '%s' - must begin with FRAME.\n",
                   PatchLineNumber(), field_name);
        return;
    }
    int32_t number = 0;
    // The 6 is the length of "FRAME ", the prefix tested just above, so the two must change
    // together.
    if (!ReadFrameNumber(field_name + 6, number))
    {
        PrintDebug("Dehacked: Warning - Line %d: unreadable FRAME number: %s\n", PatchLineNumber(),
                   field_name + 6);
        return;
    }
    if (number < 0)
    {
        PrintDebug("Dehacked: Warning - Line %d: illegal FRAME number: %d\n", PatchLineNumber(),
                   number);
        return;
    }
    if (number == 0)
        return;
    // From here on the state counts as changed; if the action name turns out to be unknown, it
    // keeps the action it had.
    DehackedState &state = CreateWorkingCopy(number);
    std::string value(value_text);
    // The name must match to its last character below, so a blank left at the end of the line
    // would make a known action unknown.
    while (!value.empty() && IsTrailingBlank(value.back()))
        value.pop_back();
    // Newer editors write the name with its "A_", older ones without.
    if (ComparePrefixNoCase(value, "A_") == 0)
        value.erase(0, 2);
    // The row's index is stored as the action, so the order of action_table must agree with the
    // ActionNumber values in the state rows. Skipping two characters drops the "A_" that each
    // row's name begins with: "A_Punch" is cut to "Punch", matches row 5 and stores 5. "NULL"
    // matches row 0 and takes the action away.
    for (int32_t action = 0; action < kTotalMBF21Actions; action++)
    {
        if (CompareTextNoCase(action_table[action].code_pointer + 2, value) == 0)
        {
            state.action = action;
            return;
        }
    }
    PrintDebug("Dehacked: Warning - Line %d: unknown action %s for CODEPTR.\n", PatchLineNumber(),
               value_text);
}

// Ends one patch's view of the states and invalidates pointers and references to working copies.
// The carried copies stay, and so do the argument values, because those copies still refer to them
// by slot.
void ClearStates()
{
    state_working_copies.clear();
    weapons_owning_changed_states.clear();
}

// Call it only for a patch whose changes are to last, and before ClearStates empties the map it
// reads. States this patch did not touch keep what earlier patches left in state_carried_copies.
void KeepStateChanges()
{
    for (const auto &[number, copy] : state_working_copies)
        state_carried_copies[number] = *copy;
}

// The two are cleared together because a carried copy with a slot would point past the end of an
// emptied state_arguments. The same holds for a working copy, so this belongs between conversions,
// after ClearStates.
void ResetStateTable()
{
    state_carried_copies.clear();
    state_arguments.clear();
}
