// Benefit lists, pickup effects and conditions: name tables and parsers.

#include "ddf/benefits_and_conditions.h"

#include <cstdio>
#include <cstring>

#include "ddf/reader.h"
#include "ddf/thing_definition.h"
#include "ddf/thing_reader.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Ammunition types; the weapons' AMMOTYPE uses this table too. AMMO1 is BULLETS again.
const DDFSpecialFlag ddf_ammo_types[] = {
    {"NOAMMO", static_cast<uint32_t>(kAmmoTypeNone), false},
    {"BULLETS", 0, false},
    {"SHELLS", 1, false},
    {"ROCKETS", 2, false},
    {"CELLS", 3, false},
    {"PELLETS", 4, false},
    {"NAILS", 5, false},
    {"GRENADES", 6, false},
    {"GAS", 7, false},
    {"AMMO1", 0, false},
    {"AMMO2", 1, false},
    {"AMMO3", 2, false},
    {"AMMO4", 3, false},
    {"AMMO5", 4, false},
    {"AMMO6", 5, false},
    {"AMMO7", 6, false},
    {"AMMO8", 7, false},
    {"AMMO9", 8, false},
    {"AMMO10", 9, false},
    {"AMMO11", 10, false},
    {"AMMO12", 11, false},
    {"AMMO13", 12, false},
    {"AMMO14", 13, false},
    {"AMMO15", 14, false},
    {"AMMO16", 15, false},
    {"AMMO17", 16, false},
    {"AMMO18", 17, false},
    {"AMMO19", 18, false},
    {"AMMO20", 19, false},
    {"AMMO21", 20, false},
    {"AMMO22", 21, false},
    {"AMMO23", 22, false},
    {"AMMO24", 23, false},
    {"AMMO25", 24, false},
    {"AMMO26", 25, false},
    {"AMMO27", 26, false},
    {"AMMO28", 27, false},
    {"AMMO29", 28, false},
    {"AMMO30", 29, false},
    {"AMMO31", 30, false},
    {"AMMO32", 31, false},
    {"AMMO33", 32, false},
    {"AMMO34", 33, false},
    {"AMMO35", 34, false},
    {"AMMO36", 35, false},
    {"AMMO37", 36, false},
    {"AMMO38", 37, false},
    {"AMMO39", 38, false},
    {"AMMO40", 39, false},
    {"AMMO41", 40, false},
    {"AMMO42", 41, false},
    {"AMMO43", 42, false},
    {"AMMO44", 43, false},
    {"AMMO45", 44, false},
    {"AMMO46", 45, false},
    {"AMMO47", 46, false},
    {"AMMO48", 47, false},
    {"AMMO49", 48, false},
    {"AMMO50", 49, false},
    {"AMMO51", 50, false},
    {"AMMO52", 51, false},
    {"AMMO53", 52, false},
    {"AMMO54", 53, false},
    {"AMMO55", 54, false},
    {"AMMO56", 55, false},
    {"AMMO57", 56, false},
    {"AMMO58", 57, false},
    {"AMMO59", 58, false},
    {"AMMO60", 59, false},
    {"AMMO61", 60, false},
    {"AMMO62", 61, false},
    {"AMMO63", 62, false},
    {"AMMO64", 63, false},
    {"AMMO65", 64, false},
    {"AMMO66", 65, false},
    {"AMMO67", 66, false},
    {"AMMO68", 67, false},
    {"AMMO69", 68, false},
    {"AMMO70", 69, false},
    {"AMMO71", 70, false},
    {"AMMO72", 71, false},
    {"AMMO73", 72, false},
    {"AMMO74", 73, false},
    {"AMMO75", 74, false},
    {"AMMO76", 75, false},
    {"AMMO77", 76, false},
    {"AMMO78", 77, false},
    {"AMMO79", 78, false},
    {"AMMO80", 79, false},
    {"AMMO81", 80, false},
    {"AMMO82", 81, false},
    {"AMMO83", 82, false},
    {"AMMO84", 83, false},
    {"AMMO85", 84, false},
    {"AMMO86", 85, false},
    {"AMMO87", 86, false},
    {"AMMO88", 87, false},
    {"AMMO89", 88, false},
    {"AMMO90", 89, false},
    {"AMMO91", 90, false},
    {"AMMO92", 91, false},
    {"AMMO93", 92, false},
    {"AMMO94", 93, false},
    {"AMMO95", 94, false},
    {"AMMO96", 95, false},
    {"AMMO97", 96, false},
    {"AMMO98", 97, false},
    {"AMMO99", 98, false},
    {nullptr, 0, false},
};

// Key bits; the KEY_ forms repeat the first eight.
const DDFSpecialFlag ddf_key_types[] = {
    {"BLUECARD", 0x1, false},
    {"YELLOWCARD", 0x2, false},
    {"REDCARD", 0x4, false},
    {"GREENCARD", 0x8, false},
    {"BLUESKULL", 0x10, false},
    {"YELLOWSKULL", 0x20, false},
    {"REDSKULL", 0x40, false},
    {"GREENSKULL", 0x80, false},
    {"GOLD_KEY", 0x100, false},
    {"SILVER_KEY", 0x200, false},
    {"BRASS_KEY", 0x400, false},
    {"COPPER_KEY", 0x800, false},
    {"STEEL_KEY", 0x1000, false},
    {"WOODEN_KEY", 0x2000, false},
    {"FIRE_KEY", 0x4000, false},
    {"WATER_KEY", 0x8000, false},
    {"KEY_BLUECARD", 0x1, false},
    {"KEY_YELLOWCARD", 0x2, false},
    {"KEY_REDCARD", 0x4, false},
    {"KEY_GREENCARD", 0x8, false},
    {"KEY_BLUESKULL", 0x10, false},
    {"KEY_YELLOWSKULL", 0x20, false},
    {"KEY_REDSKULL", 0x40, false},
    {"KEY_GREENSKULL", 0x80, false},
    {nullptr, 0, false},
};

