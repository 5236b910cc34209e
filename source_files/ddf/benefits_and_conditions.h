// What a thing gives or takes (benefits), what picking it up does (pickup effects) and the
// player tests of scripts (conditions): their records, name tables and parsers.
//
// DDFReadBenefitList is the value parser of the thing benefit commands (INITIAL_BENEFIT,
// PICKUP_BENEFIT ...) and of the damage sub-record's DAMAGE_UNLESS_BENEFIT and
// DAMAGE_IF_BENEFIT; each field of a command adds at most one benefit to the list
// (Benefit, ddf/benefit.h). DDFReadPickupEffect is the parser of PICKUP_EFFECT; the RTS
// reader calls DDFReadCondition for each condition of ON_CONDITION. The record holding a list
// owns its nodes.
//
// Weapon names are looked up through the finder the weapons kind registers with
// DDFSetWeaponFinder; until one is set no name is a weapon.
//
// Problems go through DDFReportProblem (fatal only with ddf_strict); the pickup-effect errors
// are always fatal (DDFError).

#pragma once

#include <cstdint>
#include <string>

#include "ddf/benefit.h"
#include "ddf/command_table.h"

constexpr int kTotalArmourTypes = 5;
constexpr int kTotalPowerTypes = 16;
constexpr int kTotalEffectSlots = 30;

// Power types used by code outside the name table.
constexpr int32_t kPowerTypeInvulnerable = 0;
constexpr int32_t kPowerTypeBerserk = 1;
constexpr int32_t kPowerTypeAcidSuit = 3;
constexpr int32_t kPowerTypeJetpack = 6;
constexpr int32_t kPowerTypeTimeStop = 9;
constexpr int32_t kPowerTypeTranslucent = 10;

enum PickupEffectKind : int32_t
{
    kPickupEffectNone = 0,
    kPickupEffectPowerup = 1,  // the effect of a powerup, in an effect slot
    kPickupEffectScreen = 2,   // a screen effect in a slot for a time
    kPickupEffectSwitchWeapon = 3,
    kPickupEffectKeepPowerup = 4,
};

struct PickupEffect
{
    PickupEffect *next = nullptr;
    PickupEffectKind kind = kPickupEffectNone;
    union
    {
        int32_t type;              // the power type (powerup and keep-powerup effects)
        WeaponDefinition *weapon;  // the weapon to switch to; null when none had the name
    } sub = {0};
    int32_t slot = 0;  // 0..29 for powerup and screen effects
    float time = 0;    // screen effects
};

enum ConditionType : int32_t
{
    kConditionNone = 0,
    kConditionHealth = 1,
    kConditionArmour = 2,
    kConditionKey = 3,
    kConditionWeapon = 4,
    kConditionPowerup = 5,
    kConditionAmmo = 6,
    kConditionInventory = 7,
    kConditionCounter = 8,
    kConditionJumping = 9,
    kConditionCrouching = 10,
    kConditionSwimming = 11,
    kConditionAttacking = 12,
    kConditionRampaging = 13,
    kConditionUsing = 14,
    kConditionAction1 = 15,
    kConditionAction2 = 16,
    kConditionWalking = 17,
};

// The armour sub-type of a condition on the bare word ARMOUR (any armour).
constexpr int32_t kConditionAnyArmour = 5;

struct ConditionCheck
{
    ConditionCheck *next = nullptr;
    bool negate = false;  // NOT_
    bool exact = false;   // EXACT_
    ConditionType type = kConditionNone;
    union
    {
        int32_t type;              // as for benefits
        WeaponDefinition *weapon;  // kConditionWeapon
    } sub = {0};
    float amount = 1.0f;
};

// The name tables; the flags column is the sub-type (NOAMMO is -1).
extern const DDFSpecialFlag ddf_ammo_types[];
extern const DDFSpecialFlag ddf_key_types[];
extern const DDFSpecialFlag ddf_armour_types[];
extern const DDFSpecialFlag ddf_powerup_types[];
extern const DDFSpecialFlag ddf_inventory_types[];
extern const DDFSpecialFlag ddf_counter_types[];
extern const DDFSpecialFlag ddf_player_state_types[];  // flags column: the condition type
constexpr int32_t kAmmoTypeNone = -1;

// The weapon of a name, or null (the weapons kind registers its finder at start-up).
using DDFWeaponFinder = WeaponDefinition *(*)(const char *name);
void DDFSetWeaponFinder(DDFWeaponFinder finder);
WeaponDefinition *DDFFindWeaponForBenefit(const char *name);

// Value parsers: `storage` is a Benefit * list head and a PickupEffect * list head.
void DDFReadBenefitList(const char *contents, void *storage);
void DDFReadPickupEffect(const char *contents, void *storage);
// Fills the condition from the text; false (after a problem) when the text is not one.
bool DDFReadCondition(const char *text, ConditionCheck *condition);

// Merges a copy of the benefit into the list: a node of the same type and sub-type takes its
// amount and limit, except for weapons, which are always appended.
void AddOrReplaceBenefit(Benefit **list, const Benefit &benefit);

// NAME or NAME(A) or NAME(A:B) or NAME(WORD): the count of numbers read (0, 1 or 2, with the
// word left in `argument` when there is no number), or -1 after a problem.
int DDFSplitBenefitText(const char *text, std::string *name, std::string *argument, float *first,
                        float *second);

// Pickup-effect lists.
PickupEffect *CopyPickupEffectList(const PickupEffect *list);
void FreePickupEffectList(PickupEffect *list);
void AppendPickupEffect(PickupEffect **list, const PickupEffect &effect);
