// Weapon definitions: the container, the weapons.ddf reader with its finish checks, the
// upgrade chain test and the pickup-ammunition replacement of converted patches.

#include "ddf/weapon.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "ddf/action_tables.h"
#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Holds the weapons in definition order together with the replacement pickup ammunition.
// DDFReadWeapons drives the callbacks below: the start finds or appends a weapon, each field is
// tried as a template, a table command and then a state, and the finish checks and corrects the
// result. Weapons are reset in place rather than replaced, so pointers to them hold until Clear.
WeaponDefinitionContainer ddf_weapons;
// The weapon between DDFWeaponStartEntry and DDFWeaponFinishEntry. DDFWGetReplacePickupAmmo also
// reads it, because its row locates no member.
WeaponDefinition *ddf_current_weapon = nullptr;

namespace
{
constexpr int kLastModelSkin = 9;
// Unsigned on purpose of the multiplication in DDFWeaponParseField, where overflow must wrap round
// the circle.
constexpr uint32_t kAngleUnitsPerDegree = 11930465;
// Ends the walk in IsWeaponUpgradeOf when weapons upgrade each other in a ring.
constexpr int kUpgradeChainLimit = 10;
constexpr int32_t kObsoletePriority = 10;  // what PRIORITY=-1 becomes
constexpr float kNormalFieldOfView = 90.0f;

// SPECIAL words this table does not know, looked at when the entry finishes.
std::vector<std::string> deferred_specials;

// Locators of one slot of a member array.
template <typename Element, Element (WeaponDefinition::*kArray)[kTotalWeaponKeys], int kSlot>
void *LocateSlot(void *entry)
{
    // The slot is a template argument, so each slot has a plain function of its own that fits the
    // locator column of the tables.
    return &(static_cast<WeaponDefinition *>(entry)->*kArray)[kSlot];
}
// The member's array type is stripped to its element type, which lets a row name just the member
// and the slot.
#define WEAPON_SLOT(member, slot)                                          \
    (&LocateSlot<std::remove_extent_t<decltype(WeaponDefinition::member)>, \
                 &WeaponDefinition::member, slot>)

// DEH_REPLACE_PICKUP_AMMO works on the container, not a member of the entry.
void *LocateEntry(void *entry)
{
    return entry;
}

// The SEC_ and 2ND_ spellings, and SECOND_ATTACK, locate the same slot 1, so the one read last
// wins where a parser overwrites. A parser must match the type of the member its row locates,
// since the storage reaches it as void *. The null row ends the table.
const DDFCommand kWeaponCommands[] = {
    {"AMMOTYPE", DDFWGetAmmo, WEAPON_SLOT(ammo_, 0), nullptr},
    {"AMMOPERSHOT", DDFMainGetInteger, WEAPON_SLOT(ammopershot_, 0), nullptr},
    {"CLIPSIZE", DDFMainGetInteger, WEAPON_SLOT(clip_size_, 0), nullptr},
    {"AUTOMATIC", DDFMainGetBoolean, WEAPON_SLOT(autofire_, 0), nullptr},
    {"NO_CHEAT", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, no_cheat_), nullptr},
    {"ATTACK", DDFMainGetAttack, WEAPON_SLOT(attack_, 0), nullptr},
    {"SPECIAL", DDFWGetSpecialFlags, WEAPON_SLOT(specials_, 0), nullptr},
    {"SEC_AMMOTYPE", DDFWGetAmmo, WEAPON_SLOT(ammo_, 1), nullptr},
    {"SEC_AMMOPERSHOT", DDFMainGetInteger, WEAPON_SLOT(ammopershot_, 1), nullptr},
    {"SEC_CLIPSIZE", DDFMainGetInteger, WEAPON_SLOT(clip_size_, 1), nullptr},
    {"SEC_AUTOMATIC", DDFMainGetBoolean, WEAPON_SLOT(autofire_, 1), nullptr},
    {"SEC_ATTACK", DDFMainGetAttack, WEAPON_SLOT(attack_, 1), nullptr},
    {"SEC_SPECIAL", DDFWGetSpecialFlags, WEAPON_SLOT(specials_, 1), nullptr},
    {"2ND_AMMOTYPE", DDFWGetAmmo, WEAPON_SLOT(ammo_, 1), nullptr},
    {"2ND_AMMOPERSHOT", DDFMainGetInteger, WEAPON_SLOT(ammopershot_, 1), nullptr},
    {"2ND_CLIPSIZE", DDFMainGetInteger, WEAPON_SLOT(clip_size_, 1), nullptr},
    {"2ND_AUTOMATIC", DDFMainGetBoolean, WEAPON_SLOT(autofire_, 1), nullptr},
    {"2ND_ATTACK", DDFMainGetAttack, WEAPON_SLOT(attack_, 1), nullptr},
    {"2ND_SPECIAL", DDFWGetSpecialFlags, WEAPON_SLOT(specials_, 1), nullptr},
    {"3RD_AMMOTYPE", DDFWGetAmmo, WEAPON_SLOT(ammo_, 2), nullptr},
    {"3RD_AMMOPERSHOT", DDFMainGetInteger, WEAPON_SLOT(ammopershot_, 2), nullptr},
    {"3RD_CLIPSIZE", DDFMainGetInteger, WEAPON_SLOT(clip_size_, 2), nullptr},
    {"3RD_AUTOMATIC", DDFMainGetBoolean, WEAPON_SLOT(autofire_, 2), nullptr},
    {"3RD_ATTACK", DDFMainGetAttack, WEAPON_SLOT(attack_, 2), nullptr},
    {"3RD_SPECIAL", DDFWGetSpecialFlags, WEAPON_SLOT(specials_, 2), nullptr},
    {"4TH_AMMOTYPE", DDFWGetAmmo, WEAPON_SLOT(ammo_, 3), nullptr},
    {"4TH_AMMOPERSHOT", DDFMainGetInteger, WEAPON_SLOT(ammopershot_, 3), nullptr},
    {"4TH_CLIPSIZE", DDFMainGetInteger, WEAPON_SLOT(clip_size_, 3), nullptr},
    {"4TH_AUTOMATIC", DDFMainGetBoolean, WEAPON_SLOT(autofire_, 3), nullptr},
    {"4TH_ATTACK", DDFMainGetAttack, WEAPON_SLOT(attack_, 3), nullptr},
    {"4TH_SPECIAL", DDFWGetSpecialFlags, WEAPON_SLOT(specials_, 3), nullptr},
    {"EJECT_ATTACK", DDFMainGetAttack, DDF_MEMBER(WeaponDefinition, eject_attack_), nullptr},
    {"FREE", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, autogive_), nullptr},
    {"BINDKEY", DDFMainGetInteger, DDF_MEMBER(WeaponDefinition, bind_key_), nullptr},
    {"PRIORITY", DDFMainGetInteger, DDF_MEMBER(WeaponDefinition, priority_), nullptr},
    {"DANGEROUS", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, dangerous_), nullptr},
    {"UPGRADES", DDFWGetUpgrade, DDF_MEMBER(WeaponDefinition, upgrade_weap_), nullptr},
    {"IDLE_SOUND", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, idle_sound_), nullptr},
    {"ENGAGED_SOUND", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, engaged_sound_), nullptr},
    {"HIT_SOUND", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, hit_sound_), nullptr},
    {"START_SOUND", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, start_sound_), nullptr},
    {"NOTHRUST", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, nothrust_), nullptr},
    {"FEEDBACK", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, feedback_), nullptr},
    {"KICK", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, kick_), nullptr},
    {"ZOOM_FOV", DDFMainGetInteger, DDF_MEMBER(WeaponDefinition, zoom_fov_), nullptr},
    {"ZOOM_FACTOR", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, zoom_factor_), nullptr},
    {"REFIRE_INACCURATE", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, refire_inaccurate_),
     nullptr},
    {"SHOW_CLIP", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, show_clip_), nullptr},
    {"SHARED_CLIP", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, shared_clip_), nullptr},
    {"BOBBING", DDFMainGetPercentAny, DDF_MEMBER(WeaponDefinition, bobbing_), nullptr},
    {"SWAYING", DDFMainGetPercent, DDF_MEMBER(WeaponDefinition, swaying_), nullptr},
    {"IDLE_WAIT", DDFMainGetTime, DDF_MEMBER(WeaponDefinition, idle_wait_), nullptr},
    {"IDLE_CHANCE", DDFMainGetPercent, DDF_MEMBER(WeaponDefinition, idle_chance_), nullptr},
    {"MODEL_SKIN", DDFMainGetInteger, DDF_MEMBER(WeaponDefinition, model_skin_), nullptr},
    {"MODEL_ASPECT", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, model_aspect_), nullptr},
    {"MODEL_BIAS", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, model_bias_), nullptr},
    {"MODEL_ROTATE", DDFMainGetInteger, DDF_MEMBER(WeaponDefinition, model_rotate_), nullptr},
    {"MODEL_FORWARD", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, model_forward_), nullptr},
    {"MODEL_SIDE", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, model_side_), nullptr},
    {"SECOND_ATTACK", DDFMainGetAttack, WEAPON_SLOT(attack_, 1), nullptr},
    {"SOUND1", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, sound1_), nullptr},
    {"SOUND2", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, sound2_), nullptr},
    {"SOUND3", DDFMainLookupSound, DDF_MEMBER(WeaponDefinition, sound3_), nullptr},
    {"RENDER_INVERT", DDFMainGetBoolean, DDF_MEMBER(WeaponDefinition, render_invert_), nullptr},
    {"Y_ADJUST", DDFMainGetFloat, DDF_MEMBER(WeaponDefinition, y_adjust_), nullptr},
    {"IGNORE_CROSSHAIR_SCALING", DDFMainGetBoolean,
     DDF_MEMBER(WeaponDefinition, ignore_crosshair_scaling_), nullptr},
    {"DEH_REPLACE_PICKUP_AMMO", DDFWGetReplacePickupAmmo, LocateEntry, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The SEC and 2ND labels locate the same slot 1 members. Their WARMUP rows differ in the middle
// column, which names the attack label of the same spelling.
const DDFStateLabelInfo kWeaponStateLabels[] = {
    {"UP", "UP", DDF_MEMBER(WeaponDefinition, up_state_)},
    {"DOWN", "DOWN", DDF_MEMBER(WeaponDefinition, down_state_)},
    {"READY", "READY", DDF_MEMBER(WeaponDefinition, ready_state_)},
    {"EMPTY", "EMPTY", DDF_MEMBER(WeaponDefinition, empty_state_)},
    {"IDLE", "READY", DDF_MEMBER(WeaponDefinition, idle_state_)},
    {"CROSSHAIR", "CROSSHAIR", DDF_MEMBER(WeaponDefinition, crosshair_)},
    {"ZOOM", "ZOOM", DDF_MEMBER(WeaponDefinition, zoom_state_)},
    {"ATTACK", "READY", WEAPON_SLOT(attack_state_, 0)},
    {"RELOAD", "READY", WEAPON_SLOT(reload_state_, 0)},
    {"DISCARD", "READY", WEAPON_SLOT(discard_state_, 0)},
    {"WARMUP", "ATTACK", WEAPON_SLOT(warmup_state_, 0)},
    {"FLASH", "REMOVE", WEAPON_SLOT(flash_state_, 0)},
    {"SECATTACK", "READY", WEAPON_SLOT(attack_state_, 1)},
    {"SECRELOAD", "READY", WEAPON_SLOT(reload_state_, 1)},
    {"SECDISCARD", "READY", WEAPON_SLOT(discard_state_, 1)},
    {"SECWARMUP", "SECATTACK", WEAPON_SLOT(warmup_state_, 1)},
    {"SECFLASH", "REMOVE", WEAPON_SLOT(flash_state_, 1)},
    {"2NDATTACK", "READY", WEAPON_SLOT(attack_state_, 1)},
    {"2NDRELOAD", "READY", WEAPON_SLOT(reload_state_, 1)},
    {"2NDDISCARD", "READY", WEAPON_SLOT(discard_state_, 1)},
    {"2NDWARMUP", "2NDATTACK", WEAPON_SLOT(warmup_state_, 1)},
    {"2NDFLASH", "REMOVE", WEAPON_SLOT(flash_state_, 1)},
    {"3RDATTACK", "READY", WEAPON_SLOT(attack_state_, 2)},
    {"3RDRELOAD", "READY", WEAPON_SLOT(reload_state_, 2)},
    {"3RDDISCARD", "READY", WEAPON_SLOT(discard_state_, 2)},
    {"3RDWARMUP", "3RDATTACK", WEAPON_SLOT(warmup_state_, 2)},
    {"3RDFLASH", "REMOVE", WEAPON_SLOT(flash_state_, 2)},
    {"4THATTACK", "READY", WEAPON_SLOT(attack_state_, 3)},
    {"4THRELOAD", "READY", WEAPON_SLOT(reload_state_, 3)},
    {"4THDISCARD", "READY", WEAPON_SLOT(discard_state_, 3)},
    {"4THWARMUP", "4THATTACK", WEAPON_SLOT(warmup_state_, 3)},
    {"4THFLASH", "REMOVE", WEAPON_SLOT(flash_state_, 3)},
    {nullptr, nullptr, nullptr},
};

// NOTHRUST, DANGEROUS and FLEEMELEE are not slot bits and so are missing here; DDFWGetSpecialFlags
// defers them to ApplyDeferredSpecials. A bit added here needs no other change in the parser.
const DDFSpecialFlag kWeaponSpecials[] = {
    {"SILENT_TO_MONSTERS", kWeaponFlagSilentToMonsters, false},
    {"ANIMATED", kWeaponFlagAnimated, false},
    {"SWITCH", kWeaponFlagSwitchAway, false},
    {"TRIGGER", kWeaponFlagReloadWhileTrigger, false},
    {"FRESH", kWeaponFlagFreshReload, false},
    {"MANUAL", kWeaponFlagManualReload, false},
    {"PARTIAL", kWeaponFlagPartialReload, false},
    {"NOAUTOFIRE", kWeaponFlagNoAutoFire, false},
    {"REALLY_USES_AMMO", kWeaponFlagReallyUsesAmmo, false},
    {nullptr, 0, false},
};

// Gives DDFSetWeaponFinder a plain function, which a member function of the container is not.
WeaponDefinition *FindWeaponForBenefit(const char *name)
{
    return ddf_weapons.FindByName(name);
}

// What the things' link pass needs to replace pickup ammunition for a weapon.
const Benefit *FindPickupAmmoReplacement(const WeaponDefinition *weapon, int32_t *first_ammo)
{
    *first_ammo = weapon->ammo_[0];
    // The key is the weapon's address, not its name. The result stays owned by the container, and
    // null means no replacement; `first_ammo` is filled in either case.
    const auto &replacements = ddf_weapons.ReplacePickupAmmo();
    const auto found = replacements.find(weapon);
    return found == replacements.end() ? nullptr : found->second;
}

// Leaves ddf_current_weapon pointing at a weapon that is already in the container, whether found
// or appended, with a fresh state range. Extending an unknown name is fatal.
void DDFWeaponStartEntry(const char *name, bool extend)
{
    // Words left by an entry that did not reach its finish must not be applied to this one.
    deferred_specials.clear();
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New weapon entry is missing a name!");
        name = "WEAPON_WITH_NO_NAME";
    }

    // A weapon named again keeps its address, because things and other weapons' upgrade_weap_ may
    // point to it. Its replacement pickup ammunition is kept by the container under that address,
    // so SetDefaults does not remove it.
    ddf_current_weapon = ddf_weapons.FindByName(name);
    if (ddf_current_weapon != nullptr)
    {
        if (!extend)
            ddf_current_weapon->SetDefaults();
    }
    else
    {
        if (extend)
            DDFError("Unknown weapon to extend: %s\n", name);
        ddf_current_weapon = ddf_weapons.Append(name);
    }
    // Must follow the reset, since SetDefaults empties state_grp_. An extended weapon keeps its
    // earlier ranges and gets one more for the states of this entry.
    StateGroupAddRange(ddf_current_weapon->state_grp_);
}

