// Weapons, ammunition and misc values of the converter.

#include "dehacked/deh_weapons.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_patch.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// clang-format off
constexpr WeaponTable kServedWeaponTableRows = {{
    {"FIST",            5, -1, 1, 0, "f",     4,  3,  2,  5,  0, 0},
    {"PISTOL",          0, -1, 2, 2, "fr",    12, 11, 10, 13, 17, 0},
    {"SHOTGUN",         1, -1, 3, 3, nullptr, 20, 19, 18, 21, 30, 0},
    {"CHAINGUN",        0, -1, 4, 5, "r",     51, 50, 49, 52, 55, 0},
    {"ROCKET_LAUNCHER", 3, -1, 5, 6, "d",     59, 58, 57, 60, 63, 0},
    {"PLASMA_RIFLE",    2, -1, 6, 7, nullptr, 76, 75, 74, 77, 79, 0},
    {"BFG_9000",        2, -1, 7, 8, "d",     83, 82, 81, 84, 88, 0},
    {"CHAINSAW",        5, -1, 1, 1, "bt",    70, 69, 67, 71, 0, 0},
    {"SUPER_SHOTGUN",   1, -1, 3, 4, nullptr, 34, 33, 32, 35, 47, 0},
}};
// clang-format on
const WeaponTable kServedWeaponTable = kServedWeaponTableRows;
// The table that patches change. It starts as a copy of the same rows as kServedWeaponTable, which
// stays constant, and ResetWeaponTable restores it.
WeaponTable dehacked_weapon_table = kServedWeaponTableRows;

// Both arrays are indexed by type: 0 bullets, 1 shells, 2 cells, 3 rockets. They hold zeros until
// ResetAmmo has run, so it must come before any section is read.
int32_t ammo_maximum[kTotalAmmoValues];
int32_t ammo_clip[kTotalAmmoValues];
DehackedMisc misc_values;

