// The thing table, its working copies, the [Thing] fields and the flag lines.

#include "dehacked/deh_things.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_patch.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_state_groups.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Holds the things a DeHackEd patch edits and turns their flags into DDF lines. A thing is looked
// up in three layers: the current patch's working copy, then the carried copy left by an earlier
// patch, then the constant table built from the authored rows. The setters first mark a thing,
// which creates its working copy from the layers below, and then write into that copy.
// KeepThingChanges must run before ClearThings or FreeThings, because it reads the working copies
// those two drop. The monster heuristic can also read the action_flags shared with the state
// output, so the flag writer depends on that value being current for the thing.
std::vector<std::unique_ptr<DehackedThing>> thing_working_copies;
int32_t monsters_infight = 0;

namespace
{
// The things as the patches converted earlier in this start-up left them, by mt_num: a
// patch's working copies start from these, so each patch edits what the ones before it made.
std::vector<std::unique_ptr<DehackedThing>> thing_carried_copies;

// Null covers two cases: a number outside the list, and a slot inside it that no earlier patch
// filled, since growing the list leaves empty slots between used ones.
const DehackedThing *FindCarriedThing(int32_t mt_num)
{
    if (mt_num < 0 || static_cast<size_t>(mt_num) >= thing_carried_copies.size())
        return nullptr;
    return thing_carried_copies[static_cast<size_t>(mt_num)].get();
}

// A row as authored: sounds by table name, the fields the served game leaves at their
// defaults left out.
struct ThingRow
{
    // The rows are initialised by position, so the order of these members must match the order of
    // the values in the included table. Moving one would silently shift numbers into the wrong
    // fields wherever the types still fit.
    const char *name;
    int32_t doomednum;
    int32_t spawnstate;
    int32_t spawnhealth;
    int32_t seestate;
    const char *seesound;
    int32_t reactiontime;
    const char *attacksound;
    int32_t painstate;
    int32_t painchance;
    const char *painsound;
    int32_t meleestate;
    int32_t missilestate;
    int32_t deathstate;
    int32_t xdeathstate;
    const char *deathsound;
    int32_t speed;
    int32_t radius;
    int32_t height;
    int32_t mass;
    int32_t damage;
    const char *activesound;
    uint32_t flags;
    uint32_t mbf21_flags;
    int32_t raisestate;
};

const ThingRow kThingRows[] = {
#include "dehacked/deh_thing_table.inc"
};
// A row's position is its mt_num, and GetThingTableRow indexes by it without a check. A missing
// row would shift every later thing and leave the last number past the end.
static_assert(sizeof(kThingRows) / sizeof(kThingRows[0]) ==
                  kTotalDehackedMapObjectTypesPortCompatibility,
              "one row per served thing");

// These are mt_num values, one below the DeHackEd number: the fog at 39 is Thing 40 in a patch.
constexpr int32_t kTeleportFog = 39;
constexpr int32_t kTeleportFlash = 41;
constexpr int32_t kSpawnFire = 29;
constexpr int32_t kBrainCube = 28;
constexpr int32_t kFirstExtraThing = 150;
constexpr int32_t kLastExtraThing = 249;
constexpr int32_t kLastTableSpawnExemption = 138;  // MarkSpawnableThing marks from 139 on

// Tries the numbers from 1 upward until the table name matches exactly, case included. An empty
// name means no sound and gives 0. The first number without a table name ends the search with an
// error, so a gap in the sound table would hide the sounds after it.
int32_t SoundNumberOf(const char *name)
{
    if (name[0] == 0)
        return 0;
    for (int32_t number = 1;; number++)
    {
        const std::string table_name = SoundTableName(number);
        if (table_name.empty())
            ExitWithError("Dehacked: Error - thing table names unknown sound %s\n", name);
        if (table_name == name)
            return number;
    }
}

// Sounds become numbers here, and the fields a row does not carry get their defaults. These differ
// from those in BlankNewThing: a table thing has fast_speed and melee_range 0 and dropped_item -1,
// while a new thing has -2, -2 and 0. The two must therefore not share one set of defaults.
DehackedThing ThingFromRow(const ThingRow &row)
{
    DehackedThing thing{};
    CopyTextBounded(thing.name, row.name, static_cast<int>(sizeof(thing.name)) - 1);
    thing.doomednum = row.doomednum;
    thing.spawnstate = row.spawnstate;
    thing.spawnhealth = row.spawnhealth;
    thing.seestate = row.seestate;
    thing.seesound = SoundNumberOf(row.seesound);
    thing.reactiontime = row.reactiontime;
    thing.attacksound = SoundNumberOf(row.attacksound);
    thing.painstate = row.painstate;
    thing.painchance = row.painchance;
    thing.painsound = SoundNumberOf(row.painsound);
    thing.meleestate = row.meleestate;
    thing.missilestate = row.missilestate;
    thing.deathstate = row.deathstate;
    thing.xdeathstate = row.xdeathstate;
    thing.deathsound = SoundNumberOf(row.deathsound);
    thing.speed = row.speed;
    thing.radius = row.radius;
    thing.height = row.height;
    thing.mass = row.mass;
    thing.damage = row.damage;
    thing.activesound = SoundNumberOf(row.activesound);
    // The cast keeps the bit pattern, so a mask such as 0x80000000 is stored as a negative number.
    // Code that tests flags casts back to uint32_t first.
    thing.flags = static_cast<int32_t>(row.flags);
    thing.mbf21_flags = static_cast<int32_t>(row.mbf21_flags);
    thing.infight_group = -2;
    thing.proj_group = -2;
    thing.splash_group = -2;
    thing.rip_sound = 0;
    thing.fast_speed = 0;
    thing.melee_range = 0;
    thing.gib_health = 0;
    thing.dropped_item = -1;
    thing.pickup_width = 0;
    thing.projectile_pass_height = 0;
    thing.fullbright = 0;
    thing.blood_color = 0;
    thing.raisestate = row.raisestate;
    return thing;
}

const std::vector<DehackedThing> &ThingTable()
{
    // Built on first use, because the rows need the sound names; an unknown sound therefore stops
    // the program at the first table access. The vector is not changed afterwards, so references
    // to its rows stay valid.
    static const std::vector<DehackedThing> table = []
    {
        std::vector<DehackedThing> rows;
        rows.reserve(kTotalDehackedMapObjectTypesPortCompatibility);
        for (const ThingRow &row : kThingRows)
            rows.push_back(ThingFromRow(row));
        return rows;
    }();
    return table;
}

// With doomednum -1 a new thing cannot pass IsMonsterLike until a patch gives it an ID # of at
// least 1.
DehackedThing BlankNewThing()
{
    DehackedThing thing{};
    CopyTextBounded(thing.name, "X", static_cast<int>(sizeof(thing.name)) - 1);
    thing.doomednum = -1;
    thing.infight_group = -2;
    thing.proj_group = -2;
    thing.splash_group = -2;
    thing.fast_speed = -2;
    thing.melee_range = -2;
    return thing;
}

// Maps a patch's field name to the place of the value in DehackedThing and to the kind of check it
// gets. Some names differ from the member they reach: "Width" lands in radius and "Far attack
// frame" in missilestate. The row with the null name closes the table and must stay last.
const FieldReference kThingFields[] = {
    {"ID #", offsetof(DehackedThing, doomednum), kFieldPlain},
    {"Initial frame", offsetof(DehackedThing, spawnstate), kFieldFrame},
    {"Hit points", offsetof(DehackedThing, spawnhealth), kFieldPositive},
    {"First moving frame", offsetof(DehackedThing, seestate), kFieldFrame},
    {"Alert sound", offsetof(DehackedThing, seesound), kFieldSound},
    {"Reaction time", offsetof(DehackedThing, reactiontime), kFieldNonNegative},
    {"Attack sound", offsetof(DehackedThing, attacksound), kFieldSound},
    {"Injury frame", offsetof(DehackedThing, painstate), kFieldFrame},
    {"Pain chance", offsetof(DehackedThing, painchance), kFieldNonNegative},
    {"Pain sound", offsetof(DehackedThing, painsound), kFieldSound},
    {"Close attack frame", offsetof(DehackedThing, meleestate), kFieldFrame},
    {"Far attack frame", offsetof(DehackedThing, missilestate), kFieldFrame},
    {"Death frame", offsetof(DehackedThing, deathstate), kFieldFrame},
    {"Exploding frame", offsetof(DehackedThing, xdeathstate), kFieldFrame},
    {"Death sound", offsetof(DehackedThing, deathsound), kFieldSound},
    {"Speed", offsetof(DehackedThing, speed), kFieldNonNegative},
    {"Width", offsetof(DehackedThing, radius), kFieldNonNegative},
    {"Height", offsetof(DehackedThing, height), kFieldNonNegative},
    {"Mass", offsetof(DehackedThing, mass), kFieldNonNegative},
    {"Missile damage", offsetof(DehackedThing, damage), kFieldNonNegative},
    {"Action sound", offsetof(DehackedThing, activesound), kFieldSound},
    {"Bits", offsetof(DehackedThing, flags), kFieldBits},
    {"MBF21 Bits", offsetof(DehackedThing, mbf21_flags), kFieldBits},
    {"Infighting group", offsetof(DehackedThing, infight_group), kFieldNonNegative},
    {"Projectile group", offsetof(DehackedThing, proj_group), kFieldPlain},
    {"Splash group", offsetof(DehackedThing, splash_group), kFieldNonNegative},
    {"Rip sound", offsetof(DehackedThing, rip_sound), kFieldSound},
    {"Fast speed", offsetof(DehackedThing, fast_speed), kFieldNonNegative},
    {"Melee range", offsetof(DehackedThing, melee_range), kFieldNonNegative},
    {"Gib health", offsetof(DehackedThing, gib_health), kFieldPlain},
    {"Dropped item", offsetof(DehackedThing, dropped_item), kFieldNonNegative},
    {"Pickup width", offsetof(DehackedThing, pickup_width), kFieldNonNegative},
    {"Projectile pass height", offsetof(DehackedThing, projectile_pass_height), kFieldNonNegative},
    {"Fullbright", offsetof(DehackedThing, fullbright), kFieldNonNegative},
    {"Blood color", offsetof(DehackedThing, blood_color), kFieldNonNegative},
    {"Respawn frame", offsetof(DehackedThing, raisestate), kFieldFrame},
    {nullptr, 0, kFieldPlain},
};

bool IsBitsSeparator(char c)
{
    return c == '+' || c == '|' || c == ',' || c == ' ' || c == '\t' || c == '\f' || c == '\r';
}

// A number as %i reads it: decimal, hexadecimal after "0x", octal after a leading 0; the
// whole token must be used. 32-bit two's complement, as the flag fields store it.
bool ReadBitsNumber(const std::string &token, uint32_t &value)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    const long long number = std::strtoll(token.c_str(), &end, 0);
    // Refuses a token with no digits, one with characters left over such as "12abc", and one too
    // large for 64 bits.
    if (end == token.c_str() || *end != 0 || errno != 0)
        return false;
    // Parsing in 64 bits lets 2147483648 through as bit 31. The cast keeps the low 32 bits: -1
    // becomes 0xFFFFFFFF, and 0x100000001 becomes 1.
    value = static_cast<uint32_t>(number);
    return true;
}
}  // namespace