// The order is TEMPLATE, the command table, then states; what none of them takes is reported and
// skipped.
void DDFWeaponParseField(const char *field, const char *contents, int index, bool is_last)
{
    WeaponDefinition *weapon = ddf_current_weapon;
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        const WeaponDefinition *source = ddf_weapons.FindByName(contents);
        // The current weapon is already in the container, so naming itself as template would find
        // it; that is refused like an unknown name.
        if (source == nullptr || source == weapon)
            DDFError("Unknown weapon template: '%s'\n", contents);
        // Overwrites the whole record except the name, including fields read earlier in this
        // entry, so TEMPLATE has to come before the fields it should not undo.
        weapon->CopyDetail(*source);
        // The copy also replaced state_grp_, dropping the range opened by DDFWeaponStartEntry, so
        // this entry's states need a new one.
        StateGroupAddRange(weapon->state_grp_);
        return;
    }
    // The MODEL_ROTATE conversion belongs right after the field is stored: 90 becomes 1073741850.
    // Done at the finish it would scale again an angle that came from a template or from the entry
    // being extended.
    if (DDFParseCommand(kWeaponCommands, field, contents, weapon))
    {
        // Integer degrees, turned into an angle once stored (unsigned: wraps like an angle).
        if (DDFLooseCompare(field, "MODEL_ROTATE") == 0)
            weapon->model_rotate_ *= kAngleUnitsPerDegree;
        return;
    }
    if (DDFParseStatesCommand(weapon, weapon->state_grp_, field, contents, index, is_last, true,
                              kWeaponStateLabels, ddf_weapon_actions))
        return;
    DDFReportProblem("Unknown weapons.ddf command: %s\n", field);
}

