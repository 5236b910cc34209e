// Attack definitions: the container, the attacks.ddf reader with its inline things, the
// link pass and the DeHackEd-style attack arguments of state actions.

#include "ddf/attack.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/state_arguments.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Reads attack definitions, gives each its inline thing and its class, and later turns the names
// they hold into pointers. During an entry the callbacks share ddf_current_attack,
// ddf_current_mobj and the two DAMAGE_ values: a field is tried as an attack command first and
// otherwise goes to the inline thing. State actions with DeHackEd-style arguments add attacks to
// the same list through ReadDehAttack. DDFAtkCleanUp then links things, puffs, blood and spawned
// objects for the whole list, so it has to run once things and states have been read.
AttackDefinitionContainer ddf_attacks;
// Keeps pointing at the last entry after that entry has finished; only the next entry or
// AttackDefinitionContainer::Clear changes it.
AttackDefinition *ddf_current_attack = nullptr;

namespace
{
// DAMAGE_RANGE and DAMAGE_MULTI of the entry being read; -1 when not given.
float ddf_damage_range = -1;
float ddf_damage_multi = -1;

constexpr int kAttackThingNameSize = 256;
constexpr int kAttackThingNameLimit = 253;  // characters of "atk:NAME" written at most
constexpr const char kAttackThingPrefix[] = "atk:";
constexpr int kAttackThingPrefixLength = 4;
constexpr const char kDehAttackThingPrefix[] = "deh_atk_";
constexpr int kDehAttackThingPrefixLength = 8;
constexpr float kLargestDynamicLightRadius = 512.0f;
constexpr int kLastModelSkin = 9;
constexpr float kPunchBerserkMultiply = 10.0f;
constexpr double kFixedUnit = 65536.0;  // DEH arguments are 16.16 fixed point
// 2^32 / 360 is about 11930464.7, rounded up here to a whole number of units per degree.
constexpr double kAngleUnitsPerDegree = 11930465.0;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The position of a name is the style value that DDFAtkGetType stores, so the order must match the
// attack style constants.
const char *const kAttackStyleNames[kTotalAttackStyles] = {
    "NONE",
    "PROJECTILE",
    "SPAWNER",
    "DOUBLE_SPAWNER",
    "TRIPLE_SPAWNER",
    "FIXED_SPREADER",
    "RANDOM_SPREADER",
    "SHOT",
    "TRACKER",
    "CLOSECOMBAT",
    "SHOOTTOSPOT",
    "SKULLFLY",
    "SMARTPROJECTILE",
    "SPRAY",
    "DUALATTACK",
    "PSYCHIC",
};

// The last column marks keywords that say the opposite of their flag: TARGET is listed against
// kAttackFlagNoTarget. KILL_FAILED_SPAWN and REMOVE_FAILED_SPAWN share one flag with opposite
// senses, so the later of the two in an entry decides.
const DDFSpecialFlag kAttackSpecials[] = {
    {"SMOKING_TRACER", kAttackFlagSmokingTracer, false},
    {"KILL_FAILED_SPAWN", kAttackFlagKillFailedSpawn, false},
    {"REMOVE_FAILED_SPAWN", kAttackFlagKillFailedSpawn, true},
    {"PRESTEP_SPAWN", kAttackFlagPrestepSpawn, false},
    {"SPAWN_TELEFRAGS", kAttackFlagSpawnTelefrags, false},
    {"NEED_SIGHT", kAttackFlagNeedSight, false},
    {"FACE_TARGET", kAttackFlagFaceTarget, false},
    {"FORCE_AIM", kAttackFlagForceAim, false},
    {"ANGLED_SPAWN", kAttackFlagAngledSpawn, false},
    {"PLAYER_ATTACK", kAttackFlagPlayer, false},
    {"TRIGGER_LINES", kAttackFlagNoTriggerLines, true},
    {"SILENT_TO_MONSTERS", kAttackFlagSilentToMonsters, false},
    {"TARGET", kAttackFlagNoTarget, true},
    {"VAMPIRE", kAttackFlagVampire, false},
    {"OFFSETS_LAST", kAttackFlagOffsetsLast, false},
    {"NOAMMO", 0, false},  // accepted, sets nothing
    {nullptr, 0, false},
};

// DAMAGE alone sets the damage's base value.
void *LocateDamageValue(void *entry)
{
    return &static_cast<AttackDefinition *>(entry)->damage_.value_;
}

// The "*DAMAGE" row hands the damage's own fields to ddf_damage_commands, while the plain DAMAGE
// row near the end writes only the base value. A keyword without a row here is taken for a field
// of the inline thing.
const DDFCommand kAttackCommands[] = {
    {"*DAMAGE", nullptr, DDF_MEMBER(AttackDefinition, damage_), ddf_damage_commands},
    {"ATTACKTYPE", DDFAtkGetType, DDF_MEMBER(AttackDefinition, attack_style_), nullptr},
    {"ATTACK_SPECIAL", DDFAtkGetSpecials, DDF_MEMBER(AttackDefinition, attack_specials_), nullptr},
    {"ACCURACY_SLOPE", DDFMainGetSlope, DDF_MEMBER(AttackDefinition, accuracy_slope_), nullptr},
    {"ACCURACY_ANGLE", DDFMainGetAngle, DDF_MEMBER(AttackDefinition, accuracy_angle_), nullptr},
    {"ATTACK_HEIGHT", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, height_), nullptr},
    {"SHOTCOUNT", DDFMainGetInteger, DDF_MEMBER(AttackDefinition, count_), nullptr},
    {"X_OFFSET", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, x_offset_), nullptr},
    {"Y_OFFSET", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, y_offset_), nullptr},
    {"Z_OFFSET", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, z_offset_), nullptr},
    {"ANGLE_OFFSET", DDFMainGetAngle, DDF_MEMBER(AttackDefinition, angle_offset_), nullptr},
    {"SLOPE_OFFSET", DDFMainGetSlope, DDF_MEMBER(AttackDefinition, slope_offset_), nullptr},
    {"ATTACKRANGE", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, range_), nullptr},
    {"TOO_CLOSE_RANGE", DDFMainGetInteger, DDF_MEMBER(AttackDefinition, too_close_), nullptr},
    {"BERSERK_MULTIPLY", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, berserk_multiply_), nullptr},
    {"NO_TRACE_CHANCE", DDFMainGetPercent, DDF_MEMBER(AttackDefinition, no_trace_chance_), nullptr},
    {"KEEP_FIRING_CHANCE", DDFMainGetPercent, DDF_MEMBER(AttackDefinition, keep_fire_chance_),
     nullptr},
    {"TRACE_ANGLE", DDFMainGetAngle, DDF_MEMBER(AttackDefinition, trace_angle_), nullptr},
    {"ASSAULT_SPEED", DDFMainGetFloat, DDF_MEMBER(AttackDefinition, assault_speed_), nullptr},
    {"ATTEMPT_SOUND", DDFMainLookupSound, DDF_MEMBER(AttackDefinition, init_sound_), nullptr},
    {"ENGAGED_SOUND", DDFMainLookupSound, DDF_MEMBER(AttackDefinition, sound_), nullptr},
    {"SPAWNED_OBJECT", DDFMainGetString, DDF_MEMBER(AttackDefinition, spawned_obj_ref_), nullptr},
    {"SPAWN_OBJECT_STATE", DDFMainGetString, DDF_MEMBER(AttackDefinition, spawn_object_state_ref_),
     nullptr},
    {"SPAWN_LIMIT", DDFMainGetInteger, DDF_MEMBER(AttackDefinition, spawn_limit_), nullptr},
    {"PUFF", DDFMainGetString, DDF_MEMBER(AttackDefinition, puff_ref_), nullptr},
    {"BLOOD", DDFMainGetString, DDF_MEMBER(AttackDefinition, blood_ref_), nullptr},
    {"ATTACK_CLASS", DDFMainGetBitSet, DDF_MEMBER(AttackDefinition, attack_class_), nullptr},
    {"DUALATTACK1", DDFMainGetAttack, DDF_MEMBER(AttackDefinition, dual_attack1_), nullptr},
    {"DUALATTACK2", DDFMainGetAttack, DDF_MEMBER(AttackDefinition, dual_attack2_), nullptr},
    {"DAMAGE", DDFMainGetFloat, LocateDamageValue, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Makes the current attack's inline thing and opens a state range in it for this entry.
MapObjectDefinition *StartAttackThing(AttackDefinition *attack)
{
    MapObjectDefinition *thing = DDFAtkMakeAttackThing(attack->name_.c_str());
    attack->atk_mobj_ = thing;
    ddf_current_mobj = thing;
    StateGroupAddRange(thing->state_grp_);
    return thing;
}

// Prepares the shared state for one entry. A known attack is reused in place, so pointers to it,
// such as those in dual attacks, stay valid; an unknown one is appended, and extending an unknown
// one is an error.
void DDFAtkStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New attack entry is missing a name!");
        name = "ATTACK_WITH_NO_NAME";
    }

    // Nothing resets these at the end of an entry, so without this step the previous attack's
    // thing and damage range would carry over into this one.
    ddf_current_mobj = nullptr;
    ddf_damage_range = -1;
    ddf_damage_multi = -1;

    ddf_current_attack = ddf_attacks.FindByName(name);
    if (ddf_current_attack != nullptr)
    {
        if (extend)
        {
            // Thing fields of an extending entry go on changing the thing the attack already has;
            // the new range holds the states this entry adds.
            ddf_current_mobj = ddf_current_attack->atk_mobj_;
            if (ddf_current_mobj != nullptr)
                StateGroupAddRange(ddf_current_mobj->state_grp_);
        }
        else
        {
            // The old inline thing stays in the attack-thing list, unreferenced.
            ddf_current_attack->SetDefaults();
        }
        return;
    }
    if (extend)
        DDFError("Unknown attack to extend: %s\n", name);
    ddf_current_attack = ddf_attacks.Append(name);
}

