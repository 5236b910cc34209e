// Weapon definitions (weapons.ddf): the player's weapons with up to four attacks each.
//
// Each entry is one WeaponDefinition in ddf_weapons, in the order entries were first
// defined; a redefined entry is reset in place and keeps its place, so FindByName (the first
// match) keeps returning the same record and pointers to weapons stay valid for the run.
// Weapons are read after attacks (attack names resolve while they are read) and before
// things, whose benefits name weapons (the weapons kind registers its finder for them).
//
// Slot arrays hold the primary attack (0) and the second, third and fourth (1 to 3).
// DEH_REPLACE_PICKUP_AMMO fills the container's replace-pickup-ammo map, which the things'
// link pass applies through the lookup DDFWeaponInit registers with it.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ddf/benefit.h"
#include "ddf/states.h"
#include "ddf/value_parsers.h"

class AttackDefinition;
class MapObjectDefinition;
struct SoundEffect;

constexpr int kTotalWeaponKeys = 4;  // attack slots: primary, second, third, fourth

// SPECIAL bits of a weapon slot.
enum WeaponFlag : uint32_t
{
    kWeaponFlagSilentToMonsters = 0x0001,
    kWeaponFlagAnimated = 0x0002,
    kWeaponFlagSwitchAway = 0x0010,          // SWITCH
    kWeaponFlagReloadWhileTrigger = 0x0100,  // TRIGGER
    kWeaponFlagFreshReload = 0x0200,         // FRESH
    kWeaponFlagManualReload = 0x0400,        // MANUAL
    kWeaponFlagPartialReload = 0x0800,       // PARTIAL
    kWeaponFlagNoAutoFire = 0x1000,
    kWeaponFlagReallyUsesAmmo = 0x2000,
    kWeaponFlagDefaultPrimary = 0x0D10,  // SWITCH, TRIGGER, MANUAL, PARTIAL
    kWeaponFlagDefaultOthers = 0x0D00,   // TRIGGER, MANUAL, PARTIAL
};

class WeaponDefinition
{
public:
    WeaponDefinition();
    explicit WeaponDefinition(const std::string &name);

    void SetDefaults();                               // everything but the name
    void CopyDetail(const WeaponDefinition &source);  // everything but the name

    std::string name_;
    const AttackDefinition *attack_[kTotalWeaponKeys];
    int32_t ammo_[kTotalWeaponKeys];  // ammunition types, -1 none
    int32_t ammopershot_[kTotalWeaponKeys];
    int32_t clip_size_[kTotalWeaponKeys];  // 0: no clip
    bool autofire_[kTotalWeaponKeys];
    float kick_;
    StateGroup state_grp_;
    int32_t up_state_;
    int32_t down_state_;
    int32_t ready_state_;
    int32_t empty_state_;
    int32_t idle_state_;
    int32_t attack_state_[kTotalWeaponKeys];
    int32_t reload_state_[kTotalWeaponKeys];
    int32_t discard_state_[kTotalWeaponKeys];
    int32_t warmup_state_[kTotalWeaponKeys];
    int32_t flash_state_[kTotalWeaponKeys];
    int32_t crosshair_;
    int32_t zoom_state_;
    bool no_cheat_;
    bool autogive_;  // FREE
    bool feedback_;
    const WeaponDefinition *upgrade_weap_;  // the weapon this one upgrades
    int32_t priority_;
    bool dangerous_;
    const AttackDefinition *eject_attack_;
    const SoundEffect *idle_sound_;
    const SoundEffect *engaged_sound_;
    const SoundEffect *hit_sound_;
    const SoundEffect *start_sound_;
    const SoundEffect *sound1_;
    const SoundEffect *sound2_;
    const SoundEffect *sound3_;
    bool nothrust_;
    int32_t bind_key_;
    uint32_t specials_[kTotalWeaponKeys];
    int32_t zoom_fov_;
    float zoom_factor_;
    bool refire_inaccurate_;
    bool show_clip_;
    bool shared_clip_;
    float bobbing_;
    float swaying_;
    int32_t idle_wait_;  // tics
    float idle_chance_;
    int32_t model_skin_;
    float model_aspect_;
    float model_bias_;
    float model_forward_;
    float model_side_;
    BAMAngle model_rotate_;
    bool render_invert_;
    float y_adjust_;
    bool ignore_crosshair_scaling_;
};

class WeaponDefinitionContainer
{
public:
    ~WeaponDefinitionContainer();

    // The first weapon whose name matches by DDFLooseCompare; null when none.
    WeaponDefinition *FindByName(const char *name) const;
    // The index of the first weapon at or after `start` whose name matches; -1 when none.
    int FindFirst(const char *name, int start) const;

    WeaponDefinition *Append(const std::string &name);  // owned by the container
    void Clear();  // deletes every weapon; the replace-pickup-ammo map stays
    int Count() const { return static_cast<int>(weapons_.size()); }
    WeaponDefinition *At(int index) const { return weapons_[index]; }

    // DEH_REPLACE_PICKUP_AMMO: weapon to one ammunition benefit, owned by the container.
    void SetReplacePickupAmmo(const WeaponDefinition *weapon, const Benefit &ammo);
    const std::map<const WeaponDefinition *, Benefit *> &ReplacePickupAmmo() const
    {
        return replace_pickup_ammo_;
    }
    // Start-up never empties the map; tests that read weapons again do.
    void ClearReplacePickupAmmo();

private:
    std::vector<WeaponDefinition *> weapons_;
    std::map<const WeaponDefinition *, Benefit *> replace_pickup_ammo_;
};

extern WeaponDefinitionContainer ddf_weapons;
extern WeaponDefinition *ddf_current_weapon;

void DDFReadWeapons(const std::string &text);
void DDFWeaponInit();     // deletes every weapon; registers the lookups of benefits and things
void DDFWeaponCleanUp();  // nothing to finish

// True when following upgrade_weap_ from `weapon` reaches `other` within 10 steps; false
// for null, for the same weapon and when a chain ends first.
bool IsWeaponUpgradeOf(const WeaponDefinition *weapon, const WeaponDefinition *other);

// The value parsers of weapons.ddf.
void DDFWGetAmmo(const char *contents, void *storage);               // int32_t ammunition
void DDFWGetSpecialFlags(const char *contents, void *storage);       // uint32_t WeaponFlag
void DDFWGetUpgrade(const char *contents, void *storage);            // const WeaponDefinition *
void DDFWGetReplacePickupAmmo(const char *contents, void *storage);  // the container's map