// The per-slot checks of the finish; `prefix` names the slot in messages.
void FinishWeaponSlot(WeaponDefinition *weapon, int slot)
{
    // Slots 1 to 3 share one prefix, so a message about any of them reads XXX_CLIPSIZE or the
    // like.
    const char *const prefix = slot == 0 ? "" : "XXX_";
    // References, so that the corrections below land in the weapon itself.
    int32_t &per_shot = weapon->ammopershot_[slot];
    int32_t &clip = weapon->clip_size_[slot];
    const uint32_t specials = weapon->specials_[slot];

    // Corrected first, because the ammunition test that follows must see the final value: a
    // negative AMMOPERSHOT becomes 0 and then also drops the ammunition type, unless
    // REALLY_USES_AMMO is set.
    if (per_shot < 0)
    {
        DDFReportProblem("Bad %sAMMOPERSHOT value for weapon: %d\n", prefix, per_shot);
        per_shot = 0;
    }
    // An attack that takes no ammunition per shot uses none at all.
    if (per_shot <= 0 && (specials & kWeaponFlagReallyUsesAmmo) == 0)
        weapon->ammo_[slot] = kAmmoTypeNone;

    // Comes after the ammunition type is settled, as a slot that uses none may have any clip size
    // that is not negative.
    if (clip < 0)
    {
        DDFReportProblem("Bad %sCLIPSIZE value for weapon: %d\n", prefix, clip);
        clip = 0;
    }
    // The whole-multiple test needs a shot that costs something; a free shot (possible with
    // REALLY_USES_AMMO) fits any clip.
    else if (clip > 0 && weapon->ammo_[slot] != kAmmoTypeNone && per_shot > 0 &&
             (clip < per_shot || clip % per_shot != 0))
    {
        // For example, CLIPSIZE=10 with AMMOPERSHOT=3 leaves one round over and is reported; 12
        // with 3 passes.
        DDFReportProblem("%sAMMOPERSHOT=%d incompatible with %sCLIPSIZE=%d\n", prefix, per_shot,
                         prefix, clip);
        // One divides any clip, so the clip size can stay as given.
        per_shot = 1;
    }

    // State 0 means the slot has no discard states; with some, the partial reload bit must be set
    // or the entry is fatal.
    if (weapon->discard_state_[slot] != 0 && (specials & kWeaponFlagPartialReload) == 0)
        DDFError("Cannot use %sDISCARD states with NO_PARTIAL special.\n", prefix);
}

