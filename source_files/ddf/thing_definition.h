// The thing definition record (things.ddf): monsters, players, items, projectiles,
// decorations and effects, each one MapObjectDefinition read for the whole run by the game
// rules, the world, the renderer, sound and the savegames.
//
// The record is split in two: MapObjectDefinitionValues holds every member that copies
// plainly, with the thing defaults as its initial values; MapObjectDefinition adds the name,
// the number, the state ranges, the owned lists and the pickup message, which templates and
// resets treat in their own ways. Command tables locate members in the values part, so the
// thing reader hands the values part to DDFParseCommand.
//
// Names of attacks and colourmaps are held as text (the *_ref_ members) until their
// kinds resolve them into the pointer members beside them. Everything a record points to
// belongs to other containers and lives for the run; the record owns its lists.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/benefit.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/sub_records.h"
#include "kri/bam_angle.h"

class AttackDefinition;
class Colourmap;

// Bits of flags_ that the definitions code itself tests.
enum MapObjectFlag : uint32_t
{
    kMapObjectFlagSpecial = 0x00000001,  // an item that can be picked up
    kMapObjectFlagShootable = 0x00000004,
    kMapObjectFlagNoGravity = 0x00000200,
    kMapObjectFlagMissile = 0x00010000,
    kMapObjectFlagCountAsKill = 0x00400000,
    kMapObjectFlagCountAsItem = 0x00800000,
};

// Bits of extended_flags_.
enum ExtendedFlag : uint32_t
{
    kExtendedFlagMonster = 0x00040000,
    kExtendedFlagCrossLines = 0x00080000,
    kExtendedFlagNoFriction = 0x00100000,
    kExtendedFlagExtra = 0x00200000,  // set and cleared by EXTRA only
};

// Bits of hyper_flags_.
enum HyperFlag : uint32_t
{
    kHyperFlagForcePickup = 0x00000001,
    kHyperFlagPushable = 0x00000040,
    kHyperFlagQuadraticLight = 0x00000800,  // the light was given as QUADRATIC (no keyword)
};

enum SpriteYAlignment : int32_t
{
    kSpriteYAlignBottom = 0,
    kSpriteYAlignMiddle = 1,
    kSpriteYAlignTop = 2,
};

enum GlowType : int32_t
{
    kGlowTypeNone = 0,
    kGlowTypeFloor = 1,
    kGlowTypeCeiling = 2,
    kGlowTypeWall = 3,
};

class MapObjectDefinition;

// Every plainly copied member, with its default. Tics are 1/35 s; percentages are fractions.
struct MapObjectDefinitionValues
{
    // Gives the damage records their kinds' defaults and the secret sound its group.
    MapObjectDefinitionValues();

    // First states of the standard labels (0: none).
    int32_t spawn_state_ = 0;
    int32_t idle_state_ = 0;  // the spawn state when 0 at finish
    int32_t chase_state_ = 0;
    int32_t pain_state_ = 0;
    int32_t missile_state_ = 0;
    int32_t melee_state_ = 0;
    int32_t death_state_ = 0;
    int32_t overkill_state_ = 0;
    int32_t raise_state_ = 0;  // RESPAWN
    int32_t res_state_ = 0;    // RESURRECT
    int32_t meander_state_ = 0;
    int32_t morph_state_ = 0;
    int32_t bounce_state_ = 0;
    int32_t touch_state_ = 0;
    int32_t gib_state_ = 0;
    int32_t reload_state_ = 0;

    int32_t reaction_time_ = 0;
    float pain_chance_ = 0;
    float spawn_health_ = 1000;
    float speed_ = 0;
    float float_speed_ = 2;
    float radius_ = 0;
    float height_ = 0;
    float step_size_ = 24;
    float mass_ = 100;
    uint32_t flags_ = 0;
    uint32_t extended_flags_ = 0;
    uint32_t hyper_flags_ = 0;
    uint32_t mbf21_flags_ = 0;
    DamageDefinition explode_damage_;
    float explode_radius_ = 0;
    int32_t cast_order_ = 0;  // above 0: a member of the cast call
    std::string cast_title_;
    int32_t respawn_time_ = 1050;
    float translucency_ = 1.0f;
    float min_attack_chance_ = 0;
    Colourmap *palette_remap_ = nullptr;
    int32_t jump_delay_ = 35;
    float jump_height_ = 10;
    float crouch_height_ = 28;
    float view_height_ = 0.75f;  // fractions of the height
    float shot_height_ = 0.64f;
    float max_fall_ = 0;
    float fast_ = 1.0f;
    float sprite_scale_ = 1.0f;
    float sprite_aspect_ = 1.0f;
    float bounce_speed_ = 0.5f;
    float bounce_up_ = 0.5f;
    float sight_slope_ = 16.0f;
    BAMAngle sight_angle_ = 0x40000000;  // 90 degrees
    float ride_friction_ = 0;
    float shadow_translucency_ = 0.5f;

