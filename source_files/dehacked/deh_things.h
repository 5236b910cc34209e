// Things of the converter: the served game's thing table, the working copies a patch
// changes or adds ([Thing] sections, and the things other changes drag in), the Bits and
// MBF21 Bits mnemonics, the names things have in DDF, the monster heuristic and the SPECIAL
// line that maps thing flags onto DDF specials.
//
// Thing numbers here are mt_num, the DeHackEd thing number minus one (Thing 1 is row 0).
// The table is constant. A patch's working copies live from DehackedInit to DehackedShutdown
// (ClearThings, FreeThings) and start from the things as the earlier patches of the start-up
// left them (KeepThingChanges keeps them when a conversion succeeds, ResetThingTable goes
// back to the table), so patches stack as they do in DeHackEd. Only things with a working
// copy are written, and they are written whole.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kTotalDehackedMapObjectTypesPortCompatibility = 146;
constexpr int32_t kFracUnit = 65536;
// The highest mt_num a patch may name; higher ones are refused (a working copy list up to
// the number would be allocated otherwise).
constexpr int32_t kLastThingNumber = 32767;

// Doom, Boom and MBF thing flags.
enum ThingFlag : uint32_t
{
    kMF_SPECIAL = 0x1,
    kMF_SOLID = 0x2,
    kMF_SHOOTABLE = 0x4,
    kMF_NOSECTOR = 0x8,
    kMF_NOBLOCKMAP = 0x10,
    kMF_AMBUSH = 0x20,
    kMF_SPAWNCEILING = 0x100,
    kMF_NOGRAVITY = 0x200,
    kMF_DROPOFF = 0x400,
    kMF_PICKUP = 0x800,
    kMF_NOCLIP = 0x1000,
    kMF_SLIDE = 0x2000,
    kMF_FLOAT = 0x4000,
    kMF_TELEPORT = 0x8000,
    kMF_MISSILE = 0x10000,
    kMF_DROPPED = 0x20000,
    kMF_SHADOW = 0x40000,
    kMF_NOBLOOD = 0x80000,
    kMF_CORPSE = 0x100000,
    kMF_COUNTKILL = 0x400000,
    kMF_COUNTITEM = 0x800000,
    kMF_SKULLFLY = 0x1000000,
    kMF_NOTDMATCH = 0x2000000,
    kMF_TRANSLATION = 0xC000000,
    kMF_TOUCHY = 0x10000000,
    kMF_BOUNCES = 0x20000000,
    kMF_FRIEND = 0x40000000,
    kMF_TRANSLUCENT = 0x80000000,
};

// The MBF21 thing flags that select boss-death scripts.
enum Mbf21ThingFlag : uint32_t
{
    kMF21_MAP07BOSS1 = 0x400,
    kMF21_MAP07BOSS2 = 0x800,
    kMF21_E1M8BOSS = 0x1000,
    kMF21_E2M8BOSS = 0x2000,
    kMF21_E3M8BOSS = 0x4000,
    kMF21_E4M6BOSS = 0x8000,
    kMF21_E4M8BOSS = 0x10000,
};

// One thing: its DDF name (a leading '*' marks a thing the base DDF defines as an attack)
// and 36 signed 32-bit fields, in the order the [Thing] field table addresses them.
struct DehackedThing
{
    char name[32];      // standard layout: the field table addresses the fields by offset
    int32_t doomednum;  // ID #; negative: none
    int32_t spawnstate;
    int32_t spawnhealth;   // hit points
    int32_t seestate;      // first moving frame
    int32_t seesound;      // alert sound
    int32_t reactiontime;  // tics
    int32_t attacksound;
    int32_t painstate;
    int32_t painchance;  // out of 256
    int32_t painsound;
    int32_t meleestate;    // close attack frame
    int32_t missilestate;  // far attack frame
    int32_t deathstate;
    int32_t xdeathstate;  // exploding frame
    int32_t deathsound;
    int32_t speed;   // above 1023: 16.16 fixed point
    int32_t radius;  // 16.16
    int32_t height;  // 16.16
    int32_t mass;
    int32_t damage;       // missile damage
    int32_t activesound;  // action sound
    int32_t flags;
    int32_t mbf21_flags;
    int32_t infight_group;  // -2: unset
    int32_t proj_group;     // -2: unset
    int32_t splash_group;   // -2: unset
    int32_t rip_sound;
    int32_t fast_speed;
    int32_t melee_range;   // 16.16
    int32_t gib_health;    // 16.16
    int32_t dropped_item;  // DeHackEd number of the drop; 0 none; 1 and below: the default
    int32_t pickup_width;  // 16.16
    int32_t projectile_pass_height;  // 16.16
    int32_t fullbright;              // non-zero: every state of an attack bright
    int32_t blood_color;             // 0 default, 1..8 extra colours
    int32_t raisestate;              // respawn frame
};