// Sees the slot after FinishWeaponSlot: an ammunition type given without a cost per shot has
// already become kAmmoTypeNone and does not count, unless REALLY_USES_AMMO kept it.
bool SlotHasAmmunition(const WeaponDefinition *weapon, int slot)
{
    return weapon->ammo_[slot] != kAmmoTypeNone || weapon->ammopershot_[slot] != 0 ||
           weapon->clip_size_[slot] != 0;
}

// With SHARED_CLIP the clip belongs to slot 0, so that slot needs a size, at least one other slot
// needs an attack state, and the other slots may have no ammunition settings of their own. A
// breach is fatal.
void CheckSharedClip(const WeaponDefinition *weapon)
{
    if (!weapon->shared_clip_)
        return;
    if (weapon->clip_size_[0] == 0)
        DDFError("SHARED_CLIP requires a clip weapon (missing CLIPSIZE)\n");
    if (weapon->attack_state_[1] == 0 && weapon->attack_state_[2] == 0 &&
        weapon->attack_state_[3] == 0)
        DDFError("SHARED_CLIP used without 2nd 3rd or 4th attack states.\n");
    if (SlotHasAmmunition(weapon, 1))
        DDFError(
            "SHARED_CLIP cannot be used with SEC_AMMO or SEC_AMMOPERSHOT or SEC_CLIPSIZE "
            "commands.\n");
    if (SlotHasAmmunition(weapon, 2))
        DDFError(
            "SHARED_CLIP cannot be used with 3RD_AMMO or 3RD_AMMOPERSHOT or 3RD_CLIPSIZE "
            "commands.\n");
    if (SlotHasAmmunition(weapon, 3))
        DDFError(
            "SHARED_CLIP cannot be used with 4TH_AMMO or 4TH_AMMOPERSHOT or 4TH_CLIPSIZE "
            "commands.\n");
}