// Armour types, below kTotalArmourTypes.
const DDFSpecialFlag ddf_armour_types[] = {
    {"GREEN_ARMOUR", 0, false},  {"BLUE_ARMOUR", 1, false}, {"PURPLE_ARMOUR", 2, false},
    {"YELLOW_ARMOUR", 3, false}, {"RED_ARMOUR", 4, false},  {nullptr, 0, false},
};

// Power types, below kTotalPowerTypes, in lookup order.
const DDFSpecialFlag ddf_powerup_types[] = {
    {"POWERUP_INVULNERABLE", 0, false},
    {"POWERUP_BARE_BERSERK", 1, false},
    {"POWERUP_BERSERK", 1, false},
    {"POWERUP_PARTINVIS", 2, false},
    {"POWERUP_TRANSLUCENT", 10, false},
    {"POWERUP_ACIDSUIT", 3, false},
    {"POWERUP_AUTOMAP", 4, false},
    {"POWERUP_LIGHTGOGGLES", 5, false},
    {"POWERUP_JETPACK", 6, false},
    {"POWERUP_NIGHTVISION", 7, false},
    {"POWERUP_SCUBA", 8, false},
    {"POWERUP_TIMESTOP", 9, false},
    {nullptr, 0, false},
};

// Inventory items.
const DDFSpecialFlag ddf_inventory_types[] = {
    {"INVENTORY01", 0, false},  {"INVENTORY02", 1, false},  {"INVENTORY03", 2, false},
    {"INVENTORY04", 3, false},  {"INVENTORY05", 4, false},  {"INVENTORY06", 5, false},
    {"INVENTORY07", 6, false},  {"INVENTORY08", 7, false},  {"INVENTORY09", 8, false},
    {"INVENTORY10", 9, false},  {"INVENTORY11", 10, false}, {"INVENTORY12", 11, false},
    {"INVENTORY13", 12, false}, {"INVENTORY14", 13, false}, {"INVENTORY15", 14, false},
    {"INVENTORY16", 15, false}, {"INVENTORY17", 16, false}, {"INVENTORY18", 17, false},
    {"INVENTORY19", 18, false}, {"INVENTORY20", 19, false}, {"INVENTORY21", 20, false},
    {"INVENTORY22", 21, false}, {"INVENTORY23", 22, false}, {"INVENTORY24", 23, false},
    {"INVENTORY25", 24, false}, {"INVENTORY26", 25, false}, {"INVENTORY27", 26, false},
    {"INVENTORY28", 27, false}, {"INVENTORY29", 28, false}, {"INVENTORY30", 29, false},
    {"INVENTORY31", 30, false}, {"INVENTORY32", 31, false}, {"INVENTORY33", 32, false},
    {"INVENTORY34", 33, false}, {"INVENTORY35", 34, false}, {"INVENTORY36", 35, false},
    {"INVENTORY37", 36, false}, {"INVENTORY38", 37, false}, {"INVENTORY39", 38, false},
    {"INVENTORY40", 39, false}, {"INVENTORY41", 40, false}, {"INVENTORY42", 41, false},
    {"INVENTORY43", 42, false}, {"INVENTORY44", 43, false}, {"INVENTORY45", 44, false},
    {"INVENTORY46", 45, false}, {"INVENTORY47", 46, false}, {"INVENTORY48", 47, false},
    {"INVENTORY49", 48, false}, {"INVENTORY50", 49, false}, {"INVENTORY51", 50, false},
    {"INVENTORY52", 51, false}, {"INVENTORY53", 52, false}, {"INVENTORY54", 53, false},
    {"INVENTORY55", 54, false}, {"INVENTORY56", 55, false}, {"INVENTORY57", 56, false},
    {"INVENTORY58", 57, false}, {"INVENTORY59", 58, false}, {"INVENTORY60", 59, false},
    {"INVENTORY61", 60, false}, {"INVENTORY62", 61, false}, {"INVENTORY63", 62, false},
    {"INVENTORY64", 63, false}, {"INVENTORY65", 64, false}, {"INVENTORY66", 65, false},
    {"INVENTORY67", 66, false}, {"INVENTORY68", 67, false}, {"INVENTORY69", 68, false},
    {"INVENTORY70", 69, false}, {"INVENTORY71", 70, false}, {"INVENTORY72", 71, false},
    {"INVENTORY73", 72, false}, {"INVENTORY74", 73, false}, {"INVENTORY75", 74, false},
    {"INVENTORY76", 75, false}, {"INVENTORY77", 76, false}, {"INVENTORY78", 77, false},
    {"INVENTORY79", 78, false}, {"INVENTORY80", 79, false}, {"INVENTORY81", 80, false},
    {"INVENTORY82", 81, false}, {"INVENTORY83", 82, false}, {"INVENTORY84", 83, false},
    {"INVENTORY85", 84, false}, {"INVENTORY86", 85, false}, {"INVENTORY87", 86, false},
    {"INVENTORY88", 87, false}, {"INVENTORY89", 88, false}, {"INVENTORY90", 89, false},
    {"INVENTORY91", 90, false}, {"INVENTORY92", 91, false}, {"INVENTORY93", 92, false},
    {"INVENTORY94", 93, false}, {"INVENTORY95", 94, false}, {"INVENTORY96", 95, false},
    {"INVENTORY97", 96, false}, {"INVENTORY98", 97, false}, {"INVENTORY99", 98, false},
    {nullptr, 0, false},
};

