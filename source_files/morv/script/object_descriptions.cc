// The script API's descriptions of map objects, weapons and benefit lists.

#include "morv/script/object_descriptions.h"

#include <cstdio>

#include "ddf/attack.h"
#include "ddf/benefit.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/string_utilities.h"
#include "morv/core/game_settings.h"
#include "morv/script/script_api.h"
#include "morv/world/map_object.h"

namespace
{
// Turns map objects, weapon definitions and benefit lists into the short texts and whole numbers
// that scripts read. FormatObjectInfo and FormatWeaponInfo pick a field by its number and leave
// the work to smaller helpers. Benefit texts start at BenefitListOf and are gathered entry by
// entry in one string through AppendBenefitText. Floats become integers through ScriptNumberToInt,
// apart from the zoom ratio, which keeps its decimals. No state is held here, but game_skill,
// current_map and the current language shape some answers.
constexpr int kSkillFirst = 0;
constexpr int kSkillFifth = 4;

std::string Decimal(int number)
{
    return std::to_string(number);
}

std::string Amount(float amount)
{
    return Decimal(ScriptNumberToInt(amount));
}

// The kind number n (sub-type + 1) with a leading "0" for sub-types up to 8.
std::string TwoDigitKind(int32_t sub_type)
{
    // Adding one in 64 bits keeps the largest sub-type from overflowing a signed int. Sub-type 8
    // reads "09" and 9 reads "10".
    const std::string number = Decimal(static_cast<int>(static_cast<int64_t>(sub_type) + 1));
    return sub_type <= 8 ? "0" + number : number;
}

std::string OneDigitKind(int32_t sub_type)
{
    return Decimal(static_cast<int>(static_cast<int64_t>(sub_type) + 1));
}

// One row of the table below: the prefix, then the kind number, then "=amount" when shows_amount
// is set. POWERUP shows no amount, so sub-type 2 gives just POWERUP3.
struct BenefitTextRule
{
    BenefitType type;
    const char *prefix;
    bool two_digits;
    bool shows_amount;
};

// The entries that append to the text; the weapon entry replaces it, the rest add nothing.
const BenefitTextRule kBenefitTextRules[] = {
    {kBenefitTypeAmmo, "AMMO", true, true},
    {kBenefitTypeArmour, "ARMOUR", false, true},
    {kBenefitTypePowerup, "POWERUP", false, false},
    {kBenefitTypeInventory, "INVENTORY", true, true},
    {kBenefitTypeCounter, "COUNTER", true, true},
};

// The switch takes the types that don't fit the row pattern: a weapon has no kind number, a key
// derives its number from bits and health has a fixed 01. A type without a row in the table leaves
// the text as it was.
void AppendBenefitText(const Benefit &benefit, std::string *text)
{
    switch (benefit.type)
    {
        case kBenefitTypeWeapon:
            *text = "WEAPON=1";
            return;
        case kBenefitTypeKey:
            *text += "KEY" + Decimal(ScriptKeyNumber(benefit.sub.type));
            return;
        case kBenefitTypeHealth:
            *text += "HEALTH01=" + Amount(benefit.amount);
            return;
        default:
            break;
    }
    for (const BenefitTextRule &rule : kBenefitTextRules)
    {
        if (rule.type != benefit.type)
            continue;
        *text += rule.prefix;
        *text += rule.two_digits ? TwoDigitKind(benefit.sub.type) : OneDigitKind(benefit.sub.type);
        if (rule.shows_amount)
            *text += "=" + Amount(benefit.amount);
        return;
    }
}

const Benefit *BenefitListOf(const MapObject *object, bool kill)
{
    if (object == nullptr || object->info_ == nullptr)
        return nullptr;
    return kill ? object->info_->kill_benefits_ : object->info_->pickup_benefits_;
}

// The fields of one weapon attack slot, or "" when the attack is missing.
std::string FormatAttackSlot(const WeaponDefinition &weapon, int slot, int what_info)
{
    const AttackDefinition *attack = weapon.attack_[slot];
    if (attack == nullptr)
        return "";
    switch (what_info)
    {
        case 3:
            // Types are stored from 0 and shown from 1, so a stored -1 reads 0.
            return Decimal(static_cast<int>(static_cast<int64_t>(weapon.ammo_[slot]) + 1));
        case 4:
            return Decimal(weapon.ammopershot_[slot]);
        case 5:
            return Decimal(weapon.clip_size_[slot]);
        case 6:
            return Amount(attack->damage_.value_);
        case 7:
            return Amount(attack->damage_.max_);
        case 8:
            return Amount(attack->range_);
        case 9:
            return weapon.autofire_[slot] ? "1" : "0";
        default:
            return "";
    }
}
}  // namespace

std::string ScriptDefinitionName(const std::string &name)
{
    return ReplaceAll(name, "_", " ");
}

