// The parameter records of the RTS action commands: one record per kind of action, made by
// the command's handler and owned by its state (RadScriptState::parameters). A record owns
// its texts and lists and frees them when destroyed; what it only points to (sound groups,
// states found at run time) it does not free. Texts given as null mean "not given".
//
// Main thread only.

#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "kri/bam_angle.h"
#include "morv/level/rts_records.h"
#include "morv/rts/rts_scripts.h"

struct Benefit;
struct SoundEffect;

constexpr float kRtsFloorMarker = -2147483648.0f;  // spawn or sound z: the floor at the spot
constexpr int kRtsMenuOptionCount = 9;
constexpr int kRtsJumpOnLabelCount = 9;
constexpr int kRtsWaitUntilDeadNameCount = 10;

// Frees owned texts: each record lists its text members through this on destruction.
struct RtsOwnedTexts : RtsParameters
{
protected:
    static void FreeTexts(std::initializer_list<char **> texts);
};

struct TipParameters : RtsOwnedTexts
{
    ~TipParameters() override;
    char *tip_text = nullptr;     // TIP
    char *tip_ldf = nullptr;      // TIP_LDF: a language entry name
    char *tip_graphic = nullptr;  // TIP_GRAPHIC: an image name
    int32_t display_time = 105;   // tics
    bool playsound = false;
    float gfx_scale = kDefaultTipScale;
};

struct SpawnThingParameters : RtsOwnedTexts
{
    ~SpawnThingParameters() override;
    float x = 0, y = 0, z = 0;  // z kRtsFloorMarker: the floor height at the spot
    BAMAngle angle = 0;
    float slope = 0;
    int32_t tag = 0;
    uint32_t appear = kRtsAppearAll;
    char *thing_name = nullptr;
    int32_t thing_type = 0;
    bool ambush = false;        // SPAWNTHING_AMBUSH
    bool spawn_effect = false;  // SPAWNTHING_FLASH
};

struct PlaySoundParameters : RtsParameters
{
    int32_t kind = 0;  // 1 for PLAYSOUND_BOSSMAN
    float x = 0, y = 0, z = 0;
    const SoundEffect *sound = nullptr;  // not owned; null when no sound has the name
};

struct HealPlayerParameters : RtsParameters
{
    float limit = 200;
    float heal = 0;
};

struct GiveArmourParameters : RtsParameters
{
    int32_t type = 0;  // GREEN 0, BLUE 1, PURPLE 2, YELLOW 3, RED 4
    float limit = 200;
    float armour = 0;
};

struct DamagePlayerParameters : RtsParameters
{
    float damage = 0;
};

struct BenefitParameters : RtsParameters
{
    ~BenefitParameters() override;
    Benefit *benefits = nullptr;  // owned list
    bool lose = false;            // LOSE_BENEFIT
};

struct DamageMonstersParameters : RtsOwnedTexts
{
    ~DamageMonstersParameters() override;
    char *thing_name = nullptr;
    int32_t thing_type = 0;  // -1: any thing
    int32_t thing_tag = 0;   // 0: TAG= not given
    float damage = 0;
};

struct ThingEventParameters : RtsOwnedTexts
{
    ~ThingEventParameters() override;
    char *thing_name = nullptr;
    int32_t thing_type = 0;  // -1: any thing
    int32_t thing_tag = 0;
    char *label = nullptr;
    int32_t offset = 0;
};

struct SkillParameters : RtsParameters
{
    int32_t skill = 0;  // the given skill minus 1
    bool respawn = false;
    bool fast_monsters = false;
};

struct GotoMapParameters : RtsOwnedTexts
{
    ~GotoMapParameters() override;
    char *map_name = nullptr;
    bool skip_all = false;
    bool is_hub = false;  // HUB_EXIT
    int32_t tag = 0;      // hub tag
};

struct ExitParameters : RtsParameters
{
    int32_t exit_time = 10;  // tics
    bool is_secret = false;  // SECRETEXIT
};

struct MoveSectorParameters : RtsParameters
{
    int32_t tag = 0;           // 0 for SECTORV
    int32_t sector_index = 0;  // SECTORV only
    bool is_ceiling = false;
    bool relative = true;
    float value = 0;
};

struct LightSectorParameters : RtsParameters
{
    int32_t tag = 0;           // 0 for SECTORL
    int32_t sector_index = 0;  // SECTORL only
    bool relative = true;
    float value = 0;
};

struct FogSectorParameters : RtsOwnedTexts
{
    ~FogSectorParameters() override;
    int32_t tag = 0;
    bool relative = true;
    bool leave_colour = false;
    bool leave_density = false;
    char *colour = nullptr;  // null also for CLEAR
    float density = 0;
};

struct EnableScriptParameters : RtsOwnedTexts
{
    ~EnableScriptParameters() override;
    char *script_name = nullptr;  // the _SCRIPT forms
    int64_t tag_number = 0;       // the _TAGGED forms: one of the two
    int64_t tag_hash = 0;
    bool new_disabled = false;  // the DISABLE forms
};

struct ActivateLineTypeParameters : RtsParameters
{
    int32_t line_type = 0;
    int32_t tag = 0;
};

struct LineBlockParameters : RtsParameters
{
    int32_t tag = 0;
};

struct JumpParameters : RtsOwnedTexts
{
    ~JumpParameters() override;
    char *label = nullptr;
    RadScriptState *target = nullptr;  // found at first use
    float random_chance = 1.0f;
};

struct ChangeTextureParameters : RtsParameters
{
    int32_t part = 0;            // 0 to 8
    char texture_name[10] = {};  // at most 8 characters
    int32_t tag = 0;
    int32_t subtag = 0;
};

struct ChangeMusicParameters : RtsParameters
{
    int32_t playlist_number = 0;
    bool looping = true;
};

struct PlayMovieParameters : RtsParameters
{
    std::string movie_name;
};

struct ShowMenuParameters : RtsOwnedTexts
{
    ~ShowMenuParameters() override;
    bool use_ldf = false;  // SHOW_MENU_LDF: language entry names
    char *title = nullptr;
    char *options[kRtsMenuOptionCount] = {};
};

struct MenuStyleParameters : RtsOwnedTexts
{
    ~MenuStyleParameters() override;
    char *style_name = nullptr;
};

struct JumpOnParameters : RtsOwnedTexts
{
    ~JumpOnParameters() override;
    char *labels[kRtsJumpOnLabelCount] = {};
};

struct WaitUntilDeadParameters : RtsOwnedTexts
{
    ~WaitUntilDeadParameters() override;
    int32_t tag = 0;
    char *monster_names[kRtsWaitUntilDeadNameCount] = {};
};

struct SwitchWeaponParameters : RtsOwnedTexts
{
    ~SwitchWeaponParameters() override;
    char *weapon_name = nullptr;
};

struct ReplaceWeaponParameters : RtsOwnedTexts
{
    ~ReplaceWeaponParameters() override;
    char *old_weapon = nullptr;
    char *new_weapon = nullptr;
};

struct WeaponEventParameters : RtsOwnedTexts
{
    ~WeaponEventParameters() override;
    char *weapon_name = nullptr;
    char *label = nullptr;
    int32_t offset = 0;
};

struct ReplaceThingParameters : RtsOwnedTexts
{
    ~ReplaceThingParameters() override;
    char *old_thing_name = nullptr;
    char *new_thing_name = nullptr;
    int32_t old_thing_type = -1;  // -1: given by name
    int32_t new_thing_type = -1;
};