// Counters; COUNTER01 to COUNTER04 are LIVES to EXPERIENCE again.
const DDFSpecialFlag ddf_counter_types[] = {
    {"LIVES", 0, false},      {"SCORE", 1, false},      {"MONEY", 2, false},
    {"EXPERIENCE", 3, false}, {"COUNTER01", 0, false},  {"COUNTER02", 1, false},
    {"COUNTER03", 2, false},  {"COUNTER04", 3, false},  {"COUNTER05", 4, false},
    {"COUNTER06", 5, false},  {"COUNTER07", 6, false},  {"COUNTER08", 7, false},
    {"COUNTER09", 8, false},  {"COUNTER10", 9, false},  {"COUNTER11", 10, false},
    {"COUNTER12", 11, false}, {"COUNTER13", 12, false}, {"COUNTER14", 13, false},
    {"COUNTER15", 14, false}, {"COUNTER16", 15, false}, {"COUNTER17", 16, false},
    {"COUNTER18", 17, false}, {"COUNTER19", 18, false}, {"COUNTER20", 19, false},
    {"COUNTER21", 20, false}, {"COUNTER22", 21, false}, {"COUNTER23", 22, false},
    {"COUNTER24", 23, false}, {"COUNTER25", 24, false}, {"COUNTER26", 25, false},
    {"COUNTER27", 26, false}, {"COUNTER28", 27, false}, {"COUNTER29", 28, false},
    {"COUNTER30", 29, false}, {"COUNTER31", 30, false}, {"COUNTER32", 31, false},
    {"COUNTER33", 32, false}, {"COUNTER34", 33, false}, {"COUNTER35", 34, false},
    {"COUNTER36", 35, false}, {"COUNTER37", 36, false}, {"COUNTER38", 37, false},
    {"COUNTER39", 38, false}, {"COUNTER40", 39, false}, {"COUNTER41", 40, false},
    {"COUNTER42", 41, false}, {"COUNTER43", 42, false}, {"COUNTER44", 43, false},
    {"COUNTER45", 44, false}, {"COUNTER46", 45, false}, {"COUNTER47", 46, false},
    {"COUNTER48", 47, false}, {"COUNTER49", 48, false}, {"COUNTER50", 49, false},
    {"COUNTER51", 50, false}, {"COUNTER52", 51, false}, {"COUNTER53", 52, false},
    {"COUNTER54", 53, false}, {"COUNTER55", 54, false}, {"COUNTER56", 55, false},
    {"COUNTER57", 56, false}, {"COUNTER58", 57, false}, {"COUNTER59", 58, false},
    {"COUNTER60", 59, false}, {"COUNTER61", 60, false}, {"COUNTER62", 61, false},
    {"COUNTER63", 62, false}, {"COUNTER64", 63, false}, {"COUNTER65", 64, false},
    {"COUNTER66", 65, false}, {"COUNTER67", 66, false}, {"COUNTER68", 67, false},
    {"COUNTER69", 68, false}, {"COUNTER70", 69, false}, {"COUNTER71", 70, false},
    {"COUNTER72", 71, false}, {"COUNTER73", 72, false}, {"COUNTER74", 73, false},
    {"COUNTER75", 74, false}, {"COUNTER76", 75, false}, {"COUNTER77", 76, false},
    {"COUNTER78", 77, false}, {"COUNTER79", 78, false}, {"COUNTER80", 79, false},
    {"COUNTER81", 80, false}, {"COUNTER82", 81, false}, {"COUNTER83", 82, false},
    {"COUNTER84", 83, false}, {"COUNTER85", 84, false}, {"COUNTER86", 85, false},
    {"COUNTER87", 86, false}, {"COUNTER88", 87, false}, {"COUNTER89", 88, false},
    {"COUNTER90", 89, false}, {"COUNTER91", 90, false}, {"COUNTER92", 91, false},
    {"COUNTER93", 92, false}, {"COUNTER94", 93, false}, {"COUNTER95", 94, false},
    {"COUNTER96", 95, false}, {"COUNTER97", 96, false}, {"COUNTER98", 97, false},
    {"COUNTER99", 98, false}, {nullptr, 0, false},
};

// Player states of conditions; the number is the condition type.
const DDFSpecialFlag ddf_player_state_types[] = {
    {"JUMPING", 9, false},    {"CROUCHING", 10, false}, {"SWIMMING", 11, false},
    {"ATTACKING", 12, false}, {"RAMPAGING", 13, false}, {"USING", 14, false},
    {"ACTION1", 15, false},   {"ACTION2", 16, false},   {"WALKING", 17, false},
    {nullptr, 0, false},
};

