// Weapons, ammunition and misc values of the converter: the nine player weapons, the four
// ammunition types with their limits and clip amounts, and the misc values ([Misc]) that the
// pickups and the player entries are written with. Applies the [Weapon], [Ammo] and [Misc]
// fields, marks what changed and writes the weapons lump (DDF kind 18).
//
// The weapon table, the ammunition values and the misc values are changed in place and live
// for the whole start-up, so a change of one patch is seen by every later patch; only the
// weapon and ammunition marks are cleared when a conversion starts. ResetWeaponTable,
// ResetAmmo and ResetMisc go back to the served game's values.

#pragma once

#include <array>
#include <cstdint>

constexpr int32_t kTotalWeapons = 9;
constexpr int32_t kTotalAmmoTypes = 6;
constexpr int32_t kAmmoTypeUnused = 4;   // no usable ammunition type
constexpr int32_t kNoAmmoType = 5;       // the weapon takes no ammunition
constexpr int32_t kTotalAmmoValues = 4;  // only bullets, shells, cells and rockets carry values

// One weapon; the 32-bit fields are addressed by offset from the [Weapon] field table.
struct DehackedWeapon
{
    const char *ddf_name;
    int32_t ammo_type;
    int32_t ammo_per_shot;  // -1: not given
    int32_t bind_key;
    int32_t priority;
    const char *specials;    // the letters f r d t b, or null
    int32_t deselect_state;  // UP
    int32_t select_state;    // DOWN
    int32_t bobbing_state;   // READY
    int32_t shooting_state;  // ATTACK
    int32_t firing_state;    // FLASH
    int32_t mbf21_bits;
};

using WeaponTable = std::array<DehackedWeapon, kTotalWeapons>;
// The served game's weapons, and the table the patches of a run change (it starts as the
// served one and is never reset by a conversion).
extern const WeaponTable kServedWeaponTable;
extern WeaponTable dehacked_weapon_table;

extern int32_t ammo_maximum[kTotalAmmoValues];
extern int32_t ammo_clip[kTotalAmmoValues];

// The misc values the things output writes the pickups and the player with.
struct DehackedMisc
{
    int32_t initial_bullets;
    int32_t max_health;
    int32_t max_armour;
    int32_t green_armour_class;
    int32_t blue_armour_class;
    int32_t max_soulsphere;
    int32_t soulsphere_health;
    int32_t megasphere_health;
    int32_t bfg_cells_per_shot;
};
extern DehackedMisc misc_values;

// "BULLETS", "SHELLS", "CELLS", "ROCKETS" for 0 to 3, "NOAMMO" for 5; any other type is an
// internal error.
const char *GetAmmoName(int32_t ammo_type);

// The field handlers for the active weapon or ammunition, and the misc fields.
void SetWeaponField(int32_t weapon, const char *field_name, int value);
void SetAmmoField(int32_t ammo, const char *field_name, int value);
void SetMiscField(const char *field_name, int value);
// "MBF21 Bits" of a BEX [Weapon] as text: the weapon flag words (NOTHRUST, SILENT, NOAUTOFIRE,
// FLEEMELEE, AUTOSWITCHFROM, NOAUTOSWITCHTO) and numbers, joined by '+', '|' or blanks.
void SetWeaponMbf21Bits(int32_t weapon, const char *text);
// An ammunition amount as the field of that name takes it: above 10000 it is 10000; a
// negative one warns and is refused (false).
bool LimitAmmoValue(const char *field_name, int32_t &value);
// An [Ammo] header of number 4 or 5: such a section has no values, its fields are ignored.
void NoteAmmoSectionWithoutValues(int32_t ammo);

void MarkWeapon(int32_t weapon);
void MarkAmmo(int32_t ammo);  // 0 to 3
bool IsWeaponMarked(int32_t weapon);

void ResetWeaponTable();
void ResetAmmo();  // values and marks
void ResetMisc();
void ClearWeaponMarks();
void ClearAmmoMarks();

// Marks the player, the backpack and the pickups of the changed ammunition.
void MarkThingsForAmmo();
// The weapons lump of the marked weapons; nothing when none is marked.
void WriteWeapons();