// Runs at the finish, so a deferred NOTHRUST or DANGEROUS word wins over a field of the same name
// that said FALSE, wherever it stood in the entry. Unknown words are first reported here.
void ApplyDeferredSpecials(WeaponDefinition *weapon)
{
    for (const std::string &word : deferred_specials)
    {
        if (CompareTextNoCase(word, "NOTHRUST") == 0)
            weapon->nothrust_ = true;
        else if (CompareTextNoCase(word, "DANGEROUS") == 0)
            weapon->dangerous_ = true;
        else if (CompareTextNoCase(word, "FLEEMELEE") == 0)
        {
            // accepted: bots read nothing from it
        }
        else
            DDFReportProblem("DDFWGetSpecialFlags: Unknown Special: %s", word.c_str());
    }
    deferred_specials.clear();
}

// The slots are corrected before CheckSharedClip judges them, and a deferred DANGEROUS word is
// applied last, so it holds whatever PRIORITY said.
void DDFWeaponFinishEntry()
{
    WeaponDefinition *weapon = ddf_current_weapon;
    DDFStateResolveLabels(weapon->state_grp_);

    for (int slot = 0; slot < kTotalWeaponKeys; slot++)
        FinishWeaponSlot(weapon, slot);
    CheckSharedClip(weapon);

    if (weapon->model_skin_ < 0 || weapon->model_skin_ > kLastModelSkin)
        DDFError("Bad MODEL_SKIN value %d in DDF (must be 0-9).\n", weapon->model_skin_);

    // Any negative priority takes this path, not just -1, and the weapon becomes dangerous even if
    // DANGEROUS said FALSE.
    if (weapon->priority_ < 0)
    {
        DDFReportProblem("Using PRIORITY=-1 in weapons.ddf is obsolete !\n");
        weapon->dangerous_ = true;
        weapon->priority_ = kObsoletePriority;
    }
    // A factor above 0 overrides ZOOM_FOV: 2 gives 45 degrees, and 4 gives 22.5, rounded to 23.
    // The default factor of 0 leaves zoom_fov_ alone.
    if (weapon->zoom_factor_ > 0)
        weapon->zoom_fov_ =
            static_cast<int32_t>(std::lround(kNormalFieldOfView / weapon->zoom_factor_));

    ApplyDeferredSpecials(weapon);
}