// clang-format off
const FlagMnemonic thing_flag_mnemonics[] = {
    {"SPECIAL",      0x1,        "SPECIAL"},
    {"SOLID",        0x2,        "SOLID"},
    {"SHOOTABLE",    0x4,        "SHOOTABLE"},
    {"NOSECTOR",     0x8,        "NOSECTOR"},
    {"NOBLOCKMAP",   0x10,       "NOBLOCKMAP"},
    {"AMBUSH",       0x20,       "AMBUSH"},
    {"JUSTHIT",      0,          nullptr},
    {"JUSTATTACKED", 0,          nullptr},
    {"SPAWNCEILING", 0x100,      "SPAWNCEILING"},
    {"NOGRAVITY",    0x200,      "NOGRAVITY"},
    {"DROPOFF",      0x400,      "DROPOFF"},
    {"PICKUP",       0x800,      "PICKUP"},
    {"NOCLIP",       0x1000,     "NOCLIP"},
    {"SLIDE",        0x2000,     "SLIDER"},
    {"FLOAT",        0x4000,     "FLOAT"},
    {"TELEPORT",     0x8000,     "TELEPORT"},
    {"MISSILE",      0x10000,    "MISSILE"},
    {"DROPPED",      0x20000,    "DROPPED"},
    {"SHADOW",       0x40000,    "FUZZY"},
    {"NOBLOOD",      0x80000,    "DAMAGESMOKE"},
    {"CORPSE",       0x100000,   "CORPSE"},
    {"INFLOAT",      0,          nullptr},
    {"COUNTKILL",    0x400000,   "COUNT_AS_KILL"},
    {"COUNTITEM",    0x800000,   "COUNT_AS_ITEM"},
    {"SKULLFLY",     0x1000000,  "SKULLFLY"},
    {"NOTDMATCH",    0x2000000,  "NODEATHMATCH"},
    {"TRANSLATION1", 0x4000000,  nullptr},
    {"TRANSLATION2", 0x8000000,  nullptr},
    {"TRANSLATION",  0x4000000,  nullptr},
    {"TOUCHY",       0x10000000, "TOUCHY"},
    {"BOUNCES",      0x20000000, "BOUNCE"},
    {"FRIEND",       0x40000000, nullptr},
    {"TRANSLUCENT",  0x80000000, nullptr},
    {"TRANSLUC50",   0x80000000, nullptr},
    {"UNUSED1",      0x8000000,  nullptr},
    {"UNUSED2",      0x10000000, nullptr},
    {"UNUSED3",      0x20000000, nullptr},
    {"UNUSED4",      0x40000000, nullptr},
};
// In the table above, a mask of 0 makes a mnemonic accepted without effect, so JUSTHIT gives no
// warning. Several mnemonics share a mask, as TOUCHY and UNUSED2 do, but at most one row of each
// mask has a DDF special. That keeps WriteThingFlags from listing two specials for one bit.
const int kTotalThingFlagMnemonics = sizeof(thing_flag_mnemonics) / sizeof(thing_flag_mnemonics[0]);