    // Sound groups (ddf/sound.h): null for none.
    const SoundEffect *sight_sound_ = nullptr;
    const SoundEffect *start_combat_sound_ = nullptr;
    const SoundEffect *pain_sound_ = nullptr;
    const SoundEffect *death_sound_ = nullptr;
    const SoundEffect *overkill_sound_ = nullptr;
    const SoundEffect *active_sound_ = nullptr;
    const SoundEffect *walk_sound_ = nullptr;
    const SoundEffect *jump_sound_ = nullptr;
    const SoundEffect *noway_sound_ = nullptr;
    const SoundEffect *oof_sound_ = nullptr;
    const SoundEffect *fall_pain_sound_ = nullptr;
    const SoundEffect *gasp_sound_ = nullptr;
    const SoundEffect *secret_sound_ = nullptr;  // the sound named SECRET unless given
    const SoundEffect *falling_sound_ = nullptr;
    const SoundEffect *rip_sound_ = nullptr;

    int32_t fuse_ = 0;
    int32_t reload_shots_ = 5;  // at least 1
    float armour_protection_ = -1.0f;
    float armour_deplete_ = 1.0f;
    uint32_t armour_class_ = 0x7FFFFFFF;
    uint32_t side_ = 0;
    int32_t playernum_ = 0;
    int32_t sprite_y_align_ = kSpriteYAlignBottom;
    int32_t model_skin_ = 1;  // 0..9
    float model_scale_ = 1.0f;
    float model_aspect_ = 1.0f;
    float model_bias_ = 0;
    BAMAngle model_rotate_ = 0;
    int32_t lung_capacity_ = 700;
    int32_t gasp_start_ = 70;
    DamageDefinition choke_damage_;
    float bobbing_ = 1.0f;
    uint32_t immunity_ = 0;
    uint32_t resistance_ = 0;
    uint32_t ghost_ = 0;
    float resist_multiply_ = 0.4f;
    float resist_pain_chance_ = -1.0f;

    // Attacks: null for none.
    const AttackDefinition *close_attack_ = nullptr;
    const AttackDefinition *range_attack_ = nullptr;
    const AttackDefinition *spare_attack_ = nullptr;

    DynamicLightDefinition dlight_;
    int32_t glow_type_ = kGlowTypeNone;
    WeaknessDefinition weak_;

    // Other things, resolved from their names by the link pass.
    const MapObjectDefinition *drop_item_ = nullptr;
    std::string drop_item_ref_;
    const MapObjectDefinition *blood_ = nullptr;
    std::string blood_ref_;  // "BLOOD" when empty
    const MapObjectDefinition *respawn_effect_ = nullptr;
    std::string respawn_effect_ref_;
    const MapObjectDefinition *spit_spot_ = nullptr;
    std::string spit_spot_ref_;

    float sight_distance_ = -1.0f;
    float hear_distance_ = -1.0f;
    int32_t morph_timeout_ = 0;
    float gib_health_ = 0;
    float pickup_width_ = 0;
    float projectile_pass_height_ = 0;
    bool force_fullbright_ = false;
    int32_t infight_group_ = -2;
    int32_t proj_group_ = -2;
    int32_t splash_group_ = -2;
    int32_t fast_speed_ = -1;
    float melee_range_ = -1.0f;
    DamageDefinition proj_damage_;
    int32_t deh_thing_id_ = 0;  // the DeHackEd thing a converted entry stands for
};

class MapObjectDefinition : public MapObjectDefinitionValues
{
public:
    MapObjectDefinition() = default;
    ~MapObjectDefinition();
    MapObjectDefinition(const MapObjectDefinition &) = delete;
    MapObjectDefinition &operator=(const MapObjectDefinition &) = delete;

    // Every member but name_ and number_ back to its default; the state ranges are emptied
    // and the lists freed.
    void SetDefaults();
    // Every member but name_ and number_ from a template: its state ranges, its values, copies
    // of its initial benefits and pickup effects, its pickup message when it has one; the
    // lose, pickup and kill benefits become empty.
    void CopyDetail(const MapObjectDefinition &source);

    std::string name_;    // the entry name, upper case
    int32_t number_ = 0;  // editor number; 0 none
    StateGroup state_grp_;
    Benefit *lose_benefits_ = nullptr;
    Benefit *pickup_benefits_ = nullptr;
    Benefit *kill_benefits_ = nullptr;
    Benefit *initial_benefits_ = nullptr;
    PickupEffect *pickup_effects_ = nullptr;
    std::string pickup_message_;

private:
    void FreeLists();
};