// The mark lasts until the weapon is defined again, when SetDefaults clears it; an entry that only
// extends the weapon keeps it unless it sets NO_CHEAT itself.
void DDFWeaponClearAll()
{
    // Weapons cannot be removed (things point to them): they only leave the cheats.
    for (int index = 0; index < ddf_weapons.Count(); index++)
        ddf_weapons.At(index)->no_cheat_ = true;
}
}  // namespace

WeaponDefinition::WeaponDefinition()
{
    SetDefaults();
}

WeaponDefinition::WeaponDefinition(const std::string &name) : name_(name)
{
    SetDefaults();
}

// Resets the record but leaves name_, which lets DDFWeaponStartEntry reuse a weapon in place. A
// member added to the class needs a line here, or a weapon defined again would keep its old value.
void WeaponDefinition::SetDefaults()
{
    for (int slot = 0; slot < kTotalWeaponKeys; slot++)
    {
        attack_[slot] = nullptr;
        ammo_[slot] = kAmmoTypeNone;
        ammopershot_[slot] = 0;
        clip_size_[slot] = 0;
        autofire_[slot] = false;
        attack_state_[slot] = 0;
        reload_state_[slot] = 0;
        discard_state_[slot] = 0;
        warmup_state_[slot] = 0;
        flash_state_[slot] = 0;
        // Slot 0 starts from its own set of special bits. SPECIAL words then add to or take from
        // these defaults rather than replace them.
        specials_[slot] = slot == 0 ? kWeaponFlagDefaultPrimary : kWeaponFlagDefaultOthers;
    }
    kick_ = 0;
    // The stored state numbers go back to 0 along with the ranges, so none is left pointing into
    // states the weapon no longer lists.
    state_grp_.clear();
    up_state_ = 0;
    down_state_ = 0;
    ready_state_ = 0;
    empty_state_ = 0;
    idle_state_ = 0;
    crosshair_ = 0;
    zoom_state_ = 0;
    no_cheat_ = false;
    autogive_ = false;
    feedback_ = false;
    upgrade_weap_ = nullptr;
    priority_ = 0;
    dangerous_ = false;
    eject_attack_ = nullptr;
    idle_sound_ = nullptr;
    engaged_sound_ = nullptr;
    hit_sound_ = nullptr;
    start_sound_ = nullptr;
    sound1_ = nullptr;
    sound2_ = nullptr;
    sound3_ = nullptr;
    nothrust_ = false;
    bind_key_ = -1;
    zoom_fov_ = -1;
    zoom_factor_ = 0;
    refire_inaccurate_ = false;
    show_clip_ = false;
    shared_clip_ = false;
    bobbing_ = 1.0f;
    swaying_ = 1.0f;
    // 15 seconds at 35 tics each, 525 tics; IDLE_WAIT stores tics as well.
    idle_wait_ = 15 * 35;
    // A fraction, as DDFMainGetPercent stores it: 12%.
    idle_chance_ = 0.12f;
    model_skin_ = 1;
    model_aspect_ = 1.0f;
    model_bias_ = 0;
    model_forward_ = 0;
    model_side_ = 0;
    model_rotate_ = 0;
    render_invert_ = false;
    y_adjust_ = 0;
    ignore_crosshair_scaling_ = false;
}