// The served game's row mt_num (0..145).
const DehackedThing &GetThingTableRow(int32_t mt_num);

extern std::vector<std::unique_ptr<DehackedThing>> thing_working_copies;  // by mt_num

// Creates the working copy (a copy of the row, or a blank new thing from 146 on).
DehackedThing *GetThingWorkingCopy(int32_t mt_num);
// mt_num >= 0; TELEPORT_FOG drags TELEPORT_FLASH in, *SPAWNFIRE drags *BRAIN_CUBE in.
void MarkThing(int32_t mt_num);
// The working copy when there is one, else the thing as earlier patches left it, else the
// row; null above the table for a thing no patch gave a copy.
const DehackedThing *LookupThing(int32_t mt_num);
// One past the highest mt_num that this patch or an earlier one gave a copy.
int32_t GetThingNumberBound();
int32_t CountMarkedThings();
// The mt_num of the served row of that DDF name (with its '*' for attacks); -1 when none.
int32_t GetThingTableNumber(const char *name);

// The DDF name: the row's (with its '*'), "MT_EXTRA%02d" for 150..249, else "DEHACKED_%d"
// of the DeHackEd number. An owned text.
std::string GetThingName(int32_t mt_num);
int32_t GetThingMbf21Flags(int32_t mt_num);

void SetPlayerHealth(int32_t value);
// The most a missile of that damage does: eight times the damage, held within 32 bits.
int32_t GetMaximumDamage(int32_t damage);
void MarkMonstersForInfighting();
void MarkSpawnableThing(int32_t mt_num);  // only above 138
bool IsUsableSpawnType(int32_t mt_num);

// The lowest Height (16.16) a thing may be given: the things writer writes heights with one
// decimal, so anything lower would reach the engine as a body of no height, which its
// movement code cannot take (a thing's top must lie above its bottom). A Width of 0 it takes.
constexpr int32_t kLowestThingHeight = 3277;  // 0.05 units, written as 0.1
bool AcceptsThingHeight(int32_t value);

// The [Thing] field handlers for the active thing (the section's number N is mt_num N - 1).
// A Height below kLowestThingHeight is refused with the field checks' warning.
void SetThingField(int32_t mt_num, const char *field_name, int value);
void SetThingBits(int32_t mt_num, const char *text);
void SetThingMbf21Bits(int32_t mt_num, const char *text);

struct FlagMnemonic
{
    const char *mnemonic;
    uint32_t mask;
    const char *ddf_special;  // null: accepted, but writes no DDF special
};
extern const FlagMnemonic thing_flag_mnemonics[];
extern const int kTotalThingFlagMnemonics;
extern const FlagMnemonic mbf21_flag_mnemonics[];
extern const int kTotalMbf21FlagMnemonics;

// The mnemonics and numbers of a Bits text OR-ed together.
uint32_t ParseBitsValue(const char *text, const FlagMnemonic *table, int table_size);

// The monster heuristic; with_action_flags adds the chase and fall scores of the written
// states (action_flags of the state output).
bool IsMonsterLike(const DehackedThing &thing, int player, bool with_action_flags);
// The SPECIAL (or PROJECTILE_SPECIAL) line and the lines the flags imply, of the entry.
void WriteThingFlags(const DehackedThing &entry, int32_t mt_num, int player);

// The misc value "Monsters Infight" the flags writer reads (221 makes monsters infight).
// Set by the misc conversion.
extern int32_t monsters_infight;

void ClearThings();
void FreeThings();
// The working copies of a converted patch become the things the next patch starts from.
void KeepThingChanges();
// The next patch starts from the served table again.
void ResetThingTable();