// Copies another attack over the current one. Everything but the name is replaced, so attack
// fields given before TEMPLATE in the same entry are lost, and those after it adjust the copy.
// DAMAGE_RANGE and DAMAGE_MULTI are kept apart and survive it.
void ApplyAttackTemplate(const char *contents)
{
    AttackDefinition *source = ddf_attacks.FindByName(contents);
    if (source == nullptr || source == ddf_current_attack)
        DDFError("Unknown attack template: '%s'\n", contents);

    ddf_current_attack->CopyDetail(*source);
    // CopyDetail has just copied the pointer to the template's inline thing. Dropping it keeps
    // later fields of this entry from changing the template's thing; a thing of its own is made
    // below if the template has one.
    ddf_current_attack->atk_mobj_ = nullptr;
    ddf_current_mobj = nullptr;
    if (source->atk_mobj_ != nullptr)
    {
        MapObjectDefinition *thing = DDFAtkMakeAttackThing(ddf_current_attack->name_.c_str());
        thing->CopyDetail(*source->atk_mobj_);
        ddf_current_attack->atk_mobj_ = thing;
        ddf_current_mobj = thing;
        StateGroupAddRange(thing->state_grp_);
    }
}

void DDFAtkParseField(const char *field, const char *contents, int index, bool is_last)
{
    // These three keywords come before the table because none of them simply fills a member: one
    // copies a whole attack, and the other two wait for DDFAtkFinishEntry. A text that is not a
    // number reads as 0, which counts there as not given.
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        ApplyAttackTemplate(contents);
        return;
    }
    if (DDFLooseCompare(field, "DAMAGE_RANGE") == 0)
    {
        ddf_damage_range = static_cast<float>(std::strtod(contents, nullptr));
        return;
    }
    if (DDFLooseCompare(field, "DAMAGE_MULTI") == 0)
    {
        ddf_damage_multi = static_cast<float>(std::strtod(contents, nullptr));
        return;
    }
    // A field the table does not know makes the inline thing if there is none yet. That also
    // affects the result of the entry: without an ATTACK_CLASS, an attack with an inline thing
    // becomes a missile attack.
    if (DDFParseCommand(kAttackCommands, field, contents, ddf_current_attack))
        return;

    // Everything else describes the attack's projectile thing.
    if (ddf_current_mobj == nullptr)
        StartAttackThing(ddf_current_attack);
    DDFMobjParseField(field, contents, index, is_last);
}