// Assigns the whole record, so members added later are copied without a change here. The name must
// be put back, or FindByName would look for this weapon under the source's name.
void WeaponDefinition::CopyDetail(const WeaponDefinition &source)
{
    const std::string name = name_;
    *this = source;  // plain values, shared pointers and the state ranges
    name_ = name;
}

// Clear deals with the weapons alone, so the replacement benefits need a call of their own.
WeaponDefinitionContainer::~WeaponDefinitionContainer()
{
    Clear();
    ClearReplacePickupAmmo();
}

// The map holds raw pointers, so each list is freed before the entries go.
void WeaponDefinitionContainer::ClearReplacePickupAmmo()
{
    for (auto &entry : replace_pickup_ammo_)
        FreeBenefitList(entry.second);
    replace_pickup_ammo_.clear();
}

// Returns the first match in definition order, or null for an unknown or null name.
WeaponDefinition *WeaponDefinitionContainer::FindByName(const char *name) const
{
    const int index = FindFirst(name, 0);
    return index < 0 ? nullptr : weapons_[index];
}

// A negative `start` counts as 0. Passing the last result plus one continues the search, and a
// start past the end gives -1.
int WeaponDefinitionContainer::FindFirst(const char *name, int start) const
{
    if (name == nullptr)
        return -1;
    for (int index = start < 0 ? 0 : start; index < Count(); index++)
    {
        if (DDFLooseCompare(weapons_[index]->name_.c_str(), name) == 0)
            return index;
    }
    return -1;
}

// Each weapon is allocated by itself, so growth of the vector moves the pointers and not the
// weapons. Names are not checked for duplicates; DDFWeaponStartEntry looks the name up first.
WeaponDefinition *WeaponDefinitionContainer::Append(const std::string &name)
{
    WeaponDefinition *weapon = new WeaponDefinition(name);
    weapons_.push_back(weapon);
    return weapon;
}

// Ends the life of the weapons, so pointers to them held elsewhere must not be used afterwards;
// ddf_current_weapon is reset here for that reason.
void WeaponDefinitionContainer::Clear()
{
    for (WeaponDefinition *weapon : weapons_)
        delete weapon;
    weapons_.clear();
    ddf_current_weapon = nullptr;
}

void WeaponDefinitionContainer::SetReplacePickupAmmo(const WeaponDefinition *weapon,
                                                     const Benefit &ammo)
{
    Benefit *copy = new Benefit(ammo);
    // The copy still carries the caller's link; cutting it keeps the stored list to this one
    // benefit, so freeing it never reaches the caller's chain.
    copy->next = nullptr;
    // operator[] makes an entry for a weapon that has none yet. For one that has, the earlier
    // benefit is freed and the last one given wins.
    Benefit *&stored = replace_pickup_ammo_[weapon];
    FreeBenefitList(stored);
    stored = copy;
}

void DDFReadWeapons(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFWEAP",
        "WEAPONS",
        DDFWeaponStartEntry,
        DDFWeaponParseField,
        DDFWeaponFinishEntry,
        DDFWeaponClearAll,
    };
    DDFReadText(info, text);
}

// The two lookups are private to this source and reach the other readers only through these
// setters, so both must be handed over before anything asks for a weapon through them.
void DDFWeaponInit()
{
    ddf_weapons.Clear();
    DDFSetWeaponFinder(FindWeaponForBenefit);
    DDFSetPickupAmmoReplacement(FindPickupAmmoReplacement);
}