namespace
{
// Stands in for both amount and limit of a power benefit written without numbers, so it acts as a
// time that is not expected to run out.
constexpr float kPowerupForever = 999999.0f;
// ConditionFromTables multiplies by this, because scripts give power times in seconds.
constexpr float kTicsPerSecond = 35.0f;
const char kLimitSuffix[] = ".LIMIT";
// Must stay the letter count of kLimitSuffix without its terminating zero; LookUpLimit cuts names
// by it.
constexpr size_t kLimitSuffixSize = 6;

// Null until DDFSetWeaponFinder runs. Names are resolved while the text is read and not looked up
// again, so the finder has to be set before any list or condition that names a weapon.
DDFWeaponFinder weapon_finder = nullptr;

// The sub-type of a name in a table (no prefixes); false when the table lacks it.
bool LookUp(const DDFSpecialFlag *table, const std::string &name, int32_t *sub)
{
    // The caller's sub is written only on a match; after false it may still be uninitialised and
    // must not be read.
    uint32_t value = 0;
    if (DDFLookupSpecialFlag(name.c_str(), table, &value, false, false) != kFlagPositive)
        return false;
    *sub = static_cast<int32_t>(value);
    // The table stores unsigned values, so NOAMMO is held as the unsigned form of -1; this cast
    // turns it back into kAmmoTypeNone for the callers' tests.
    return true;
}

// NAME.LIMIT with NAME in the table.
bool LookUpLimit(const DDFSpecialFlag *table, const std::string &name, int32_t *sub)
{
    // The size test needs at least one letter before the suffix, and it also keeps the subtraction
    // in the next test from wrapping below zero.
    if (name.size() <= kLimitSuffixSize ||
        DDFLooseCompare(name.c_str() + name.size() - kLimitSuffixSize, kLimitSuffix) != 0)
        return false;
    // SHELLS.LIMIT has 12 letters; dropping 6 leaves SHELLS, which the ammunition table gives as
    // sub-type 1.
    return LookUp(table, name.substr(0, name.size() - kLimitSuffixSize), sub);
}

// What one field says, after the split.
struct BenefitText
{
    std::string name;
    // 0, 1 or 2 once DDFReadBenefitList has turned away the -1 of a malformed text. With 1 the
    // limit below is just the 0 left by the split, so each kind must choose its own default limit.
    int count = 0;  // numbers given
    float amount = 0;
    float limit = 0;
};

// Common record builder of the Try functions. The result is a value that is not yet in any list;
// AddOrReplaceBenefit copies it into a node.
Benefit MakeBenefit(BenefitType type, int32_t sub, float amount, float limit)
{
    Benefit benefit;
    benefit.type = type;
    benefit.sub.type = sub;
    benefit.amount = amount;
    benefit.limit = limit;
    return benefit;
}

// Ammunition, inventory and counters: an amount is required; alone it is the limit too.
bool TryAmount(Benefit **list, const BenefitText &text, const DDFSpecialFlag *table,
               BenefitType type, const char *missing)
{
    // False means either that the name belongs to another kind or that the value was refused after
    // a report. In both cases DDFReadBenefitList goes on to the next kind.
    int32_t sub;
    if (!LookUp(table, text.name, &sub))
        return false;
    // NOAMMO is a legal table entry, so the look-up succeeds; this test keeps its -1 from being
    // stored as an ammunition type.
    if (type == kBenefitTypeAmmo && sub == kAmmoTypeNone)
    {
        DDFReportProblem("Illegal ammo benefit: %s\n", text.name.c_str());
        return false;
    }
    if (text.count == 0)
    {
        DDFReportProblem("%s", missing);
        return false;
    }
    // SHELLS(4) gives amount 4 and limit 4, while SHELLS(4:50) gives amount 4 and limit 50.
    const float limit = (text.count == 1) ? text.amount : text.limit;
    AddOrReplaceBenefit(list, MakeBenefit(type, sub, text.amount, limit));
    return true;
}

// NAME.LIMIT of ammunition, inventory and counters: one number, the new limit.
bool TryLimit(Benefit **list, const BenefitText &text, const DDFSpecialFlag *table,
              BenefitType type, const char *kind)
{
    // Follows the pattern of TryAmount, but the name must carry the suffix and the benefit type
    // passed in is the limit variant.
    int32_t sub;
    if (!LookUpLimit(table, text.name, &sub))
        return false;
    // NOAMMO.LIMIT also passes the look-up, so the same guard is needed here.
    if (type == kBenefitTypeAmmoLimit && sub == kAmmoTypeNone)
    {
        DDFReportProblem("Illegal ammolimit benefit: %s\n", text.name.c_str());
        return false;
    }
    if (text.count == 0)
    {
        DDFReportProblem("%s benefit used, but amount is missing.\n", kind);
        return false;
    }
    // The value is itself a limit, so a form such as SHELLS.LIMIT(100:200) is refused rather than
    // having its second number dropped.
    if (text.count == 2)
    {
        DDFReportProblem("%s benefit cannot have a limit value.\n", kind);
        return false;
    }
    // The new limit travels in the amount field; SHELLS.LIMIT(100) is stored as amount 100 with
    // limit 0.
    AddOrReplaceBenefit(list, MakeBenefit(type, sub, text.amount, 0));
    return true;
}

// Weapons and keys: had (1) or not (0), never more.
bool CheckHadAmount(const BenefitText &text, float *amount, const char *kind)
{
    *amount = 1.0f;
    // A bare name means the item is had, so the 1 set above stands.
    if (text.count == 0)
        return true;
    // Exact comparison of floats is fine here because 0 and 1 are represented exactly; 0.5 or 2 is
    // reported and refused.
    if (text.amount != 0.0f && text.amount != 1.0f)
    {
        DDFReportProblem("%s benefit used, bad amount value: %1.1f\n", kind, text.amount);
        return false;
    }
    if (text.count == 2)
    {
        DDFReportProblem("%s benefit cannot have a limit value.\n", kind);
        return false;
    }
    *amount = text.amount;
    return true;
}

// Resolves the name through the registered finder instead of a table. The null test comes first so
// that CheckHadAmount cannot complain about a name that is not a weapon at all.
bool TryWeapon(Benefit **list, const BenefitText &text)
{
    WeaponDefinition *weapon = DDFFindWeaponForBenefit(text.name.c_str());
    float amount;
    if (weapon == nullptr || !CheckHadAmount(text, &amount, "Weapon"))
        return false;
    // MakeBenefit only fills sub.type, so 0 is a filler and the weapon pointer is put in
    // afterwards. AddOrReplaceBenefit does not compare sub.type for weapons, so two weapons in one
    // list stay separate nodes.
    Benefit benefit = MakeBenefit(kBenefitTypeWeapon, 0, amount, 1.0f);
    benefit.sub.weapon = weapon;
    AddOrReplaceBenefit(list, benefit);
    return true;
}

// The sub-type is the key's bit, one key for each benefit. REDCARD and KEY_REDCARD both give 0x4,
// so the later of the two in a list updates the node of the earlier.
bool TryKey(Benefit **list, const BenefitText &text)
{
    int32_t sub;
    float amount;
    // The look-up must stay on the left: it fills sub and keeps amount complaints away from names
    // of other kinds.
    if (!LookUp(ddf_key_types, text.name, &sub) || !CheckHadAmount(text, &amount, "Key"))
        return false;
    AddOrReplaceBenefit(list, MakeBenefit(kBenefitTypeKey, sub, amount, 1.0f));
    return true;
}

// Health has no sub-types and always stores 0, so a list holds at most one health node and a
// second HEALTH field replaces its numbers.
bool TryHealth(Benefit **list, const BenefitText &text)
{
    if (DDFLooseCompare(text.name.c_str(), "HEALTH") != 0)
        return false;
    if (text.count == 0)
    {
        DDFReportProblem("Health benefit used, but amount is missing.\n");
        return false;
    }
    // HEALTH(25) gets the limit 100, and HEALTH(100:200) keeps its own 200. Unlike ammunition, a
    // lone amount does not become the limit.
    const float limit = (text.count == 1) ? 100.0f : text.limit;
    AddOrReplaceBenefit(list, MakeBenefit(kBenefitTypeHealth, 0, text.amount, limit));
    return true;
}

// Each armour type gets its own node in the list, since the sub-type from the table takes part in
// the merge.
bool TryArmour(Benefit **list, const BenefitText &text)
{
    int32_t sub;
    if (!LookUp(ddf_armour_types, text.name, &sub))
        return false;
    if (text.count == 0)
    {
        DDFReportProblem("Armour benefit used, but amount is missing.\n");
        return false;
    }
    float limit = text.limit;
    // GREEN_ARMOUR(50) is limited to 100 and BLUE_ARMOUR(50) to 200; GREEN_ARMOUR(50:150) skips
    // this default and keeps 150.
    if (text.count == 1)
        limit = (sub == 0) ? 100.0f : 200.0f;  // green armour holds less
    AddOrReplaceBenefit(list, MakeBenefit(kBenefitTypeArmour, sub, text.amount, limit));
    return true;
}

// Berserk in a thing also switches to the fist and keeps the power.
void AddBerserkEffects()
{
    // The effects go to the thing now being read, not to the benefit list the caller is filling,
    // hence the use of the shared current-thing pointer.
    MapObjectDefinition *thing = ddf_current_mobj;
    WeaponDefinition *fist = DDFFindWeaponForBenefit("FIST");
    // Both effects are added or neither: without a current thing there is no place for them, and
    // without a weapon named FIST there is nothing to switch to.
    if (thing == nullptr || fist == nullptr)
        return;
    PickupEffect effect;
    effect.kind = kPickupEffectSwitchWeapon;
    effect.sub.weapon = fist;
    AppendPickupEffect(&thing->pickup_effects_, effect);
    // Starting again from a blank record clears the weapon pointer out of the union, which
    // sub.type shares. Reusing the local is fine because AppendPickupEffect has already copied it.
    effect = PickupEffect();
    effect.kind = kPickupEffectKeepPowerup;
    effect.sub.type = kPowerTypeBerserk;
    AppendPickupEffect(&thing->pickup_effects_, effect);
}

// The one kind besides weapons and keys that may be written without a number.
bool TryPowerup(Benefit **list, const BenefitText &text)
{
    int32_t sub;
    if (!LookUp(ddf_powerup_types, text.name, &sub))
        return false;
    // POWERUP_JETPACK gives 999999 for both values, POWERUP_JETPACK(30) gives amount 30 with limit
    // 999999, and POWERUP_JETPACK(30:60) gives 30 and 60.
    float amount = kPowerupForever;
    float limit = kPowerupForever;
    if (text.count >= 1)
        amount = text.amount;
    if (text.count == 2)
        limit = text.limit;
    AddOrReplaceBenefit(list, MakeBenefit(kBenefitTypePowerup, sub, amount, limit));
    // POWERUP_BARE_BERSERK has the same sub-type 1, so only the name tells them apart; the bare
    // form gives the power without the weapon switch and the keep effect.
    if (sub == kPowerTypeBerserk && DDFLooseCompare(text.name.c_str(), "POWERUP_BERSERK") == 0)
        AddBerserkEffects();
    return true;
}

// Slots run from 0 to kTotalEffectSlots - 1, so 29 passes and 30 is an error. The format must hold
// exactly one integer conversion, for the slot.
void CheckEffectSlot(int slot, const char *format)
{
    if (slot < 0 || slot >= kTotalEffectSlots)
        DDFError(format, slot);
}

// Condition amounts: the argument read as a number, when there is one.
void ReadConditionAmount(const std::string &argument, ConditionCheck *condition)
{
    // When the text does not start with a number, sscanf stores nothing and the amount keeps the
    // 1.0 that DDFReadCondition set.
    if (!argument.empty())
        std::sscanf(argument.c_str(), " %f ", &condition->amount);
}

// Tries the kinds in a fixed order and the first match wins, so a weapon that shares its name with
// a key is taken as the weapon. The name comes without its NOT_ or EXACT_ prefix. The type,
// sub-type and amount are filled here; weapons, keys and player states leave the amount alone.
bool ConditionFromTables(const std::string &name, const std::string &argument,
                         ConditionCheck *condition)
{
    int32_t sub;
    if (LookUp(ddf_ammo_types, name, &sub))
    {
        if (sub != kAmmoTypeNone)
        {
            condition->type = kConditionAmmo;
            condition->sub.type = sub;
            ReadConditionAmount(argument, condition);
            return true;
        }
        // No return here: the search goes on through the other kinds, and the caller reports the
        // name as unknown if none takes it.
        DDFReportProblem("Illegal ammo in condition: %s\n", name.c_str());
    }
    // Pairs a name table with the condition type it yields, for the kinds that are handled in the
    // same way.
    struct AmountTable
    {
        const DDFSpecialFlag *table;
        ConditionType type;
    };
    const AmountTable amount_tables[] = {
        {ddf_inventory_types, kConditionInventory},
        {ddf_counter_types, kConditionCounter},
    };
    for (const AmountTable &row : amount_tables)
    {
        if (LookUp(row.table, name, &sub))
        {
            condition->type = row.type;
            condition->sub.type = sub;
            ReadConditionAmount(argument, condition);
            return true;
        }
    }
    // Before a finder is registered this is null for each name, and the search moves on to the
    // keys.
    if (WeaponDefinition *weapon = DDFFindWeaponForBenefit(name.c_str()))
    {
        condition->type = kConditionWeapon;
        condition->sub.weapon = weapon;
        return true;
    }
    if (LookUp(ddf_key_types, name, &sub))
    {
        condition->type = kConditionKey;
        condition->sub.type = sub;
        return true;
    }
    if (DDFLooseCompare(name.c_str(), "HEALTH") == 0)
    {
        condition->type = kConditionHealth;
        ReadConditionAmount(argument, condition);
        return true;
    }
    // For the bare word ARMOUR the look-up on the right is not run, so sub holds nothing usable.
    if (DDFLooseCompare(name.c_str(), "ARMOUR") == 0 || LookUp(ddf_armour_types, name, &sub))
    {
        condition->type = kConditionArmour;
        // The name is compared again so that sub is read only when the look-up filled it. The
        // any-armour value 5 lies just past the real types 0 to 4 and cannot clash with one.
        condition->sub.type =
            (DDFLooseCompare(name.c_str(), "ARMOUR") == 0) ? kConditionAnyArmour : sub;
        ReadConditionAmount(argument, condition);
        return true;
    }
    if (LookUp(ddf_powerup_types, name, &sub))
    {
        condition->type = kConditionPowerup;
        condition->sub.type = sub;
        // Scaling happens only for a given argument: POWERUP_JETPACK(10) becomes 350 tics, while a
        // bare POWERUP_JETPACK keeps the amount 1 instead of turning into 35.
        if (!argument.empty())
        {
            ReadConditionAmount(argument, condition);
            condition->amount *= kTicsPerSecond;  // seconds to tics
        }
        return true;
    }
    if (LookUp(ddf_player_state_types, name, &sub))
    {
        // The cast works because the table's numbers 9 to 17 are the ConditionType values
        // themselves; a new or renumbered state must be changed in both places.
        condition->type = static_cast<ConditionType>(sub);
        return true;
    }
    return false;
}
}  // namespace