// The checks of things.ddf entries that also hold for inline things.
void FinishAttackThing(AttackDefinition *attack, MapObjectDefinition *thing)
{
    DDFStateResolveLabels(thing->state_grp_);
    DDFMobjCheckMass(*thing);
    // The damage, explosion radius and light checks only report and leave the value as it is; a
    // bad MODEL_SKIN goes to DDFError.
    if (thing->explode_damage_.value_ < 0)
        DDFReportProblem("Bad EXPLODE_DAMAGE.VAL value %f in DDF.\n",
                         thing->explode_damage_.value_);
    if (thing->explode_radius_ < 0)
        DDFReportProblem("Bad EXPLODE_RADIUS value %f in DDF.\n", thing->explode_radius_);
    if (thing->model_skin_ < 0 || thing->model_skin_ > kLastModelSkin)
        DDFError("Bad MODEL_SKIN value %d in DDF (must be 0-9).\n", thing->model_skin_);
    if (thing->dlight_.radius_ > kLargestDynamicLightRadius)
        DDFReportWarning("DLIGHT RADIUS value %1.1f too large (over 512).\n",
                         thing->dlight_.radius_);
    thing->proj_damage_.CopyDetail(attack->damage_);
}

// Tells whether the entry being read has its own thing. It looks at the shared ddf_current_mobj,
// so the answer holds only between the start and the finish of an entry.
bool HasInlineThing()
{
    return ddf_current_mobj != nullptr;
}