namespace
{
constexpr int32_t kBfg = 6;
constexpr int32_t kChainsaw = 7;
constexpr int32_t kSuperShotgun = 8;
// Lies above the bits that have a patch word. WriteAmmoPerShot sets it for a weapon that needs
// ammunition but spends none.
constexpr int32_t kReallyUsesAmmoBit = 0x40;

const int32_t kDefaultAmmoMaximum[kTotalAmmoValues] = {200, 50, 300, 50};
const int32_t kDefaultAmmoClip[kTotalAmmoValues] = {10, 4, 20, 1};

// Weapons touched by the patch; WriteWeapons writes just these.
bool weapon_marks[kTotalWeapons];
// Ammunition types touched by the patch; MarkThingsForAmmo turns them into thing marks.
bool ammo_marks[kTotalAmmoValues];

// Maps the patch's field names to members of the weapon record, each with the kind of check its
// value needs. The row with a null name ends the list and must stay last.
const FieldReference kWeaponFields[] = {
    {"Ammo type", offsetof(DehackedWeapon, ammo_type), kFieldAmmo},
    {"Ammo per shot", offsetof(DehackedWeapon, ammo_per_shot), kFieldNonNegative},
    {"Deselect frame", offsetof(DehackedWeapon, deselect_state), kFieldFrame},
    {"Select frame", offsetof(DehackedWeapon, select_state), kFieldFrame},
    {"Bobbing frame", offsetof(DehackedWeapon, bobbing_state), kFieldFrame},
    {"Shooting frame", offsetof(DehackedWeapon, shooting_state), kFieldFrame},
    {"Firing frame", offsetof(DehackedWeapon, firing_state), kFieldFrame},
    {"MBF21 Bits", offsetof(DehackedWeapon, mbf21_bits), kFieldBits},
    {nullptr, 0, kFieldPlain},
};

// A misc value, its lowest accepted value and the things whose entries carry it. A row
// without a value is read and ignored.
struct MiscField
{
    const char *name;
    // Pointer to the member that holds the value; null for a field that is known but has no
    // counterpart here.
    int32_t DehackedMisc::*value;
    int32_t default_value;
    // A lower value from a patch is raised to this with a warning.
    int32_t minimum;
    // Unused places are null and skipped when marking.
    const char *marked_things[4];
};

// clang-format off
const MiscField kMiscFields[] = {
    {"Initial Bullets",   &DehackedMisc::initial_bullets,    50,  0, {"OUR_HERO"}},
    {"Max Health",        &DehackedMisc::max_health,         200, 1, {"HEALTH_POTION"}},
    {"Max Armor",         &DehackedMisc::max_armour,         200, 1,
     {"GREEN_ARMOUR", "BLUE_ARMOUR", "ARMOUR_HELMET", "MEGASPHERE"}},
    {"Green Armor Class", &DehackedMisc::green_armour_class, 1,   0, {"GREEN_ARMOUR"}},
    {"Blue Armor Class",  &DehackedMisc::blue_armour_class,  2,   0, {"BLUE_ARMOUR"}},
    {"Max Soulsphere",    &DehackedMisc::max_soulsphere,     200, 1, {"SOULSPHERE"}},
    // The served soulsphere gives 100 hit points (up to Max Soulsphere).
    {"Soulsphere Health", &DehackedMisc::soulsphere_health,  100, 1, {"SOULSPHERE"}},
    {"Megasphere Health", &DehackedMisc::megasphere_health,  200, 1, {"MEGASPHERE"}},
    {"God Mode Health",   nullptr, 0, 0, {}},
    {"IDFA Armor",        nullptr, 0, 0, {}},
    {"IDFA Armor Class",  nullptr, 0, 0, {}},
    {"IDKFA Armor",       nullptr, 0, 0, {}},
    {"IDKFA Armor Class", nullptr, 0, 0, {}},
};
// clang-format on

constexpr int32_t kDefaultBfgCellsPerShot = 40;
// The only two accepted settings of Monsters Infight are this one and the next.
constexpr int32_t kDefaultMonstersInfight = 202;
constexpr int32_t kInfightingMonsters = 221;

// The pickups of each ammunition type, by type 0 to 3.
const char *const kAmmoPickups[kTotalAmmoValues][2] = {
    {"CLIP", "BOX_OF_BULLETS"},
    {"SHELLS", "BOX_OF_SHELLS"},
    {"CELLS", "CELL_PACK"},
    {"ROCKET", "BOX_OF_ROCKETS"},
};

// The names come from the constant tables and calls of the converter itself, not from a patch, so
// an unknown one is a mistake in those and stops at the assertion.
void MarkThingNamed(const char *name)
{
    const int32_t mt_num = GetThingTableNumber(name);
    KRI_ASSERT(mt_num >= 0);
    MarkThing(mt_num);
}

void WarnBadMiscValue(const char *field_name, int value)
{
    PrintDebug("Dehacked: Warning - Bad value '%d' for MISC field: %s\n", value, field_name);
}

// The ammunition a weapon is made for; -1 for none (the chainsaw, the fist).
int32_t UsualAmmo(int32_t weapon)
{
    static const int32_t kUsual[kTotalWeapons] = {-1, 0, 1, 0, 3, 2, 2, -1, 1};
    return kUsual[weapon];
}

// Writes the cost of a shot and may add a bit to bits. It must therefore run before
// WriteWeaponFlagSpecials, which turns that bit into REALLY_USES_AMMO.
void WriteAmmoPerShot(int32_t weapon, const DehackedWeapon &info, int32_t &bits)
{
    const int32_t version = PatchDoomVersion();
    // The BFG has two sources for its cost. Patches of version 21 or 2021 may use Ammo per shot;
    // otherwise the misc value BFG Cells/Shot counts, which is 40 by default.
    if (weapon == kBfg)
    {
        if (info.ammo_type == kNoAmmoType)
        {
            WAD_Printf("AMMOPERSHOT = 0;\n");
        }
        else if ((version == 21 || version == 2021) && info.ammo_per_shot >= 0)
        {
            WAD_Printf("AMMOPERSHOT = %d;\n", info.ammo_per_shot);
            if (info.ammo_per_shot == 0)
                bits |= kReallyUsesAmmoBit;
        }
        else
        {
            WAD_Printf("AMMOPERSHOT = %d;\n", misc_values.bfg_cells_per_shot);
        }
        return;
    }
    // A negative value means the patch never set the field, and then the usual cost below is
    // written.
    if (info.ammo_per_shot >= 0)
    {
        WAD_Printf("AMMOPERSHOT = %d;\n", info.ammo_per_shot);
        // A cost of 0 alone would look like a weapon without ammunition, so the bit is added if it
        // has an ammunition type.
        if (info.ammo_per_shot == 0 && info.ammo_type != kNoAmmoType)
            bits |= kReallyUsesAmmoBit;
    }
    else
    {
        // No ammunition costs 0, the super shotgun takes 2 shells, and the others take 1.
        const int32_t usual = info.ammo_type == kNoAmmoType ? 0 : weapon == kSuperShotgun ? 2 : 1;
        WAD_Printf("AMMOPERSHOT = %d;\n", usual);
    }
}

// Tells what a weapon pickup should hold once its ammunition type differs from the usual one. A
// pistol changed to shells gets SHELLS(8), twice the default clip of 4. The fist and weapons
// without ammunition write nothing.
void WriteReplacedPickupAmmo(int32_t weapon, const DehackedWeapon &info)
{
    if (weapon == 0 || info.ammo_type < 0 || info.ammo_type >= kTotalAmmoValues ||
        info.ammo_type == UsualAmmo(weapon))
        return;
    WAD_Printf("DEH_REPLACE_PICKUP_AMMO = %s(%d);\n", GetAmmoName(info.ammo_type),
               2 * ammo_clip[info.ammo_type]);
}

// Lines come out in the order of kLetters, not in that of the string: "bt" gives NOTHRUST first
// and then FEEDBACK. A null string means no specials.
void WriteWeaponSpecials(const DehackedWeapon &info)
{
    static const struct
    {
        char letter;
        const char *line;
    } kLetters[] = {{'f', "FREE = TRUE;\n"},
                    {'r', "REFIRE_INACCURATE = TRUE;\n"},
                    {'d', "DANGEROUS = TRUE;\n"},
                    {'t', "NOTHRUST = TRUE;\n"},
                    {'b', "FEEDBACK = TRUE;\n"}};
    if (info.specials == nullptr)
        return;
    for (const auto &letter : kLetters)
        if (std::strchr(info.specials, letter.letter) != nullptr)
            WAD_Printf("%s", letter.line);
}

// Removes every bit it can name from its own copy, so whatever is left at the end is unknown and
// goes into the warning. 0x41 gives "NOTHRUST,REALLY_USES_AMMO".
void WriteWeaponFlagSpecials(int32_t weapon, int32_t bits)
{
    static const struct
    {
        int32_t bit;
        const char *name;
    } kBits[] = {{0x01, "NOTHRUST"},        {0x02, "SILENT_TO_MONSTERS"},
                 {0x04, "NOAUTOFIRE"},      {0x08, "FLEEMELEE"},
                 {0x10, "SWITCH"},          {0x20, "DANGEROUS"},
                 {0x40, "REALLY_USES_AMMO"}};
    std::string names;
    for (const auto &entry : kBits)
    {
        if ((bits & entry.bit) == 0)
            continue;
        // Puts a comma before each name except the first.
        names += names.empty() ? "" : ",";
        names += entry.name;
        bits &= ~entry.bit;
    }
    if (!names.empty())
        WAD_Printf("SPECIAL = %s;\n", names.c_str());
    if (bits != 0)
        PrintDebug("Dehacked: Warning - Unconverted flags 0x%08x in weapontype %d\n",
                   static_cast<uint32_t>(bits), weapon);
}

void WriteChainsawSounds(const DehackedWeapon &info)
{
    WAD_Printf("START_SOUND = \"%s\";\n", GetSoundReferenceName(10).c_str());
    // The idle sound belongs to the saw's own ready state 67; a patched chainsaw that rests in
    // another state does not hum.
    if (info.bobbing_state == 67)
        WAD_Printf("IDLE_SOUND = \"%s\";\n", GetSoundReferenceName(11).c_str());
    if (info.shooting_state == 72)
        WAD_Printf("ENGAGED_SOUND = \"%s\";\n", GetSoundReferenceName(12).c_str());
}

// Fills attack_slots as a side effect, which WriteWeaponAttack reads next. The seeds are the
// starting states of each label, and "udraf" gives the order in which the labels are written.
void WriteWeaponStates(const DehackedWeapon &info)
{
    std::vector<LabelSeed> seeds;
    // The flash label is seeded only if the firing chain really triggers a flash; otherwise its
    // states would be written without being used.
    if (ChainHasWeaponFlash(info.shooting_state))
        seeds.push_back(LabelSeed{'f', info.firing_state});
    seeds.push_back(LabelSeed{'a', info.shooting_state});
    seeds.push_back(LabelSeed{'r', info.bobbing_state});
    seeds.push_back(LabelSeed{'d', info.select_state});
    // Go by the labels rather than the member names: deselect_state starts the "u" chain and
    // select_state the "d" chain, as the patch fields are named the opposite way round.
    seeds.push_back(LabelSeed{'u', info.deselect_state});
    current_weap.active = true;
    current_weap.flash_state = info.firing_state;
    const bool written = WriteEntryStates(seeds, "udraf");
    // Has to be reset after writing, or the states of later entries would still be treated as
    // those of this weapon.
    current_weap = CurrentWeapon();
    if (!written)
        PrintDebug("Dehacked: Warning - Weapon [%s] has no states.\n", info.ddf_name);
}

// An entry has room for one attack, so the first filled slot wins and further ones only cause a
// warning. With no slot filled, as for a weapon whose states never attack, no line is written.
void WriteWeaponAttack(int32_t weapon, const DehackedWeapon &info)
{
    const std::string *first = nullptr;
    int filled = 0;
    for (const std::string &slot : attack_slots)
    {
        if (slot.empty())
            continue;
        filled++;
        if (first == nullptr)
            first = &slot;
    }
    if (first == nullptr)
        return;
    if (filled >= 2)
        PrintDebug("Dehacked: Warning - Multiple attacks used in weapon [%s]\n", info.ddf_name);
    WAD_Printf("\n");
    WAD_Printf("ATTACK = %s;\n", first->c_str());
    if (CompareTextNoCase(first->c_str(), "PLAYER_SAW") == 0 &&
        !(weapon == kChainsaw && info.shooting_state == 72))
        WAD_Printf("ENGAGED_SOUND = \"%s\";\n", GetSoundReferenceName(12).c_str());
}

void WriteWeaponEntry(int32_t weapon)
{
    KRI_ASSERT(0 <= weapon && weapon < kTotalWeapons);
    const DehackedWeapon &info = dehacked_weapon_table[weapon];
    // A copy, so that the bit added while writing does not end up in the weapon table.
    int32_t bits = info.mbf21_bits;
    WAD_Printf("[%s]\n", info.ddf_name);
    WAD_Printf("AMMOTYPE = %s;\n", GetAmmoName(info.ammo_type));
    WriteAmmoPerShot(weapon, info, bits);
    WriteReplacedPickupAmmo(weapon, info);
    WAD_Printf("AUTOMATIC = TRUE;\n");
    WAD_Printf("BINDKEY = %d;\n", info.bind_key);
    WAD_Printf("PRIORITY = %d;\n", info.priority);
    WriteWeaponSpecials(info);
    WriteWeaponFlagSpecials(weapon, bits);
    if (weapon == kChainsaw)
        WriteChainsawSounds(info);
    WriteWeaponStates(info);
    WriteWeaponAttack(weapon, info);
    WAD_Printf("\n");
}
}  // namespace