// The last finder set replaces the earlier one, and passing null puts the parsers back to knowing
// no weapons.
void DDFSetWeaponFinder(DDFWeaponFinder finder)
{
    weapon_finder = finder;
}

// Benefits, conditions and pickup effects store the returned pointer as it is, so the weapon
// definition must stay in place as long as they are used.
WeaponDefinition *DDFFindWeaponForBenefit(const char *name)
{
    return (weapon_finder != nullptr) ? weapon_finder(name) : nullptr;
}

// Splits at the first bracket and lets sscanf decide whether the inside is numbers or a word.
// Shared by the benefit and pickup-effect parsers; conditions do their own split.
int DDFSplitBenefitText(const char *text, std::string *name, std::string *argument, float *first,
                        float *second)
{
    // The text must not be null, since a std::string cannot be built from a null pointer.
    const std::string whole = text;
    // Outputs are reset before any return, so a caller that gets fewer than two numbers finds 0 in
    // the rest.
    argument->clear();
    *first = 0;
    *second = 0;
    const size_t open = whole.find('(');
    if (open == std::string::npos)
    {
        *name = whole;
        return 0;
    }
    // The shortest form that can hold a value is four letters, as in A(1), and the closing bracket
    // must be the very last letter.
    if (whole.size() < 4 || whole.back() != ')')
    {
        DDFReportProblem("Malformed benefit string: %s\n", text);
        return -1;
    }
    *name = whole.substr(0, open);
    *argument = whole.substr(open + 1, whole.size() - open - 2);
    // For SHELLS(4:50) the bracket is at 6 of 12 letters, so the argument is the 4 letters 4:50
    // and the count is 2. The blanks in the format match any run of white space, even none, so 4 :
    // 50 reads the same.
    const int count = std::sscanf(argument->c_str(), " %f : %f ", first, second);
    // EOF means the argument ran out before a number could be tried, as with HEALTH(). A word
    // instead gives 0 and is not an error here.
    if (count == EOF)
    {
        DDFReportProblem("Bad value in benefit string: %s\n", text);
        return -1;
    }
    // After this a non-empty argument can only mean a word with no number, which is the test
    // DDFReadPickupEffect makes.
    if (count > 0)
        argument->clear();
    return count;
}