// Checks what the style needs and picks an attack class when the entry gave none. A class set by
// ATTACK_CLASS is never replaced.
void FinishAttackStyle(AttackDefinition *attack)
{
    switch (attack->attack_style_)
    {
        case kAttackStyleDualAttack:
            // The two parts were looked up when their fields were read, so both must be defined
            // before this entry. The entry itself is in the list from its start, so its own name
            // would be found too, hence the second check. The comparisons rely on DDFError not
            // returning for a null part.
            if (attack->dual_attack1_ == nullptr || attack->dual_attack2_ == nullptr)
                DDFError("DUALATTACK %s missing one or both dual attack definitions!\n",
                         attack->name_.c_str());
            if (attack->dual_attack1_->name_ == attack->name_ ||
                attack->dual_attack2_->name_ == attack->name_)
                DDFError("DUALATTACK %s is referencing itself!\n", attack->name_.c_str());
            if (attack->attack_class_ == 0)
                attack->attack_class_ = HasInlineThing() ? kAttackClassMissile : kAttackClassBullet;
            break;

        case kAttackStylePsychic:
            // A psychic attack ends its entry with a thing in every case. One made here has radius
            // 1 and also becomes the current thing, so the two pointers agree.
            if (!HasInlineThing())
            {
                MapObjectDefinition *thing = DDFAtkMakeAttackThing(attack->name_.c_str());
                thing->radius_ = 1;
                attack->atk_mobj_ = thing;
                ddf_current_mobj = thing;
            }
            if (attack->attack_class_ == 0)
                attack->attack_class_ = kAttackClassMissile;
            break;

        default:
            if (attack->attack_class_ != 0)
                break;
            // The inline thing is tested before the style, so a CLOSECOMBAT attack with thing
            // fields becomes a missile attack; without them it gets the close class, and a SHOT
            // gets the bullet class.
            if (HasInlineThing())
                attack->attack_class_ = kAttackClassMissile;
            else if (attack->attack_style_ == kAttackStyleCloseCombat ||
                     attack->attack_style_ == kAttackStyleSkullFly)
                attack->attack_class_ = kAttackClassClose;
            else
                attack->attack_class_ = kAttackClassBullet;
            break;
    }
}

// Completes an entry in a fixed order: the inline thing is checked and takes its damage copy, the
// style rules run, and only then do the DAMAGE_RANGE values replace the attack's damage.
void DDFAtkFinishEntry()
{
    AttackDefinition *attack = ddf_current_attack;
    if (HasInlineThing())
        FinishAttackThing(attack, ddf_current_mobj);

    if (attack->damage_.value_ < 0)
        DDFReportProblem("Bad DAMAGE.VAL value %f in DDF.\n", attack->damage_.value_);

    FinishAttackStyle(attack);

    // After the inline thing took its copy, so its projectile damage does not see this.
    if (ddf_damage_range > 0)
    {
        // With DAMAGE_RANGE 5 and DAMAGE_MULTI 3 the damage runs from 5 to 15. DAMAGE_MULTI has no
        // effect without a positive DAMAGE_RANGE.
        attack->damage_.value_ = ddf_damage_range;
        if (ddf_damage_multi > 0)
            attack->damage_.max_ = ddf_damage_range * ddf_damage_multi;
    }

    // 1.0 is the value from SetDefaults and is taken as not given, so a punch with any other
    // multiplier keeps its own.
    if (DDFLooseCompare(attack->name_.c_str(), "PLAYER_PUNCH") == 0 &&
        attack->berserk_multiply_ == 1.0f)
        attack->berserk_multiply_ = kPunchBerserkMultiply;
}

// Attacks stay in place, since dual attacks hold plain pointers to them that a deletion would
// leave dangling.
void DDFAtkClearAll()
{
    PrintWarning("Ignoring #CLEARALL in attacks.ddf\n");
}

// A thing named by a reference text; null when the text is empty.
MapObjectDefinition *LookUpThing(const std::string &reference)
{
    if (reference.empty())
        return nullptr;
    return mapobject_definitions.FindByName(reference.c_str(), false);
}