void DDFWeaponCleanUp() {}

// True when `weapon` replaces `other` directly or through a chain, so the order of arguments
// matters. If C upgrades B and B upgrades A, then (C, A) goes to B, then to A and is true, while
// (A, C) runs out at null and is false. A weapon is no upgrade of itself.
bool IsWeaponUpgradeOf(const WeaponDefinition *weapon, const WeaponDefinition *other)
{
    if (weapon == nullptr || other == nullptr || weapon == other)
        return false;
    // At most ten links are followed; an `other` further away counts as not found.
    for (int step = 0; step < kUpgradeChainLimit; step++)
    {
        weapon = weapon->upgrade_weap_;
        if (weapon == nullptr)
            return false;
        if (weapon == other)
            return true;
    }
    return false;
}

// Looks the word up in ddf_ammo_types, and an unknown one is reported and leaves the slot's type
// as it was. The type may still be dropped at the finish when a shot costs nothing.
void DDFWGetAmmo(const char *contents, void *storage)
{
    uint32_t type = 0;
    if (DDFLookupSpecialFlag(contents, ddf_ammo_types, &type, false, false) == kFlagNotFound)
    {
        DDFReportProblem("Unknown Ammo type '%s'\n", contents);
        return;
    }
    *static_cast<int32_t *>(storage) = static_cast<int32_t>(type);
}

// Works on the bits already in the slot, so repeated SPECIAL fields add up: a positive word sets
// its bits and a negated one clears them.
void DDFWGetSpecialFlags(const char *contents, void *storage)
{
    uint32_t *specials = static_cast<uint32_t *>(storage);
    uint32_t flags = 0;
    switch (DDFLookupSpecialFlag(contents, kWeaponSpecials, &flags, true, false))
    {
        case kFlagPositive:
            *specials |= flags;
            break;
        case kFlagNegative:
            *specials &= ~flags;
            break;
        default:
            // The slot is not kept with the word, so a deferred word acts on the whole weapon even
            // when it came from SEC_SPECIAL.
            deferred_specials.push_back(contents);
            break;
    }
}

// Finds only weapons that are in the container by now, so the weaker weapon has to be defined
// first. An unknown name gives a warning and stores null, which also drops an upgrade that came
// from a template.
void DDFWGetUpgrade(const char *contents, void *storage)
{
    const WeaponDefinition *weapon = ddf_weapons.FindByName(contents);
    if (weapon == nullptr)
        DDFReportWarning("Unknown weapon: %s\n", contents);
    *static_cast<const WeaponDefinition **>(storage) = weapon;
}

// Splits the text like a benefit, accepts only a real ammunition type with an amount, and stores
// the result in the container under the current weapon. On each early return the replacement
// stored before stays in place.
void DDFWGetReplacePickupAmmo(const char *contents, void *storage)
{
    (void)storage;
    std::string name;
    std::string argument;
    float amount = 0;
    float limit = 0;
    // The result is the count of numbers found; a negative one means the text could not be split.
    const int numbers = DDFSplitBenefitText(contents, &name, &argument, &amount, &limit);
    if (numbers < 0)
        return;
    const WeaponDefinition *weapon = ddf_weapons.FindByName(ddf_current_weapon->name_.c_str());
    if (weapon == nullptr)
        return;

    uint32_t type = 0;
    if (DDFLookupSpecialFlag(name.c_str(), ddf_ammo_types, &type, false, false) == kFlagNotFound)
        return;
    if (static_cast<int32_t>(type) == kAmmoTypeNone)
    {
        DDFReportProblem("Illegal ammo benefit: %s\n", name.c_str());
        return;
    }
    // An ammunition name alone is not enough, since there is no default amount to fall back on.
    if (numbers == 0)
    {
        DDFReportProblem("Ammo benefit used, but amount is missing.\n");
        return;
    }
    Benefit ammo;
    ammo.type = kBenefitTypeAmmo;
    ammo.sub.type = static_cast<int32_t>(type);
    ammo.amount = amount;
    // A single number serves as both: 20 gives amount 20 and limit 20, while 20 and 100 give limit
    // 100.
    ammo.limit = numbers == 1 ? amount : limit;
    // `ammo` is local to this call; the container keeps a copy of its own.
    ddf_weapons.SetReplacePickupAmmo(weapon, ammo);
}