void AddOrReplaceBenefit(Benefit **list, const Benefit &benefit)
{
    // Points at the link to be filled: the list head at first, then the next field of the last
    // node visited. An empty list thus needs no special case.
    Benefit **tail = list;
    for (Benefit *node = *list; node != nullptr; node = node->next)
    {
        // Weapons are left out because they are told apart by pointer, not by sub.type.
        if (benefit.type != kBenefitTypeWeapon && node->type == benefit.type &&
            node->sub.type == benefit.sub.type)
        {
            // Only the numbers change, so the node keeps its place in the list. HEALTH(10)
            // followed by HEALTH(20:150) leaves one node with 20 and 150.
            node->amount = benefit.amount;
            node->limit = benefit.limit;
            return;
        }
        tail = &node->next;
    }
    Benefit *copy = new Benefit(benefit);
    // The source may carry a link of its own from another list; without this the two lists would
    // share nodes.
    copy->next = nullptr;
    *tail = copy;
}

// Splits one field, then offers it to each kind in turn until one accepts. The storage must really
// be the address of a Benefit list head, since the cast cannot check it.
void DDFReadBenefitList(const char *contents, void *storage)
{
    Benefit **list = static_cast<Benefit **>(storage);
    BenefitText text;
    std::string argument;
    text.count = DDFSplitBenefitText(contents, &text.name, &argument, &text.amount, &text.limit);
    // The split has already reported the trouble, so nothing more is said and the list stays as it
    // was.
    if (text.count < 0)
        return;

    // The || chain stops at the first kind that returns true, so one field is never stored twice.
    // The order matters only where two kinds know the same name, which can happen with weapons
    // because their names come from the finder.
    const bool added =
        TryAmount(list, text, ddf_ammo_types, kBenefitTypeAmmo,
                  "Ammo benefit used, but amount is missing.\n") ||
        TryLimit(list, text, ddf_ammo_types, kBenefitTypeAmmoLimit, "AmmoLimit") ||
        TryWeapon(list, text) || TryKey(list, text) || TryHealth(list, text) ||
        TryArmour(list, text) || TryPowerup(list, text) ||
        TryAmount(list, text, ddf_inventory_types, kBenefitTypeInventory,
                  "Inventory benefit used, but amount is missing.\n") ||
        TryLimit(list, text, ddf_inventory_types, kBenefitTypeInventoryLimit, "InventoryLimit") ||
        TryAmount(list, text, ddf_counter_types, kBenefitTypeCounter,
                  "Counter benefit used, but amount is missing.\n") ||
        TryLimit(list, text, ddf_counter_types, kBenefitTypeCounterLimit, "CounterLimit");
    if (!added)
        DDFReportProblem("Unknown/Malformed benefit type: %s\n", text.name.c_str());
}