// Accepts types 0 to 3 and kNoAmmoType. Any other number ends the program, so values must be
// checked before they are stored.
const char *GetAmmoName(int32_t ammo_type)
{
    static const char *const kNames[kTotalAmmoValues] = {"BULLETS", "SHELLS", "CELLS", "ROCKETS"};
    if (ammo_type >= 0 && ammo_type < kTotalAmmoValues)
        return kNames[ammo_type];
    if (ammo_type == kNoAmmoType)
        return "NOAMMO";
    ExitWithError("Dehacked: Internal Error - Bad ammo type %d\n", ammo_type);
}

// The weapon is marked only if the field was accepted, so an unknown field name alone does not
// cause an entry to be written.
void SetWeaponField(int32_t weapon, const char *field_name, int value)
{
    KRI_ASSERT(0 <= weapon && weapon < kTotalWeapons);
    if (ParseField(kWeaponFields, field_name, &dehacked_weapon_table[weapon], value))
        MarkWeapon(weapon);
    else
        PrintDebug("Dehacked: Warning - UNKNOWN WEAPON FIELD: %s\n", field_name);
}

void SetWeaponMbf21Bits(int32_t weapon, const char *text)
{
    // The weapon flag words of MBF21 patches; the DDF specials they become are chosen by
    // WriteWeaponFlagSpecials.
    static const FlagMnemonic kWeaponFlagMnemonics[] = {
        {"NOTHRUST", 0x01, nullptr},       {"SILENT", 0x02, nullptr},
        {"NOAUTOFIRE", 0x04, nullptr},     {"FLEEMELEE", 0x08, nullptr},
        {"AUTOSWITCHFROM", 0x10, nullptr}, {"NOAUTOSWITCHTO", 0x20, nullptr},
    };
    KRI_ASSERT(0 <= weapon && weapon < kTotalWeapons);
    const uint32_t bits = ParseBitsValue(text, kWeaponFlagMnemonics,
                                         static_cast<int>(std::size(kWeaponFlagMnemonics)));
    // Stored as a number given to the field would be (kFieldBits).
    dehacked_weapon_table[weapon].mbf21_bits = static_cast<int32_t>(bits & 0x0FFFFFFF);
    // The mark is set even if the text gives no bits, since clearing the flags is a change too.
    MarkWeapon(weapon);
}