// "deh_atk_NAME" names the inline thing of the attack NAME; the newest one wins.
MapObjectDefinition *FindDehAttackThing(const char *attack_name)
{
    const std::vector<MapObjectDefinition *> &things = mapobject_definitions.attack_things_;
    // Redefining an attack leaves its old inline thing in this list under the same "atk:NAME", so
    // the search runs from the end to meet the current one first. For the reference
    // "deh_atk_FIREBALL" the caller passes "FIREBALL", which matches the thing "atk:FIREBALL".
    for (auto thing = things.rbegin(); thing != things.rend(); ++thing)
    {
        const std::string &name = (*thing)->name_;
        if (name.size() >= kAttackThingPrefixLength &&
            CompareTextNoCase(name.c_str() + kAttackThingPrefixLength, attack_name) == 0)
            return *thing;
    }
    return nullptr;
}

// Resolves the thing name that ReadDehAttack stored. Attacks without such a name return at once
// and keep their inline thing, damage and light.
void LinkProjectileThing(AttackDefinition *attack)
{
    const std::string &reference = attack->atk_mobj_ref_;
    if (reference.empty())
        return;
    if (ComparePrefixNoCase(reference, kDehAttackThingPrefix) != 0)
        attack->atk_mobj_ = LookUpThing(reference);
    else
    {
        // If no inline thing matches, the attack keeps the thing it had; a plain thing name that
        // is not found sets the pointer to what the lookup returned.
        MapObjectDefinition *thing =
            FindDehAttackThing(reference.c_str() + kDehAttackThingPrefixLength);
        if (thing != nullptr)
            attack->atk_mobj_ = thing;
    }

    MapObjectDefinition *thing = attack->atk_mobj_;
    if (thing == nullptr)
        return;
    // The thing's projectile damage replaces the attack's, so both describe the same hit. For DEH
    // projectiles this is where the damage comes from, as their arguments have no damage part.
    attack->damage_.value_ = thing->proj_damage_.value_;
    attack->damage_.max_ = thing->proj_damage_.max_;
    // A thing without a light gets one with four times its radius, so radius 6 gives 24, coloured
    // after the sprite of its idle state. The change is made to the thing itself, so it shows
    // wherever that thing is used, and a second attack linking to it finds the light already set.
    if (thing->dlight_.type_ == kDynamicLightTypeNone)
    {
        thing->dlight_.type_ = kDynamicLightTypeModulate;
        thing->dlight_.radius_ = thing->radius_ * 4;
        thing->dlight_.autocolour_reference_ =
            static_cast<int16_t>(ddf_states[thing->idle_state_].sprite);
    }
}

void LinkSpawnedThing(AttackDefinition *attack)
{
    attack->spawned_obj_ = LookUpThing(attack->spawned_obj_ref_);
    const MapObjectDefinition *spawned = attack->spawned_obj_;
    if (spawned == nullptr)
        return;
    // 0 stands for no state, so a missing or unresolved state name falls back to the thing's own
    // spawn state.
    int32_t state = 0;
    if (!attack->spawn_object_state_ref_.empty())
        state = DDFStateNumberForDirector(spawned, attack->spawn_object_state_ref_.c_str());
    attack->spawn_object_state_ = state != 0 ? state : spawned->spawn_state_;
}

// ---- DeHackEd-style attacks of state actions -------------------------------------------

BAMAngle FixedToAngle(int32_t value)
{
    // Turns 16.16 degrees into angle units. 5898240 is 90 degrees and gives 90 * 11930465 =
    // 1073741850; minus 90 becomes 270 and gives 3221225550. That is beyond a signed 32-bit
    // integer, hence the step through int64_t.
    double degrees = value / kFixedUnit;
    if (degrees < 0)
        degrees += 360.0;
    return static_cast<BAMAngle>(static_cast<int64_t>(degrees * kAngleUnitsPerDegree));
}

float FixedToSlope(int32_t value)
{
    // The value is an angle in 16.16 degrees and the result its tangent: 2949120 is 45 degrees and
    // gives a slope of about 1.
    return static_cast<float>(std::tan(value / kFixedUnit * kRadiansPerDegree));
}

float FixedToFloat(int32_t value)
{
    return static_cast<float>(value / kFixedUnit);
}

// Goes from the DeHackEd number to the definition and from its name to the playable sound; a
// number without a definition gives null.
const SoundEffect *DehackedSound(int32_t number)
{
    const SoundEffectDefinition *definition = ddf_sounds.FindByDehackedNumber(number);
    if (definition == nullptr)
        return nullptr;
    return ddf_sounds.FindSound(definition->name_.c_str(), true);
}

// The fixed values of each DEH attack, then what each non-zero numeric part sets.
enum DehAttackKind
{
    kDehMonsterProjectile,
    kDehWeaponProjectile,
    kDehMonsterBullet,
    kDehWeaponBullet,
    kDehMonsterMelee,
    kDehWeaponMelee,
};