// Reads one effect and appends it to the list. Names with a fixed meaning are tested first, and
// any other name must be one of the powers.
void DDFReadPickupEffect(const char *contents, void *storage)
{
    PickupEffect **list = static_cast<PickupEffect **>(storage);
    std::string name, word;
    float first, second;
    int count = DDFSplitBenefitText(contents, &name, &word, &first, &second);
    if (count < 0)
        return;
    // Malformed texts have returned by now, so -1 is free to mark the NAME(WORD) form for the
    // branches below.
    if (count == 0 && !word.empty())
        count = -1;  // a word, not a number

    PickupEffect effect;
    if (DDFLooseCompare(name.c_str(), "SCREEN_EFFECT") == 0)
    {
        effect.kind = kPickupEffectScreen;
        // SCREEN_EFFECT(2:1.5) means slot 2 for a time of 1.5. The cast drops any fraction of the
        // slot.
        effect.slot = static_cast<int32_t>(first);
        CheckEffectSlot(effect.slot, "SCREEN_EFFECT: bad FX slot #%d\n");
        effect.time = second;
        // This also catches a left-out time, because the split then leaves second at 0.
        if (effect.time <= 0)
            DDFError("SCREEN_EFFECT: bad time value: %1.2f\n", effect.time);
    }
    else if (DDFLooseCompare(name.c_str(), "SWITCH_WEAPON") == 0)
    {
        // Both a bare SWITCH_WEAPON and one with a number in brackets end here.
        if (count != -1)
            DDFError("SWITCH_WEAPON: missing weapon name !\n");
        effect.kind = kPickupEffectSwitchWeapon;
        // An unknown weapon name is not an error: the effect is still added, with a null weapon,
        // so users of the effect must test for it.
        effect.sub.weapon = DDFFindWeaponForBenefit(word.c_str());
    }
    else if (DDFLooseCompare(name.c_str(), "KEEP_POWERUP") == 0)
    {
        if (count != -1)
            DDFError("KEEP_POWERUP: missing powerup name !\n");
        // Berserk is the one power accepted here, and it is written without the POWERUP_ prefix
        // that the benefit table uses.
        if (DDFLooseCompare(word.c_str(), "BERSERK") != 0)
            DDFError("KEEP_POWERUP: %s is not supported\n", word.c_str());
        effect.kind = kPickupEffectKeepPowerup;
        effect.sub.type = kPowerTypeBerserk;
    }
    else
    {
        int32_t power;
        // DDFError does not come back, so power is set whenever the lines below run.
        if (!LookUp(ddf_powerup_types, name, &power))
            DDFError("Unknown/Malformed benefit effect: %s\n", name.c_str());
        effect.kind = kPickupEffectPowerup;
        effect.sub.type = power;
        // The number is a slot here, not a time: POWERUP_JETPACK(5) uses slot 5, and without a
        // number it is slot 0.
        effect.slot = static_cast<int32_t>(first);
        CheckEffectSlot(effect.slot, "POWERUP_EFFECT: bad FX slot #%d\n");
    }
    // Effects are not merged as benefits are; repeated ones stay in the list in the order they
    // were read.
    AppendPickupEffect(list, effect);
}