// The row order is also the order in which WriteThingFlags lists the specials; it does not follow
// the mask values.
const FlagMnemonic mbf21_flag_mnemonics[] = {
    {"LOGRAV",         0x1,     "LOGRAV"},
    {"DMGIGNORED",     0x4,     "NEVERTARGETED"},
    {"NORADIUSDMG",    0x8,     "EXPLODE_IMMUNE"},
    {"RANGEHALF",      0x40,    "TRIGGER_HAPPY"},
    {"NOTHRESHOLD",    0x80,    "NOGRUDGE"},
    {"BOSS",           0x200,   "BOSSMAN"},
    {"RIP",            0x20000, "BORE"},
    {"FULLVOLSOUNDS",  0x40000, "ALWAYS_LOUD"},
    {"HIGHERMPROB",    0x20,    "HIGHERMPROB"},
    {"SHORTMRANGE",    0x2,     "SHORTMRANGE"},
    {"LONGMELEE",      0x100,   "LONGMELEE"},
    {"FORCERADIUSDMG", 0x10,    "FORCERADIUSDMG"},
    {"MAP07BOSS1",     0x400,   nullptr},
    {"MAP07BOSS2",     0x800,   nullptr},
    {"E1M8BOSS",       0x1000,  nullptr},
    {"E2M8BOSS",       0x2000,  nullptr},
    {"E3M8BOSS",       0x4000,  nullptr},
    {"E4M6BOSS",       0x8000,  nullptr},
    {"E4M8BOSS",       0x10000, nullptr},
};
const int kTotalMbf21FlagMnemonics = sizeof(mbf21_flag_mnemonics) / sizeof(mbf21_flag_mnemonics[0]);
// clang-format on