// Sets what an attack has before its argument is read. These values stay wherever a part is left
// out, is 0 or is not a number. Monster kinds face their target, weapon kinds carry the player
// flag.
void SetDehFixedValues(AttackDefinition *attack, DehAttackKind kind)
{
    DamageDefinition &damage = attack->damage_;
    switch (kind)
    {
        case kDehMonsterProjectile:
        case kDehWeaponProjectile:
            attack->attack_style_ = kAttackStyleProjectile;
            attack->attack_class_ = kAttackClassMissile;
            attack->attack_specials_ =
                kAttackFlagKillFailedSpawn | kAttackFlagDehProjectile | kAttackFlagOffsetsLast |
                (kind == kDehMonsterProjectile ? kAttackFlagFaceTarget : kAttackFlagPlayer);
            attack->range_ = 2048;
            attack->height_ = 32;
            damage.SetDefaults(kDamageDefaultsAttack);
            break;
        case kDehMonsterBullet:
        case kDehWeaponBullet:
            attack->attack_style_ = kAttackStyleShot;
            attack->attack_class_ = kAttackClassBullet;
            attack->attack_specials_ =
                kind == kDehMonsterBullet ? kAttackFlagFaceTarget : kAttackFlagPlayer;
            attack->range_ = 2048;
            attack->count_ = 1;
            // Without damage parts, a monster bullet does 3 to 15 and a weapon bullet 5 to 15.
            damage.value_ = kind == kDehMonsterBullet ? 3 : 5;
            damage.max_ = 15;
            attack->puff_ref_ = "PUFF";
            break;
        case kDehMonsterMelee:
        case kDehWeaponMelee:
            attack->attack_style_ = kAttackStyleCloseCombat;
            attack->attack_class_ = kAttackClassClose;
            attack->attack_specials_ = kind == kDehMonsterMelee
                                           ? (kAttackFlagNeedSight | kAttackFlagFaceTarget)
                                           : kAttackFlagPlayer;
            attack->range_ = 64;
            damage.value_ = kind == kDehMonsterMelee ? 3 : 2;
            damage.max_ = kind == kDehMonsterMelee ? 24 : 20;
            attack->puff_ref_ = "PUFF";
            break;
    }
}

// Part `position` (1 for the first) of a DEH attack argument, already read as non-zero.
void SetDehPart(AttackDefinition *attack, DehAttackKind kind, int position, int32_t value)
{
    // The meaning of a position depends on the kind. Parts must arrive in ascending order, because
    // a maximum is a multiple of the base value: for a bullet, part 4 of 4 and part 5 of 6 give 4
    // to 24. If part 4 is 0, a monster bullet keeps its base of 3 and part 5 of 6 gives 18.
    DamageDefinition &damage = attack->damage_;
    switch (kind)
    {
        case kDehMonsterProjectile:
        case kDehWeaponProjectile:
            // Part 1, the thing's name, is handled by ReadDehAttack and never gets here. The
            // sideways offset is negated for both kinds, the slope only for weapons.
            if (position == 2)
                attack->angle_offset_ = FixedToAngle(value);
            else if (position == 3)
                attack->slope_offset_ =
                    FixedToSlope(kind == kDehMonsterProjectile ? value : -value);
            else if (position == 4)
                attack->x_offset_ = -FixedToFloat(value);
            else if (position == 5)
                attack->z_offset_ = FixedToFloat(value);
            break;
        case kDehMonsterBullet:
        case kDehWeaponBullet:
            if (position == 1)
                attack->accuracy_angle_ = FixedToAngle(value);
            else if (position == 2)
                attack->accuracy_slope_ = kind == kDehMonsterBullet
                                              ? FixedToSlope(value)
                                              : std::fabs(FixedToSlope(value));
            else if (position == 3)
                attack->count_ = value;
            else if (position == 4)
                damage.value_ = static_cast<float>(value);
            else if (position == 5)
                damage.max_ = value * damage.value_;
            break;
        case kDehMonsterMelee:
            if (position == 1)
                damage.value_ = static_cast<float>(value);
            else if (position == 2)
                damage.max_ = value * damage.value_;
            else if (position == 3)
                attack->sound_ = DehackedSound(value);
            else if (position == 4)
                attack->range_ = FixedToFloat(value);
            break;
        case kDehWeaponMelee:
            if (position == 1)
                damage.value_ = static_cast<float>(value);
            else if (position == 2)
                damage.max_ = value * damage.value_;
            else if (position == 3)
                attack->berserk_multiply_ = FixedToFloat(value);
            else if (position == 4)
                attack->sound_ = DehackedSound(value);
            else if (position == 5)
                attack->range_ = FixedToFloat(value);
            break;
    }
}