void NoteAmmoSectionWithoutValues(int32_t ammo)
{
    PrintDebug(
        "Dehacked: Warning - Line %d: Ammo %d carries no values, its fields are "
        "ignored.\n",
        PatchLineNumber(), ammo);
}

void SetAmmoField(int32_t ammo, const char *field_name, int value)
{
    if (ammo < 0 || ammo >= kTotalAmmoValues)
        return;  // warned once at the section's header
    int32_t *target = nullptr;
    if (CompareTextNoCase(field_name, "Max ammo") == 0)
        target = &ammo_maximum[ammo];
    else if (CompareTextNoCase(field_name, "Per ammo") == 0)
        target = &ammo_clip[ammo];
    // The name is checked before the value, so an unknown field is reported as such even when its
    // number is bad as well.
    if (target == nullptr)
    {
        PrintDebug("Dehacked: Warning - UNKNOWN AMMO FIELD: %s\n", field_name);
        return;
    }
    // May lower the value in place. If it refuses, the old amount stays and the type is not
    // marked.
    if (!LimitAmmoValue(field_name, value))
        return;
    *target = value;
    MarkAmmo(ammo);
}

// Negative values are refused with a warning, while large ones are cut without one: 20000 becomes
// 10000.
bool LimitAmmoValue(const char *field_name, int32_t &value)
{
    if (value < 0)
    {
        PrintDebug("Dehacked: Warning - Bad value '%d' for AMMO field: %s\n", value, field_name);
        return false;
    }
    if (value > 10000)
        value = 10000;
    return true;
}