const DehackedThing &GetThingTableRow(int32_t mt_num)
{
    // There is no range check: the number must be 0 to 145. A negative one would turn into a huge
    // index.
    return ThingTable()[static_cast<size_t>(mt_num)];
}

// Asking for a copy is what marks a thing for writing, so code that just reads should use
// LookupThing. The pointer survives later growth of the list, since the list holds owning pointers
// and not the things themselves; it ends with ClearThings or FreeThings.
DehackedThing *GetThingWorkingCopy(int32_t mt_num)
{
    // The message adds 1 to show the DeHackEd number the patch author used.
    if (mt_num < 0 || mt_num > kLastThingNumber)
        ExitWithError("Dehacked: Error - thing number %d out of range\n", mt_num + 1);
    if (static_cast<size_t>(mt_num) >= thing_working_copies.size())
        thing_working_copies.resize(static_cast<size_t>(mt_num) + 1);
    // This reference must be taken after the resize, which may move the slots.
    std::unique_ptr<DehackedThing> &entry = thing_working_copies[static_cast<size_t>(mt_num)];
    if (!entry)
    {
        // The carried thing is copied, not shared, so edits of a patch that is not kept leave the
        // earlier state as it was.
        const DehackedThing *carried = FindCarriedThing(mt_num);
        if (carried != nullptr)
            entry = std::make_unique<DehackedThing>(*carried);
        else if (mt_num < kTotalDehackedMapObjectTypesPortCompatibility)
            entry = std::make_unique<DehackedThing>(GetThingTableRow(mt_num));
        else
            entry = std::make_unique<DehackedThing>(BlankNewThing());
    }
    return entry.get();
}