// Checks the brackets, takes off a prefix and leaves the rest to ConditionFromTables. The record
// is written to even when the result is false, so use it only after true.
bool DDFReadCondition(const char *text, ConditionCheck *condition)
{
    // Old contents are cleared so that a record can be used again, but next is left alone and
    // linking is up to the caller.
    condition->type = kConditionNone;
    condition->sub.type = 0;
    condition->amount = 1.0f;
    condition->negate = false;
    condition->exact = false;

    const std::string whole = text;
    const size_t open = whole.find('(');
    std::string name = whole;
    std::string argument;
    // Refuses an empty name, an opening bracket without a closing one at the end, and a closing
    // bracket with no opening one.
    if (open == 0 || (open != std::string::npos && (whole.size() <= 3 || whole.back() != ')')) ||
        (open == std::string::npos && whole.find(')') != std::string::npos))
    {
        DDFReportProblem("Malformed condition string: %s\n", text);
        return false;
    }
    if (open != std::string::npos)
    {
        name = whole.substr(0, open);
        // In HEALTH(50) the bracket is at 6 of 10 letters, so the argument is the 2 letters from
        // position 7, which is 50.
        argument = whole.substr(open + 1, whole.size() - open - 2);
    }

    // The full name is kept for the problem message; only this copy loses its prefix.
    std::string type_name = name;
    // Only one prefix is taken off. NOT_SHELLS(20) sets negate and looks up SHELLS, but
    // NOT_EXACT_HEALTH would look up EXACT_HEALTH, which no table here holds.
    if (ComparePrefixNoCase(name, "NOT_") == 0)
    {
        condition->negate = true;
        type_name = name.substr(4);
    }
    else if (ComparePrefixNoCase(name, "EXACT_") == 0)
    {
        condition->exact = true;
        // The 4 above and the 6 here are the lengths of NOT_ and EXACT_ and must change along with
        // the words.
        type_name = name.substr(6);
    }

    if (ConditionFromTables(type_name, argument, condition))
        return true;
    DDFReportProblem("Unknown/Malformed condition type: %s\n", name.c_str());
    return false;
}

// The new nodes are in the same order and belong to the caller, who frees them with
// FreePickupEffectList. Weapon pointers are shared with the source, not cloned. An empty list
// gives null.
PickupEffect *CopyPickupEffectList(const PickupEffect *list)
{
    PickupEffect *head = nullptr;
    for (const PickupEffect *node = list; node != nullptr; node = node->next)
        AppendPickupEffect(&head, *node);
    return head;
}

// Frees the nodes only, never the weapons they point to. Null is accepted; the caller must drop
// its own head pointer afterwards.
void FreePickupEffectList(PickupEffect *list)
{
    while (list != nullptr)
    {
        // The link has to be read before the delete, as the node is gone after it.
        PickupEffect *next = list->next;
        delete list;
        list = next;
    }
}

void AppendPickupEffect(PickupEffect **list, const PickupEffect &effect)
{
    // Moves the local pointer from link to link until it stands on the null one, which is the head
    // itself for an empty list. The copy is hung there and its link cleared, which
    // CopyPickupEffectList relies on because its source nodes still point into the old list.
    while (*list != nullptr)
        list = &(*list)->next;
    *list = new PickupEffect(effect);
    (*list)->next = nullptr;
}