// Turns the argument of a DEH attack action into an attack and stores it in the state. An empty
// argument leaves the state untouched. A new attack goes into ddf_attacks, so DDFAtkCleanUp links
// it along with those from attacks.ddf.
void ReadDehAttack(const char *argument, State *state, DehAttackKind kind)
{
    if (argument == nullptr || argument[0] == 0)
        return;
    // Equal arguments share one attack, named by the whole text.
    AttackDefinition *attack = ddf_attacks.FindByName(argument);
    if (attack != nullptr)
    {
        state->action_argument.Refer(attack);
        return;
    }
    const std::vector<std::string> parts = SplitText(argument, ',');
    if (parts.empty())
        return;

    attack = ddf_attacks.Append(argument);
    SetDehFixedValues(attack, kind);
    const bool is_projectile = kind == kDehMonsterProjectile || kind == kDehWeaponProjectile;
    for (size_t index = 0; index < parts.size(); index++)
    {
        const int position = static_cast<int>(index) + 1;
        if (is_projectile && position == 1)
        {
            // Only the text is kept, as the thing may not be defined yet; LinkProjectileThing
            // looks it up later.
            attack->atk_mobj_ref_ = parts[index];
            continue;
        }
        int value = 0;
        // A part that is 0 or does not start with a number is skipped but still counts as a
        // position, so "0,8" for a monster melee keeps the base damage of 3 and sets the maximum
        // to 24.
        if (std::sscanf(parts[index].c_str(), "%d", &value) == 1 && value != 0)
            SetDehPart(attack, kind, position, value);
    }
    state->action_argument.Refer(attack);
}
}  // namespace

AttackDefinition::AttackDefinition()
{
    SetDefaults();
}

AttackDefinition::AttackDefinition(const std::string &name) : name_(name)
{
    SetDefaults();
}

// Resets a new attack and also, from DDFAtkStartEntry, a redefined one, leaving the name alone. A
// member added to the class needs a line here, or a redefinition would keep its old value.
void AttackDefinition::SetDefaults()
{
    attack_style_ = kAttackStyleNone;
    attack_specials_ = 0;
    init_sound_ = nullptr;
    sound_ = nullptr;
    accuracy_slope_ = 0;
    accuracy_angle_ = 0;
    x_offset_ = 0;
    y_offset_ = 0;
    z_offset_ = 0;
    angle_offset_ = 0;
    slope_offset_ = 0;
    trace_angle_ = 0x0C000000;
    assault_speed_ = 0;
    height_ = 0;
    range_ = 0;
    count_ = 0;
    too_close_ = 0;
    berserk_multiply_ = 1.0f;
    damage_.SetDefaults(kDamageDefaultsAttack);
    attack_class_ = 0;
    spawn_object_state_ = 0;
    spawn_object_state_ref_.clear();
    no_trace_chance_ = 0;
    keep_fire_chance_ = 0;
    atk_mobj_ = nullptr;
    atk_mobj_ref_.clear();
    spawned_obj_ = nullptr;
    spawned_obj_ref_.clear();
    spawn_limit_ = 0;
    puff_ = nullptr;
    puff_ref_.clear();
    blood_ = nullptr;
    blood_ref_.clear();
    dual_attack1_ = nullptr;
    dual_attack2_ = nullptr;
}

// The assignment would also overwrite the name by which this attack is found, so it is saved and
// put back. Pointers are shared with the source afterwards, the inline thing among them;
// ApplyAttackTemplate replaces that one.
void AttackDefinition::CopyDetail(const AttackDefinition &source)
{
    const std::string name = name_;
    *this = source;  // every member is a value, a shared pointer or a deep-copied damage
    name_ = name;
}

// Searches from the oldest attack and returns the first match, or null for a null, empty or
// unknown name.
AttackDefinition *AttackDefinitionContainer::FindByName(const char *name) const
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    for (AttackDefinition *attack : attacks_)
    {
        if (DDFLooseCompare(attack->name_.c_str(), name) == 0)
            return attack;
    }
    return nullptr;
}

// Does not look for duplicates, so callers search with FindByName first. The list stores pointers,
// so an attack keeps its address when the list grows; it is owned here until Clear.
AttackDefinition *AttackDefinitionContainer::Append(const std::string &name)
{
    AttackDefinition *attack = new AttackDefinition(name);
    attacks_.push_back(attack);
    return attack;
}

// Deletes the attacks but not their inline things, which belong to the attack-thing list of
// mapobject_definitions. Pointers to attacks held elsewhere are invalid afterwards.
void AttackDefinitionContainer::Clear()
{
    for (AttackDefinition *attack : attacks_)
        delete attack;
    attacks_.clear();
    ddf_current_attack = nullptr;
}