// The dragging happens here and not in GetThingWorkingCopy, which is why the setters call this
// first. The recursion goes one level deep, as neither dragged thing drags another.
void MarkThing(int32_t mt_num)
{
    if (mt_num == kTeleportFog)
        MarkThing(kTeleportFlash);
    if (mt_num == kSpawnFire)
        MarkThing(kBrainCube);
    GetThingWorkingCopy(mt_num);
}

// Follows the same layers as GetThingWorkingCopy but creates nothing, so looking at a thing does
// not cause it to be written. A pointer taken before the thing is marked still shows the carried
// or table values after the working copy is edited.
const DehackedThing *LookupThing(int32_t mt_num)
{
    if (mt_num < 0)
        return nullptr;
    if (static_cast<size_t>(mt_num) < thing_working_copies.size() &&
        thing_working_copies[static_cast<size_t>(mt_num)])
        return thing_working_copies[static_cast<size_t>(mt_num)].get();
    const DehackedThing *carried = FindCarriedThing(mt_num);
    if (carried != nullptr)
        return carried;
    if (mt_num < kTotalDehackedMapObjectTypesPortCompatibility)
        return &GetThingTableRow(mt_num);
    return nullptr;
}

int32_t GetThingNumberBound()
{
    // This is 0 when no patch has touched a thing, and it can be below the table size, so it is no
    // bound for walking the table. Slots under it may be empty.
    return static_cast<int32_t>(std::max(thing_working_copies.size(), thing_carried_copies.size()));
}

int32_t CountMarkedThings()
{
    int32_t count = 0;
    for (const std::unique_ptr<DehackedThing> &entry : thing_working_copies)
        count += entry ? 1 : 0;
    return count;
}

// For example, 150 gives "MT_EXTRA00" and 249 gives "MT_EXTRA99", while 146, which lies between
// the table and the extra range, gives "DEHACKED_147".
std::string GetThingName(int32_t mt_num)
{
    if (mt_num >= 0 && mt_num < kTotalDehackedMapObjectTypesPortCompatibility)
        return GetThingTableRow(mt_num).name;
    if (mt_num >= kFirstExtraThing && mt_num <= kLastExtraThing)
        return FormatText("MT_EXTRA%02d", mt_num - kFirstExtraThing);
    return FormatText("DEHACKED_%d", mt_num + 1);
}