// Handles three names by hand, because their values live outside kMiscFields or have effects of
// their own, and looks up the rest there. Names are compared without regard to case.
void SetMiscField(const char *field_name, int value)
{
    if (CompareTextNoCase(field_name, "Initial Health") == 0)
    {
        if (value > 0)
            SetPlayerHealth(value);
        else
            WarnBadMiscValue(field_name, value);
        return;
    }
    if (CompareTextNoCase(field_name, "BFG Cells/Shot") == 0)
    {
        if (value > 0)
        {
            misc_values.bfg_cells_per_shot = value;
            // The cost is written in the weapon's entry, so the BFG must be marked for the change
            // to show.
            MarkWeapon(kBfg);
        }
        else
        {
            WarnBadMiscValue(field_name, value);
        }
        return;
    }
    if (CompareTextNoCase(field_name, "Monsters Infight") == 0)
    {
        if (value == kDefaultMonstersInfight || value == kInfightingMonsters)
            monsters_infight = value;
        else
            WarnBadMiscValue(field_name, value);
        // Switching infighting on changes the entries of the monsters themselves, so they are
        // marked too.
        if (value == kInfightingMonsters)
            MarkMonstersForInfighting();
        return;
    }
    for (const MiscField &field : kMiscFields)
    {
        if (CompareTextNoCase(field.name, field_name) != 0)
            continue;
        // Known but ignored fields get a different message from unknown ones and mark nothing.
        if (field.value == nullptr)
        {
            PrintDebug("Dehacked: Warning - Ignoring MISC field: %s\n", field_name);
            return;
        }
        if (value < field.minimum)
        {
            WarnBadMiscValue(field_name, value);
            // The value is raised, not refused: Max Health 0 is stored as 1 and its things are
            // still marked. Initial Health and BFG Cells/Shot instead keep their old value when
            // the number is bad.
            value = field.minimum;
        }
        misc_values.*field.value = value;
        for (const char *thing : field.marked_things)
            if (thing != nullptr)
                MarkThingNamed(thing);
        return;
    }
    PrintDebug("Dehacked: Warning - UNKNOWN MISC FIELD: %s\n", field_name);
}