void DDFReadAttacks(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFATK", "ATTACKS", DDFAtkStartEntry, DDFAtkParseField, DDFAtkFinishEntry, DDFAtkClearAll,
    };
    DDFReadText(info, text);
    // Otherwise the shared pointer would still name the last attack's inline thing after the text
    // is done.
    ddf_current_mobj = nullptr;
}

void DDFAtkInit()
{
    ddf_attacks.Clear();
}

void DDFAtkCleanUp()
{
    for (int index = 0; index < ddf_attacks.Count(); index++)
    {
        AttackDefinition *attack = ddf_attacks.At(index);
        ddf_entry_name = FormatText("[%s]  (attacks.ddf)", attack->name_.c_str());
        LinkProjectileThing(attack);
        attack->puff_ = LookUpThing(attack->puff_ref_);
        attack->blood_ = LookUpThing(attack->blood_ref_);
        LinkSpawnedThing(attack);
        ddf_entry_name.clear();
    }
}

// Makes a new thing on each call, even for a name used before, and hands it to the attack-thing
// list; the attack only points at it.
MapObjectDefinition *DDFAtkMakeAttackThing(const char *attack_name)
{
    char name[kAttackThingNameSize];
    // At most 253 characters are written, 4 of them the prefix, so an attack name longer than 249
    // characters is cut in the thing's name.
    std::snprintf(name, kAttackThingNameLimit + 1, "%s%s", kAttackThingPrefix, attack_name);
    MapObjectDefinition *thing = new MapObjectDefinition;
    thing->name_ = name;
    thing->number_ = kAttackThingNumber;
    mapobject_definitions.attack_things_.push_back(thing);
    return thing;
}

// An unknown style is reported and read as SHOT.
void DDFAtkGetType(const char *contents, void *storage)
{
    int32_t *style = static_cast<int32_t *>(storage);
    for (int index = 0; index < kTotalAttackStyles; index++)
    {
        if (DDFLooseCompare(contents, kAttackStyleNames[index]) == 0)
        {
            *style = index;
            return;
        }
    }
    DDFReportProblem("DDFAtkGetType: No such attack type '%s'\n", contents);
    *style = kAttackStyleShot;
}

// Changes only the flags of the given keyword, so several specials in one entry add up, and those
// of an extended or copied attack stay unless a keyword reverses them.
void DDFAtkGetSpecials(const char *contents, void *storage)
{
    uint32_t *specials = static_cast<uint32_t *>(storage);
    uint32_t flags = 0;
    switch (DDFLookupSpecialFlag(contents, kAttackSpecials, &flags, true, false))
    {
        case kFlagPositive:
            *specials |= flags;
            break;
        case kFlagNegative:
            *specials &= ~flags;
            break;
        default:
            DDFReportProblem("DDFAtkGetSpecials: Unknown Attack Special: %s\n", contents);
            break;
    }
}

// Finds only attacks defined so far. An unknown name is reported and stores null, replacing an
// earlier value; for a DUALATTACK entry DDFAtkFinishEntry then raises an error.
void DDFMainGetAttack(const char *contents, void *storage)
{
    KRI_ASSERT(contents != nullptr);
    KRI_ASSERT(storage != nullptr);
    const AttackDefinition *attack = ddf_attacks.FindByName(contents);
    *static_cast<const AttackDefinition **>(storage) = attack;
    if (attack == nullptr)
        DDFReportProblem("Unknown Attack: %s\n", contents);
}

// The six argument readers below differ only in the kind they pass on, which selects the fixed
// values and the meaning of each part.
void DDFAtkGetDehMonsterProjectile(const char *argument, State *state)
{
    ReadDehAttack(argument, state, kDehMonsterProjectile);
}
void DDFAtkGetDehWeaponProjectile(const char *argument, State *state)
{
    ReadDehAttack(argument, state, kDehWeaponProjectile);
}
void DDFAtkGetDehMonsterBullet(const char *argument, State *state)
{
    ReadDehAttack(argument, state, kDehMonsterBullet);
}
void DDFAtkGetDehWeaponBullet(const char *argument, State *state)
{
    ReadDehAttack(argument, state, kDehWeaponBullet);
}
void DDFAtkGetDehMonsterMelee(const char *argument, State *state)
{
    ReadDehAttack(argument, state, kDehMonsterMelee);
}
void DDFAtkGetDehWeaponMelee(const char *argument, State *state)
{
    ReadDehAttack(argument, state, kDehWeaponMelee);
}