// The comparison is exact, case included, and a name without its '*' does not find the attack row.
int32_t GetThingTableNumber(const char *name)
{
    for (int32_t mt_num = 0; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
        if (std::strcmp(GetThingTableRow(mt_num).name, name) == 0)
            return mt_num;
    return -1;
}

int32_t GetThingMbf21Flags(int32_t mt_num)
{
    const DehackedThing *thing = LookupThing(mt_num);
    return thing != nullptr ? thing->mbf21_flags : 0;
}

void SetPlayerHealth(int32_t value)
{
    MarkThing(0);
    GetThingWorkingCopy(0)->spawnhealth = value;
}

// WriteThingFlags adds the infighting specials just for things that are written, so the likely
// monsters must be marked. The choice reads the table rows, not the patched copies, and runs
// without action flags. Thing 0 is left out, as are attacks and things without a positive ID #.
void MarkMonstersForInfighting()
{
    for (int32_t mt_num = 1; mt_num < kTotalDehackedMapObjectTypesPortCompatibility; mt_num++)
    {
        const DehackedThing &row = GetThingTableRow(mt_num);
        if (row.doomednum <= 0 || row.name[0] == '*')
            continue;
        if ((row.flags & kMF_COUNTKILL) != 0 || IsMonsterLike(row, 0, false))
            MarkThing(mt_num);
    }
}

// Numbers up to 138, negative ones included, pass without effect, so they do not reach the range
// error in GetThingWorkingCopy.
void MarkSpawnableThing(int32_t mt_num)
{
    if (mt_num > kLastTableSpawnExemption)
        MarkThing(mt_num);
}

// A number above the table is usable as soon as some patch gave it a copy, even if its doomednum
// is still -1. A table thing must not be an attack and needs a positive doomednum, read from its
// patched state.
bool IsUsableSpawnType(int32_t mt_num)
{
    if (mt_num < 0)
        return false;
    if (mt_num >= kTotalDehackedMapObjectTypesPortCompatibility)
        return LookupThing(mt_num) != nullptr;
    const DehackedThing &thing = *LookupThing(mt_num);
    if (thing.name[0] == '*')
        return false;
    return thing.doomednum > 0;
}

int32_t GetMaximumDamage(int32_t damage)
{
    // The product is formed in 64 bits because it can leave the 32-bit range: 300000000 times 8 is
    // 2400000000, which is then held at 2147483647.
    const int64_t maximum = static_cast<int64_t>(damage) * 8;
    return static_cast<int32_t>(std::clamp<int64_t>(maximum, INT32_MIN, INT32_MAX));
}

bool AcceptsThingHeight(int32_t value)
{
    return value >= kLowestThingHeight;
}

void SetThingField(int32_t mt_num, const char *field_name, int value)
{
    // Marking comes before the checks, so a thing named with a refused value or an unknown field
    // is still written.
    MarkThing(mt_num);
    // A height of 3276 is refused and 3277 accepted. The early return leaves the earlier height in
    // place.
    if (CompareTextNoCase(field_name, "Height") == 0 && !AcceptsThingHeight(value))
    {
        PrintDebug("Dehacked: Warning - Line %d: bad value '%d' for Height [patch %s]\n",
                   PatchLineNumber(), value, DehackedSourceName().c_str());
        return;
    }
    if (!ParseField(kThingFields, field_name, GetThingWorkingCopy(mt_num), value))
        PrintDebug("Dehacked: Warning - UNKNOWN THING FIELD: %s\n", field_name);
}

// Splits the text at separators and ORs the tokens together: "SOLID+SHOOTABLE 0x400" gives 0x2,
// 0x4 and 0x400, so 0x406. A bad token is warned about and skipped while the rest still count. An
// empty text gives 0. As '+' separates, it cannot serve as a sign.
uint32_t ParseBitsValue(const char *text, const FlagMnemonic *table, int table_size)
{
    uint32_t result = 0;
    const char *cursor = text;
    while (*cursor != 0)
    {
        if (IsBitsSeparator(*cursor))
        {
            cursor++;
            continue;
        }
        const char *start = cursor;
        while (*cursor != 0 && !IsBitsSeparator(*cursor))
            cursor++;
        const std::string token(start, static_cast<size_t>(cursor - start));
        // The first character decides the reading: a digit or a minus makes the token a number,
        // anything else is looked up as a mnemonic.
        if ((token[0] >= '0' && token[0] <= '9') || token[0] == '-')
        {
            uint32_t value = 0;
            if (ReadBitsNumber(token, value))
                result |= value;
            else
                PrintDebug("Dehacked: Warning - Line %d: unreadable BITS value: %s\n",
                           PatchLineNumber(), token.c_str());
            continue;
        }
        int index = 0;
        while (index < table_size && CompareTextNoCase(table[index].mnemonic, token) != 0)
            index++;
        if (index < table_size)
            result |= table[index].mask;
        else
            PrintDebug("Dehacked: Warning - Line %d: unknown BITS mnemonic: %s\n",
                       PatchLineNumber(), token.c_str());
    }
    return result;
}

// The parsed value replaces the whole flag word. A line naming just SOLID therefore drops all the
// flags the thing had before.
void SetThingBits(int32_t mt_num, const char *text)
{
    MarkThing(mt_num);
    GetThingWorkingCopy(mt_num)->flags =
        static_cast<int32_t>(ParseBitsValue(text, thing_flag_mnemonics, kTotalThingFlagMnemonics));
}

void SetThingMbf21Bits(int32_t mt_num, const char *text)
{
    MarkThing(mt_num);
    GetThingWorkingCopy(mt_num)->mbf21_flags =
        static_cast<int32_t>(ParseBitsValue(text, mbf21_flag_mnemonics, kTotalMbf21FlagMnemonics));
}

// COUNTKILL settles the matter at once, and an item flag rules the thing out; otherwise traits add
// up to a score. Solid, shootable, pain frame and death frame give 25 + 72 + 91 + 72 = 260, below
// 300; a positive speed adds 87, and 347 passes. With action flags the bar is 370, so the same
// thing also needs the chase action (425) or the fall action (408). That mode reads the shared
// action_flags, which must already describe this thing's states.
bool IsMonsterLike(const DehackedThing &thing, int player, bool with_action_flags)
{
    if (player > 0 || thing.doomednum < 1 || thing.name[0] == '*')
        return false;
    const uint32_t flags = static_cast<uint32_t>(thing.flags);
    if ((flags & kMF_COUNTKILL) != 0)
        return true;
    if ((flags & (kMF_SPECIAL | kMF_COUNTITEM)) != 0)
        return false;
    struct ScoreRule
    {
        bool holds;
        int score;
    };
    const ScoreRule rules[] = {
        {(flags & kMF_SOLID) != 0, 25},
        {(flags & kMF_SHOOTABLE) != 0, 72},
        {thing.painstate != 0, 91},
        {thing.meleestate != 0 || thing.missilestate != 0, 91},
        {thing.deathstate != 0, 72},
        {thing.raisestate != 0, 31},
        {thing.speed > 0, 87},
        {with_action_flags && (action_flags & kActionFlagChase) != 0, 78},
        {with_action_flags && (action_flags & kActionFlagFall) != 0, 61},
    };
    int score = 0;
    for (const ScoreRule &rule : rules)
        score += rule.holds ? rule.score : 0;
    return score >= (with_action_flags ? 370 : 300);
}

void WriteThingFlags(const DehackedThing &entry, int32_t mt_num, int player)
{
    // raw keeps the thing's own flags for the bounce, palette, translucency and side tests below.
    // listed is the adjusted set that feeds the SPECIAL line: a player gains SLIDE, other things
    // lose PICKUP, and a negative mass adds the two ceiling flags.
    const uint32_t raw = static_cast<uint32_t>(entry.flags);
    uint32_t listed = player > 0 ? (raw | kMF_SLIDE) : (raw & ~kMF_PICKUP);
    if (mt_num == kTeleportFlash)
        listed &= ~kMF_NOSECTOR;
    if (entry.mass < 0)
        listed |= kMF_SPAWNCEILING | kMF_NOGRAVITY;

    const bool monster = IsMonsterLike(entry, player, true);
    const bool infighting = monster && monsters_infight == 221;

    std::vector<const char *> items;
    for (int index = 0; index < kTotalThingFlagMnemonics; index++)
    {
        const FlagMnemonic &row = thing_flag_mnemonics[index];
        if ((row.mask & listed) != 0 && row.ddf_special != nullptr)
            items.push_back(row.ddf_special);
    }
    const uint32_t mbf21 = static_cast<uint32_t>(entry.mbf21_flags);
    for (int index = 0; index < kTotalMbf21FlagMnemonics; index++)
    {
        const FlagMnemonic &row = mbf21_flag_mnemonics[index];
        if ((row.mask & mbf21) != 0 && row.ddf_special != nullptr)
            items.push_back(row.ddf_special);
    }
    // One item carries two specials with their own comma; the joining loop adds commas just
    // between items.
    if (infighting)
        items.push_back("DISLOYAL,ATTACK_HURTS");
    if (monster)
        items.push_back("MONSTER");
    // The test for a missing SHOOTABLE flag prevents a repeat, as the table loop has already
    // listed the special when the flag is set.
    if ((raw & kMF_BOUNCES) != 0 && (raw & kMF_SHOOTABLE) == 0)
        items.push_back("SHOOTABLE");
    // Added without a condition, so the list is not empty and the line has at least one special.
    items.push_back("DEHACKED_COMPAT");

    WAD_Printf(entry.name[0] == '*' ? "PROJECTILE_SPECIAL = " : "SPECIAL = ");
    for (size_t index = 0; index < items.size(); index++)
        WAD_Printf("%s%s", index == 0 ? "" : ",", items[index]);
    WAD_Printf(";\n");

    // The translation field is two bits wide, so its masked value picks one of three remaps, and
    // zero writes none. This is why the translation mnemonics have no DDF special in the table.
    switch (raw & kMF_TRANSLATION)
    {
        case 0x04000000:
            WAD_Printf("PALETTE_REMAP = PLAYER_DK_GREY;\n");
            break;
        case 0x08000000:
            WAD_Printf("PALETTE_REMAP = PLAYER_BROWN;\n");
            break;
        case 0x0C000000:
            WAD_Printf("PALETTE_REMAP = PLAYER_DULL_RED;\n");
            break;
        default:
            break;
    }
    if ((raw & kMF_TRANSLUCENT) != 0)
        WAD_Printf("TRANSLUCENCY = 50%%;\n");
    if ((raw & kMF_FRIEND) != 0 && player == 0)
        WAD_Printf("SIDE = 16777215;\n");
}

// The carried copies stay, so the next patch still builds on the earlier ones. Changes not yet
// passed to KeepThingChanges are lost.
void ClearThings()
{
    thing_working_copies.clear();
    ClearScratchAttacks();
}

// Merges the patch into the carried list. If an earlier patch changed thing 5 and this one just
// thing 9, slot 5 is empty here and its carried copy stays. The things are copied, not moved, so
// the working copies remain usable until they are cleared.
void KeepThingChanges()
{
    if (thing_carried_copies.size() < thing_working_copies.size())
        thing_carried_copies.resize(thing_working_copies.size());
    for (size_t mt_num = 0; mt_num < thing_working_copies.size(); mt_num++)
    {
        if (thing_working_copies[mt_num])
            thing_carried_copies[mt_num] =
                std::make_unique<DehackedThing>(*thing_working_copies[mt_num]);
    }
}

// Working copies that already exist keep their values; the reset shows when new ones are made.
void ResetThingTable()
{
    thing_carried_copies.clear();
    thing_carried_copies.shrink_to_fit();
}

// Unlike ClearThings, this also asks the list to give back its storage. The carried copies are
// left to ResetThingTable.
void FreeThings()
{
    thing_working_copies.clear();
    thing_working_copies.shrink_to_fit();
    ClearScratchAttacks();
}