void MarkWeapon(int32_t weapon)
{
    KRI_ASSERT(0 <= weapon && weapon < kTotalWeapons);
    weapon_marks[weapon] = true;
}

void MarkAmmo(int32_t ammo)
{
    KRI_ASSERT(0 <= ammo && ammo < kTotalAmmoValues);
    ammo_marks[ammo] = true;
}

// Unlike MarkWeapon, this accepts any number and answers false for one outside the table.
bool IsWeaponMarked(int32_t weapon)
{
    return weapon >= 0 && weapon < kTotalWeapons && weapon_marks[weapon];
}

// Also clears the ammunition marks, so a reset type does not cause things to be written.
void ResetAmmo()
{
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
    {
        ammo_maximum[ammo] = kDefaultAmmoMaximum[ammo];
        ammo_clip[ammo] = kDefaultAmmoClip[ammo];
    }
    ClearAmmoMarks();
}

void ClearAmmoMarks()
{
    for (bool &mark : ammo_marks)
        mark = false;
}

void ResetMisc()
{
    for (const MiscField &field : kMiscFields)
        if (field.value != nullptr)
            misc_values.*field.value = field.default_value;
    // These two have no row in kMiscFields, so the loop above does not reach them.
    misc_values.bfg_cells_per_shot = kDefaultBfgCellsPerShot;
    monsters_infight = kDefaultMonstersInfight;
}

// Restores only the values; the marks stay until ClearWeaponMarks is called.
void ResetWeaponTable()
{
    dehacked_weapon_table = kServedWeaponTableRows;
}

void ClearWeaponMarks()
{
    for (bool &mark : weapon_marks)
        mark = false;
}

// Ammunition has no entry of its own, so its values travel in things. Marking type 3 marks
// OUR_HERO and BACKPACK, which list the limits, and then ROCKET and BOX_OF_ROCKETS. It has to run
// before the things are written.
void MarkThingsForAmmo()
{
    bool any = false;
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
    {
        if (!ammo_marks[ammo])
            continue;
        if (!any)
        {
            MarkThingNamed("OUR_HERO");
            MarkThingNamed("BACKPACK");
            any = true;
        }
        for (const char *pickup : kAmmoPickups[ammo])
            MarkThingNamed(pickup);
    }
}

// Opens the lump at the first marked weapon, so a patch that changes no weapon produces no weapons
// lump at all.
void WriteWeapons()
{
    bool any = false;
    for (int32_t weapon = 0; weapon < kTotalWeapons; weapon++)
    {
        if (!weapon_marks[weapon])
            continue;
        if (!any)
        {
            WAD_NewLump(18);
            WAD_Printf("<WEAPONS>\n\n");
            any = true;
        }
        WriteWeaponEntry(weapon);
    }
    if (any)
        WAD_Printf("\n");
}