std::string ObjectDisplayName(const MapObjectDefinition *definition)
{
    if (definition == nullptr)
        return "";
    const char *title = ddf_languages.GetText(definition->cast_title_.c_str());
    if (title != nullptr && title[0] != 0)
        return title;
    return ScriptDefinitionName(definition->name_);
}

const WeaponDefinition *WeaponOfDefinition(const MapObjectDefinition *definition)
{
    if (definition == nullptr)
        return nullptr;
    const Benefit *first = definition->pickup_benefits_;
    if (first == nullptr || first->type != kBenefitTypeWeapon)
        return nullptr;
    return first->sub.weapon;
}

// Each test overwrites the one before it, so a monster with the special flag reads PICKUP. The
// object must not be null: its flags are read before BenefitListOf makes its own null check.
const char *ObjectTypeName(const MapObject *object)
{
    const char *type = "SCENERY";
    if ((object->extendedflags & kExtendedFlagMonster) != 0)
        type = "MONSTER";
    if ((object->flags & kMapObjectFlagSpecial) != 0)
        type = "PICKUP";
    const Benefit *first = BenefitListOf(object, false);
    if (first != nullptr && first->type == kBenefitTypeWeapon)
        type = "WEAPON";
    return type;
}

int ScriptAngleDegrees(uint32_t angle)
{
    return ScriptNumberToInt(AngleToScriptDegrees(angle));
}

int ScriptPitchDegrees(uint32_t vertical_angle)
{
    float degrees = AngleToScriptDegrees(vertical_angle);
    // 350 degrees becomes -10, while exactly 180 stays 180.
    if (degrees > 180)
        degrees -= 360;
    return ScriptNumberToInt(degrees);
}

int ScriptKeyNumber(int32_t key_bits)
{
    // The highest bit's place, as the base-2 logarithm truncated; no bit has no number.
    uint32_t bits = static_cast<uint32_t>(key_bits);
    int number = 0;
    // Counts shifts until no bit is left: key bits 5 (binary 101) take three shifts and give 3.
    // The value is unsigned so that a set top bit gives 32; a negative signed value would keep its
    // sign when shifted and not reach zero.
    while (bits != 0)
    {
        number++;
        bits >>= 1;
    }
    return number;
}

int ScriptAmmoAmount(const MapObject *object, float amount)
{
    // The fraction goes before the doubling, and the doubling is done in double so that a large
    // amount can't overflow int.
    int result = ScriptNumberToInt(amount);
    if (game_skill == kSkillFirst || game_skill == kSkillFifth)
        result = ScriptNumberToInt(2.0 * result);  // saturated, as every script number
    // On the first skill 10 becomes 20, and 10 again if dropped; on a middle skill a dropped 5
    // gives 2. A dropped 1 stays 1, so halving can't turn a positive amount into 0.
    if (result > 1 && object != nullptr && (object->flags & kMapObjectFlagDropped) != 0)
        result >>= 1;
    return result;
}

std::string FormatBenefitText(const Benefit *list)
{
    std::string text;
    // Entries follow one another with no separator, as in AMMO01=10HEALTH01=25. A weapon wipes
    // what came before it but not what comes after.
    for (const Benefit *benefit = list; benefit != nullptr; benefit = benefit->next)
        AppendBenefitText(*benefit, &text);
    return text;
}

std::string FormatBenefitList(const MapObject *object, bool kill)
{
    return FormatBenefitText(BenefitListOf(object, kill));
}

std::string FormatObjectInfo(const MapObject *object, int what_info)
{
    if (object == nullptr)
        return "";
    switch (what_info)
    {
        case 1:
            return ObjectDisplayName(object->info_);
        case 2:
            return Amount(object->health);
        case 3:
            return Amount(object->spawnhealth);
        case 4:
            return FormatBenefitList(object, false);
        case 5:
            return FormatBenefitList(object, true);
        case 6:
            return Decimal(object->tag);
        case 7:
            return Decimal(object->tid);
        default:
            return "";
    }
}

std::string FormatWeaponInfo(const MapObjectDefinition *definition, int what_info, bool secondary)
{
    const WeaponDefinition *weapon = WeaponOfDefinition(definition);
    if (weapon == nullptr)
        return "";
    // Name and zoom belong to the whole weapon, so they are answered before the attack slot is
    // looked at and need no attack. A zoom_fov_ of 45 gives 2.000000.
    if (what_info == 1)
        return ScriptDefinitionName(weapon->name_);
    if (what_info == 2)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", 90.0 / static_cast<double>(weapon->zoom_fov_));
        return text;
    }
    return FormatAttackSlot(*weapon, secondary ? 1 : 0, what_info);
}

std::string CurrentGameName()
{
    // A level that names no game gives no name (rather than stopping the program).
    if (current_map == nullptr || current_map->episode_ == nullptr)
        return "";
    const GameDefinition &game = *current_map->episode_;
    if (!game.description_.empty())
        return ddf_languages.GetText(game.description_.c_str());
    return ScriptDefinitionName(game.name_);
}
