// The things.ddf reader: tables, callbacks and the parsers particular to things.

#include "ddf/thing_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ddf/action_tables.h"
#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/colourmap.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/sub_records.h"
#include "ddf/thing_container.h"
#include "ddf/value_parsers.h"
#include "kri/bam_angle.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Reads thing entries into MapObjectDefinition records through the callbacks that DDFReadThings
// hands to the text reader. DDFMobjStartEntry creates, resets or reopens a record and makes it
// current; DDFMobjParseField then sends each command to a template copy, a flag keyword, the
// command table or the state parser; DDFMobjFinishEntry derives flags, checks values and fills
// gaps from the template. These steps share the current thing and the template name through
// globals, so entries are read one at a time. DDFMobjInit has to run first, as it creates the
// default thing whose mass replaces a bad one.
MapObjectDefinition *ddf_current_mobj = nullptr;
std::string ddf_mobj_template_name;
// Owned here and kept out of the container; DDFMobjCheckMass reads it, so it must not be null
// while entries are finished.
MapObjectDefinition *ddf_default_mobj = nullptr;
int ddf_dlight_warning_count = 0;

namespace
{
// Command tables receive the whole thing record as their entry; members of either part of the
// record are located through it.
template <typename Owner, typename Member>
Owner MemberOwner(Member Owner::*);

// The member pointer is a template argument, so each table row gets a plain function with its
// member built in. Owner is the class that declares the member, which for an inherited one is
// MapObjectDefinitionValues and not MapObjectDefinition; C++ does not convert such a pointer in a
// template argument, so the class is passed separately.
template <typename Owner, typename Member, Member Owner::*kMember>
void *LocateThingMember(void *entry)
{
    // The void pointer has to come from a MapObjectDefinition pointer, as DDFMobjParseField
    // passes; the typed cast to the base class comes after that.
    MapObjectDefinition *thing = static_cast<MapObjectDefinition *>(entry);
    return &(static_cast<Owner *>(thing)->*kMember);
}

// MemberOwner stands only inside decltype, where it is never called, so a declaration without a
// body is enough to deduce the declaring class.
#define DDF_THING_MEMBER(member)                                             \
    (&LocateThingMember<decltype(MemberOwner(&MapObjectDefinition::member)), \
                        decltype(MapObjectDefinition::member), &MapObjectDefinition::member>)

// A pointer to member cannot name a member of a member, so the amount inside explode_damage_ needs
// its own function. EXPLOD_DAMAGE, EXPLOSION_DAMAGE and EXPLOD_DAMAGERANGE all write this one
// number and leave the rest of the damage record alone.
void *LocateExplodeDamageValue(void *entry)
{
    return &static_cast<MapObjectDefinition *>(entry)->explode_damage_.value_;
}

constexpr float kLargestLightRadius = 512.0f;
constexpr int kLightWarningsShown = 3;
constexpr int kHighestPlayerNumber = 32;
constexpr int kHighestModelSkin = 9;
const char kNamelessThing[] = "THING_WITH_NO_NAME";
const char kDefaultThingName[] = "__DEFAULT_MOBJ";

const DDFSpecialFlag kSpriteYAlignments[] = {
    {"BOTTOM", kSpriteYAlignBottom, false},
    {"MIDDLE", kSpriteYAlignMiddle, false},
    {"TOP", kSpriteYAlignTop, false},
    {nullptr, 0, false},
};
}  // namespace

// The things command table, in lookup order. TEMPLATE, SPECIAL, PROJECTILE_SPECIAL and the
// STATES(label) commands are taken by the field callback itself.
const DDFCommand ddf_thing_commands[] = {
    {"*DLIGHT", nullptr, DDF_THING_MEMBER(dlight_), ddf_dynamic_light_commands},
    {"*WEAKNESS", nullptr, DDF_THING_MEMBER(weak_), ddf_weakness_commands},
    {"*EXPLODE_DAMAGE", nullptr, DDF_THING_MEMBER(explode_damage_), ddf_damage_commands},
    {"*CHOKE_DAMAGE", nullptr, DDF_THING_MEMBER(choke_damage_), ddf_damage_commands},
    {"SPAWNHEALTH", DDFMainGetFloat, DDF_THING_MEMBER(spawn_health_), nullptr},
    {"RADIUS", DDFMainGetFloat, DDF_THING_MEMBER(radius_), nullptr},
    {"HEIGHT", DDFMainGetFloat, DDF_THING_MEMBER(height_), nullptr},
    {"MASS", DDFMainGetFloat, DDF_THING_MEMBER(mass_), nullptr},
    {"SPEED", DDFMainGetFloat, DDF_THING_MEMBER(speed_), nullptr},
    {"FAST", DDFMainGetFloat, DDF_THING_MEMBER(fast_), nullptr},
    {"EXTRA", DDFMobjGetExtra, DDF_THING_MEMBER(extended_flags_), nullptr},
    {"RESPAWN_TIME", DDFMainGetTime, DDF_THING_MEMBER(respawn_time_), nullptr},
    {"FUSE", DDFMainGetTime, DDF_THING_MEMBER(fuse_), nullptr},
    {"LIFESPAN", DDFMainGetTime, DDF_THING_MEMBER(fuse_), nullptr},
    {"PALETTE_REMAP", DDFMainGetColourmap, DDF_THING_MEMBER(palette_remap_), nullptr},
    {"TRANSLUCENCY", DDFMainGetPercent, DDF_THING_MEMBER(translucency_), nullptr},
    {"INITIAL_BENEFIT", DDFReadBenefitList, DDF_THING_MEMBER(initial_benefits_), nullptr},
    {"LOSE_BENEFIT", DDFReadBenefitList, DDF_THING_MEMBER(lose_benefits_), nullptr},
    {"PICKUP_BENEFIT", DDFReadBenefitList, DDF_THING_MEMBER(pickup_benefits_), nullptr},
    {"KILL_BENEFIT", DDFReadBenefitList, DDF_THING_MEMBER(kill_benefits_), nullptr},
    {"PICKUP_MESSAGE", DDFMainGetString, DDF_THING_MEMBER(pickup_message_), nullptr},
    {"PICKUP_EFFECT", DDFReadPickupEffect, DDF_THING_MEMBER(pickup_effects_), nullptr},
    {"PAINCHANCE", DDFMainGetPercent, DDF_THING_MEMBER(pain_chance_), nullptr},
    {"MINATTACK_CHANCE", DDFMainGetPercent, DDF_THING_MEMBER(min_attack_chance_), nullptr},
    {"REACTION_TIME", DDFMainGetTime, DDF_THING_MEMBER(reaction_time_), nullptr},
    {"JUMP_DELAY", DDFMainGetTime, DDF_THING_MEMBER(jump_delay_), nullptr},
    {"JUMP_HEIGHT", DDFMainGetFloat, DDF_THING_MEMBER(jump_height_), nullptr},
    {"CROUCH_HEIGHT", DDFMainGetFloat, DDF_THING_MEMBER(crouch_height_), nullptr},
    {"VIEW_HEIGHT", DDFMainGetPercent, DDF_THING_MEMBER(view_height_), nullptr},
    {"SHOT_HEIGHT", DDFMainGetPercent, DDF_THING_MEMBER(shot_height_), nullptr},
    {"MAX_FALL", DDFMainGetFloat, DDF_THING_MEMBER(max_fall_), nullptr},
    {"CASTORDER", DDFMainGetInteger, DDF_THING_MEMBER(cast_order_), nullptr},
    {"CAST_TITLE", DDFMainGetString, DDF_THING_MEMBER(cast_title_), nullptr},
    {"PLAYER", DDFMobjGetPlayer, DDF_THING_MEMBER(playernum_), nullptr},
    {"SIDE", DDFMainGetBitSet, DDF_THING_MEMBER(side_), nullptr},
    {"CLOSE_ATTACK", DDFMainGetAttack, DDF_THING_MEMBER(close_attack_), nullptr},
    {"RANGE_ATTACK", DDFMainGetAttack, DDF_THING_MEMBER(range_attack_), nullptr},
    {"SPARE_ATTACK", DDFMainGetAttack, DDF_THING_MEMBER(spare_attack_), nullptr},
    {"DROPITEM", DDFMainGetString, DDF_THING_MEMBER(drop_item_ref_), nullptr},
    {"BLOOD", DDFMainGetString, DDF_THING_MEMBER(blood_ref_), nullptr},
    {"RESPAWN_EFFECT", DDFMainGetString, DDF_THING_MEMBER(respawn_effect_ref_), nullptr},
    {"SPIT_SPOT", DDFMainGetString, DDF_THING_MEMBER(spit_spot_ref_), nullptr},
    {"PICKUP_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(active_sound_), nullptr},
    {"ACTIVE_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(active_sound_), nullptr},
    {"LAUNCH_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(sight_sound_), nullptr},
    {"AMBIENT_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(sight_sound_), nullptr},
    {"SIGHTING_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(sight_sound_), nullptr},
    {"DEATH_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(death_sound_), nullptr},
    {"OVERKILL_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(overkill_sound_), nullptr},
    {"PAIN_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(pain_sound_), nullptr},
    {"STARTCOMBAT_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(start_combat_sound_), nullptr},
    {"WALK_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(walk_sound_), nullptr},
    {"JUMP_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(jump_sound_), nullptr},
    {"NOWAY_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(noway_sound_), nullptr},
    {"OOF_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(oof_sound_), nullptr},
    {"FALLPAIN_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(fall_pain_sound_), nullptr},
    {"GASP_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(gasp_sound_), nullptr},
    {"SECRET_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(secret_sound_), nullptr},
    {"FALLING_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(falling_sound_), nullptr},
    {"RIP_SOUND", DDFMainLookupSound, DDF_THING_MEMBER(rip_sound_), nullptr},
    {"FLOAT_SPEED", DDFMainGetFloat, DDF_THING_MEMBER(float_speed_), nullptr},
    {"STEP_SIZE", DDFMainGetFloat, DDF_THING_MEMBER(step_size_), nullptr},
    {"SPRITE_SCALE", DDFMainGetFloat, DDF_THING_MEMBER(sprite_scale_), nullptr},
    {"SPRITE_ASPECT", DDFMainGetFloat, DDF_THING_MEMBER(sprite_aspect_), nullptr},
    {"SPRITE_YALIGN", DDFMobjGetYAlign, DDF_THING_MEMBER(sprite_y_align_), nullptr},
    {"MODEL_SKIN", DDFMainGetInteger, DDF_THING_MEMBER(model_skin_), nullptr},
    {"MODEL_SCALE", DDFMainGetFloat, DDF_THING_MEMBER(model_scale_), nullptr},
    {"MODEL_ASPECT", DDFMainGetFloat, DDF_THING_MEMBER(model_aspect_), nullptr},
    {"MODEL_BIAS", DDFMainGetFloat, DDF_THING_MEMBER(model_bias_), nullptr},
    {"MODEL_ROTATE", DDFMainGetInteger, DDF_THING_MEMBER(model_rotate_), nullptr},
    {"BOUNCE_SPEED", DDFMainGetFloat, DDF_THING_MEMBER(bounce_speed_), nullptr},
    {"BOUNCE_UP", DDFMainGetFloat, DDF_THING_MEMBER(bounce_up_), nullptr},
    {"SIGHT_SLOPE", DDFMainGetSlope, DDF_THING_MEMBER(sight_slope_), nullptr},
    {"SIGHT_ANGLE", DDFMainGetAngle, DDF_THING_MEMBER(sight_angle_), nullptr},
    {"RIDE_FRICTION", DDFMainGetFloat, DDF_THING_MEMBER(ride_friction_), nullptr},
    {"BOBBING", DDFMainGetPercent, DDF_THING_MEMBER(bobbing_), nullptr},
    {"IMMUNITY_CLASS", DDFMainGetBitSet, DDF_THING_MEMBER(immunity_), nullptr},
    {"RESISTANCE_CLASS", DDFMainGetBitSet, DDF_THING_MEMBER(resistance_), nullptr},
    {"RESISTANCE_MULTIPLY", DDFMainGetFloat, DDF_THING_MEMBER(resist_multiply_), nullptr},
    {"RESISTANCE_PAINCHANCE", DDFMainGetPercent, DDF_THING_MEMBER(resist_pain_chance_), nullptr},
    {"GHOST_CLASS", DDFMainGetBitSet, DDF_THING_MEMBER(ghost_), nullptr},
    {"SHADOW_TRANSLUCENCY", DDFMainGetPercent, DDF_THING_MEMBER(shadow_translucency_), nullptr},
    {"LUNG_CAPACITY", DDFMainGetTime, DDF_THING_MEMBER(lung_capacity_), nullptr},
    {"GASP_START", DDFMainGetTime, DDF_THING_MEMBER(gasp_start_), nullptr},
    {"EXPLODE_RADIUS", DDFMainGetFloat, DDF_THING_MEMBER(explode_radius_), nullptr},
    {"RELOAD_SHOTS", DDFMainGetInteger, DDF_THING_MEMBER(reload_shots_), nullptr},
    {"GLOW_TYPE", DDFMobjGetGlowType, DDF_THING_MEMBER(glow_type_), nullptr},
    {"ARMOUR_PROTECTION", DDFMainGetPercent, DDF_THING_MEMBER(armour_protection_), nullptr},
    {"ARMOUR_DEPLETION", DDFMainGetPercentAny, DDF_THING_MEMBER(armour_deplete_), nullptr},
    {"ARMOUR_CLASS", DDFMainGetBitSet, DDF_THING_MEMBER(armour_class_), nullptr},
    {"SIGHT_DISTANCE", DDFMainGetFloat, DDF_THING_MEMBER(sight_distance_), nullptr},
    {"HEAR_DISTANCE", DDFMainGetFloat, DDF_THING_MEMBER(hear_distance_), nullptr},
    {"MORPH_TIMEOUT", DDFMainGetTime, DDF_THING_MEMBER(morph_timeout_), nullptr},
    {"GIB_HEALTH", DDFMainGetFloat, DDF_THING_MEMBER(gib_health_), nullptr},
    {"PICKUP_WIDTH", DDFMainGetFloat, DDF_THING_MEMBER(pickup_width_), nullptr},
    {"PROJECTILE_PASS_HEIGHT", DDFMainGetFloat, DDF_THING_MEMBER(projectile_pass_height_), nullptr},
    {"FORCE_FULLBRIGHT", DDFMainGetBoolean, DDF_THING_MEMBER(force_fullbright_), nullptr},
    {"INFIGHTING_GROUP", DDFMainGetInteger, DDF_THING_MEMBER(infight_group_), nullptr},
    {"PROJECTILE_GROUP", DDFMainGetInteger, DDF_THING_MEMBER(proj_group_), nullptr},
    {"SPLASH_GROUP", DDFMainGetInteger, DDF_THING_MEMBER(splash_group_), nullptr},
    {"FAST_SPEED", DDFMainGetInteger, DDF_THING_MEMBER(fast_speed_), nullptr},
    {"MELEE_RANGE", DDFMainGetFloat, DDF_THING_MEMBER(melee_range_), nullptr},
    {"DEH_THING_ID", DDFMainGetInteger, DDF_THING_MEMBER(deh_thing_id_), nullptr},
    {"*PROJECTILE_DAMAGE", nullptr, DDF_THING_MEMBER(proj_damage_), ddf_damage_commands},
    {"EXPLOD_DAMAGE", DDFMainGetFloat, LocateExplodeDamageValue, nullptr},
    {"EXPLOSION_DAMAGE", DDFMainGetFloat, LocateExplodeDamageValue, nullptr},
    {"EXPLOD_DAMAGERANGE", DDFMainGetFloat, LocateExplodeDamageValue, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The thing labels with their default redirects and the members receiving their first state.
const DDFStateLabelInfo ddf_thing_labels[] = {
    {"SPAWN", "IDLE", DDF_THING_MEMBER(spawn_state_)},
    {"IDLE", "IDLE", DDF_THING_MEMBER(idle_state_)},
    {"CHASE", "CHASE", DDF_THING_MEMBER(chase_state_)},
    {"PAIN", "IDLE", DDF_THING_MEMBER(pain_state_)},
    {"MISSILE", "IDLE", DDF_THING_MEMBER(missile_state_)},
    {"MELEE", "IDLE", DDF_THING_MEMBER(melee_state_)},
    {"DEATH", "REMOVE", DDF_THING_MEMBER(death_state_)},
    {"OVERKILL", "REMOVE", DDF_THING_MEMBER(overkill_state_)},
    {"RESPAWN", "IDLE", DDF_THING_MEMBER(raise_state_)},
    {"RESURRECT", "IDLE", DDF_THING_MEMBER(res_state_)},
    {"MEANDER", "MEANDER", DDF_THING_MEMBER(meander_state_)},
    {"MORPH", "MORPH", DDF_THING_MEMBER(morph_state_)},
    {"BOUNCE", "IDLE", DDF_THING_MEMBER(bounce_state_)},
    {"TOUCH", "IDLE", DDF_THING_MEMBER(touch_state_)},
    {"RELOAD", "IDLE", DDF_THING_MEMBER(reload_state_)},
    {"GIB", "REMOVE", DDF_THING_MEMBER(gib_state_)},
    {nullptr, nullptr, nullptr},
};

// SPECIAL keywords, bits of flags_. A negative row's plain keyword clears its bits.
const DDFSpecialFlag ddf_thing_flags[] = {
    {"AMBUSH", 0x00000020, false},
    {"FUZZY", 0x00040000, false},
    {"SOLID", 0x00000002, false},
    {"ON_CEILING", 0x00000300, false},
    {"FLOATER", 0x00004200, false},
    {"INERT", 0x00000010, false},
    {"TELEPORT_TYPE", 0x00000200, false},
    {"LINKS", 0x00000018, true},
    {"DAMAGESMOKE", 0x00080000, false},
    {"SHOOTABLE", 0x00000004, false},
    {"COUNT_AS_KILL", 0x00400000, false},
    {"COUNT_AS_ITEM", 0x00800000, false},
    {"SKULLFLY", 0x01000000, false},
    {"SPECIAL", 0x00000001, false},
    {"SECTOR", 0x00000008, true},
    {"BLOCKMAP", 0x00000010, true},
    {"SPAWNCEILING", 0x00000100, false},
    {"GRAVITY", 0x00000200, true},
    {"DROPOFF", 0x00000400, false},
    {"PICKUP", 0x00000800, false},
    {"CLIP", 0x00001000, true},
    {"SLIDER", 0x00002000, false},
    {"FLOAT", 0x00004000, false},
    {"TELEPORT", 0x00008000, false},
    {"MISSILE", 0x00010000, false},
    {"BARE_MISSILE", 0x00010000, false},
    {"DROPPED", 0x00020000, false},
    {"CORPSE", 0x00100000, false},
    {"STEALTH", 0x04000000, false},
    {"PRESERVE_MOMENTUM", 0x08000000, false},
    {"DEATHMATCH", 0x02000000, true},
    {"TOUCHY", 0x10000000, false},
    {nullptr, 0, false},
};

// Bits of extended_flags_ (0x00200000 has no keyword: EXTRA sets it).
const DDFSpecialFlag ddf_thing_extended_flags[] = {
    {"RESPAWN", 0x00000004, true},
    {"RESURRECT", 0x00001000, true},
    {"DISLOYAL", 0x00000010, false},
    {"TRIGGER_HAPPY", 0x00000100, false},
    {"ATTACK_HURTS", 0x00000020, false},
    {"EXPLODE_IMMUNE", 0x00000001, false},
    {"ALWAYS_LOUD", 0x20000000, false},
    {"BOSSMAN", 0x20000001, false},
    {"NEVERTARGETED", 0x00000200, false},
    {"GRAV_KILL", 0x00000008, true},
    {"GRUDGE", 0x00000400, true},
    {"BOUNCE", 0x00002000, false},
    {"EDGEWALKER", 0x00004000, false},
    {"GRAVFALL", 0x00008000, false},
    {"CLIMBABLE", 0x00010000, false},
    {"WATERWALKER", 0x00020000, false},
    {"MONSTER", 0x00040000, false},
    {"CROSSLINES", 0x00080000, false},
    {"FRICTION", 0x00100000, true},
    {"USABLE", 0x00800000, false},
    {"BLOCK_SHOTS", 0x01000000, false},
    {"TUNNEL", 0x04000000, false},
    {"BORE", 0x0C000000, false},
    {"SIMPLE_ARMOUR", 0x00000080, false},
    {nullptr, 0, false},
};

// Bits of hyper_flags_ (0x00000800 has no keyword: a converted QUADRATIC light sets it).
const DDFSpecialFlag ddf_thing_hyper_flags[] = {
    {"FORCE_PICKUP", 0x00000001, false},
    {"SIDE_IMMUNE", 0x00000002, false},
    {"SIDE_GHOST", 0x00000004, false},
    {"ULTRA_LOYAL", 0x00000008, false},
    {"ZBUFFER", 0x00000010, true},
    {"HOVER", 0x00000020, false},
    {"PUSHABLE", 0x00000040, false},
    {"POINT_FORCE", 0x00000080, false},
    {"PASS_MISSILE", 0x00000100, false},
    {"INVULNERABLE", 0x00000200, false},
    {"VAMPIRE", 0x00000400, false},
    {"AUTOAIM", 0x00002000, true},
    {"TILT", 0x00008000, false},
    {"IMMORTAL", 0x00010000, false},
    {"FLOOR_CLIP", 0x00020000, false},
    {"TRIGGER_LINES", 0x00040000, true},
    {"SHOVEABLE", 0x00080000, false},
    {"SPLASH", 0x00100000, true},
    {"DEHACKED_COMPAT", 0x00200000, false},
    {"IMMOVABLE", 0x00400000, false},
    {"MUSIC_CHANGER", 0x00800000, false},
    {"TRIGGER_TELEPORTS", 0x01000000, false},
    {"ASSIGN_TID", 0x02000000, false},
    {nullptr, 0, false},
};

// Bits of mbf21_flags_.
const DDFSpecialFlag ddf_thing_mbf21_flags[] = {
    {"LOGRAV", 0x00000001, false},      {"SHORTMRANGE", 0x00000002, false},
    {"LONGMELEE", 0x00000008, false},   {"FORCERADIUSDMG", 0x00000004, false},
    {"HIGHERMPROB", 0x00000010, false}, {nullptr, 0, false},
};

namespace
{
// The member of the record that each SPECIAL keyword table names.
struct SpecialTable
{
    const DDFSpecialFlag *table;
    // Pointing into the values part lets one loop serve four different flag words: the member is
    // applied to the current thing when a keyword matches.
    uint32_t MapObjectDefinitionValues::*member;
};
// Searched from top to bottom, and the first table that knows a keyword takes it; a keyword put in
// two tables would reach only the earlier word.
const SpecialTable kSpecialTables[] = {
    {ddf_thing_flags, &MapObjectDefinitionValues::flags_},
    {ddf_thing_extended_flags, &MapObjectDefinitionValues::extended_flags_},
    {ddf_thing_hyper_flags, &MapObjectDefinitionValues::hyper_flags_},
    {ddf_thing_mbf21_flags, &MapObjectDefinitionValues::mbf21_flags_},
};

// Callbacks that work on the open entry get it here, so a call made before DDFMobjStartEntry, or
// after DDFReadThings has ended, trips the assertion.
MapObjectDefinition &CurrentThing()
{
    KRI_ASSERT(ddf_current_mobj != nullptr);
    return *ddf_current_mobj;
}

// Overwrites the values set so far in the entry, so commands written before TEMPLATE are lost and
// those after it change the copy. An earlier pickup message survives only if the template has
// none. The template's states are shared by number, not duplicated.
void ApplyTemplate(const char *name)
{
    MapObjectDefinition &thing = CurrentThing();
    // The search covers things already started, so a template has to stand before the entries that
    // use it.
    MapObjectDefinition *source = mapobject_definitions.FindFirstByName(name);
    if (source == nullptr)
        DDFError("Unknown thing template: '%s'\n", name);
    // The open entry is in the container too and can be found by its own name; copying it onto
    // itself would free the lists being copied.
    if (source == &thing)
        DDFError("Bad thing template: '%s'\n", name);
    // The states read so far in this entry are dropped: they keep no unresolved targets.
    if (!thing.state_grp_.empty() && thing.state_grp_.back().first != 0)
    {
        // Only the last range is cleared, both ends included: it holds this entry's own states,
        // while earlier ranges can belong to the thing being extended or to a template copied
        // before, whose links must stay. A first state of 0 means that nothing has been read into
        // the range.
        for (int32_t number = thing.state_grp_.back().first; number <= thing.state_grp_.back().last;
             number++)
            ddf_states[number].next = ddf_states[number].jump = 0;
    }
    thing.CopyDetail(*source);
    ddf_mobj_template_name = source->name_;
    StateGroupAddRange(thing.state_grp_);
}

// A list is taken whole or not at all: an entry with one pickup benefit of its own gets none of
// the template's. The nodes are copied one by one because each thing frees its own lists.
void CopyBenefitsIfNone(Benefit **list, const Benefit *source)
{
    if (*list != nullptr)
        return;
    for (const Benefit *node = source; node != nullptr; node = node->next)
        AddOrReplaceBenefit(list, *node);
}

// A template's benefit lists and message fill what the entry left empty.
void FinishFromTemplate(MapObjectDefinition &thing)
{
    const MapObjectDefinition *source =
        mapobject_definitions.FindFirstByName(ddf_mobj_template_name.c_str());
    if (source == nullptr)
        DDFError("Unknown thing template: \n");
    // Initial benefits are absent here because CopyDetail already copied them when the TEMPLATE
    // command was read.
    CopyBenefitsIfNone(&thing.lose_benefits_, source->lose_benefits_);
    CopyBenefitsIfNone(&thing.pickup_benefits_, source->pickup_benefits_);
    CopyBenefitsIfNone(&thing.kill_benefits_, source->kill_benefits_);
    if (thing.pickup_message_.empty())
        thing.pickup_message_ = source->pickup_message_;
}

void CheckValues(MapObjectDefinition &thing)
{
    DDFMobjCheckMass(thing);
    // A cast order above 0 puts the thing in the cast call, which requires chase and death states.
    // States inherited from a template count, since CopyDetail copies their numbers.
    if (thing.cast_order_ > 0)
    {
        if (thing.chase_state_ == 0)
            DDFError("Cast object must have CHASE states !\n");
        if (thing.death_state_ == 0)
            DDFError("Cast object must have DEATH states !\n");
    }
    if (thing.explode_damage_.value_ < 0)
        DDFReportProblem("Bad EXPLODE_DAMAGE.VAL value %f in DDF.\n", thing.explode_damage_.value_);
    if (thing.explode_radius_ < 0)
        DDFError("Bad EXPLODE_RADIUS value %f in DDF.\n", thing.explode_radius_);
    if (thing.reload_shots_ < 1)
        DDFError("Bad RELOAD_SHOTS value %d in DDF.\n", thing.reload_shots_);
    if (thing.choke_damage_.value_ < 0)
        DDFReportProblem("Bad CHOKE_DAMAGE.VAL value %f in DDF.\n", thing.choke_damage_.value_);
    if (thing.model_skin_ < 0 || thing.model_skin_ > kHighestModelSkin)
        DDFError("Bad MODEL_SKIN value %d in DDF (must be 0-9).\n", thing.model_skin_);
}

// Too large lights are named three times, then summed up once.
void WarnAboutLightRadius(const MapObjectDefinition &thing)
{
    if (thing.dlight_.radius_ <= kLargestLightRadius)
        return;
    if (ddf_dlight_warning_count < kLightWarningsShown)
        DDFReportWarning("DLIGHT_RADIUS value %1.1f too large (over 512).\n",
                         thing.dlight_.radius_);
    else if (ddf_dlight_warning_count == kLightWarningsShown)
        PrintWarning("More too large DLIGHT_RADIUS values found....\n");
    // Counted even after the closing line, which is what keeps that line from being printed again:
    // the count moves from 3 to 4 and then matches neither test.
    ddf_dlight_warning_count++;
}

// Scales red, green and blue to four fifths, dropping fractions, and sets the lowest byte to full:
// 0xFF8000FF becomes 0xCC6600FF, as 255 gives 204 and 128 gives 102.4, cut to 102. The lowest byte
// of the input is ignored.
uint32_t DimColour(uint32_t colour)
{
    const uint32_t red = static_cast<uint32_t>(((colour >> 24) & 0xFF) * 0.8);
    const uint32_t green = static_cast<uint32_t>(((colour >> 16) & 0xFF) * 0.8);
    const uint32_t blue = static_cast<uint32_t>(((colour >> 8) & 0xFF) * 0.8);
    return (red << 24) | (green << 16) | (blue << 8) | 0xFF;
}

// The old light types become MODULATE with a radius that looks alike.
void ConvertOldLightType(MapObjectDefinition &thing)
{
    DynamicLightDefinition &light = thing.dlight_;
    if (light.type_ == kDynamicLightTypeLinear)
        light.radius_ *= 1.3f;
    else if (light.type_ == kDynamicLightTypeQuadratic)
    {
        // The root flattens large radii: 400 becomes 10 * 20 = 200, while 100 stays 100 and 25
        // grows to 50.
        light.radius_ = 10.0f * std::sqrt(light.radius_);
        // Once the type is replaced below, this flag is what still tells that the light was
        // quadratic.
        thing.hyper_flags_ |= kHyperFlagQuadraticLight;
    }
    else
        return;
    // The new type also prevents a second conversion: when the thing is extended later or serves
    // as a template, its light is already MODULATE and the function returns early, unless that
    // entry sets an old type again.
    light.type_ = kDynamicLightTypeModulate;
    light.colour_ = DimColour(light.colour_);
}
}  // namespace

void DDFReadThings(const std::string &text)
{
    // DDFReadInfo is filled by position, so the callbacks must stay in this order: start of entry,
    // field, end of entry, clear all.
    const DDFReadInfo info = {"DDFTHING",        "THINGS",           DDFMobjStartEntry,
                              DDFMobjParseField, DDFMobjFinishEntry, DDFMobjClearAll};
    DDFReadText(info, text);
    // Outside an entry no benefit may add pickup effects to the last thing read.
    ddf_current_mobj = nullptr;
}

// Opens an entry by name: an unknown name makes a new thing, a known one is reset in place, and
// with extend it keeps what it has. Reusing the object keeps valid the pointers that other
// definitions may hold to it.
void DDFMobjStartEntry(const char *name, bool extend)
{
    ddf_mobj_template_name.clear();
    std::string entry_name = (name != nullptr) ? name : "";
    int32_t number = 0;
    const size_t colon = entry_name.find(':');
    if (colon != std::string::npos)
    {
        // IMP:3001 gives the name IMP and the number 3001. Text that is no number, or a number
        // below 1 or too large for 32 bits, gives 0, which means no editor number.
        const long given = std::strtol(entry_name.c_str() + colon + 1, nullptr, 10);
        number = (given < 1 || given > INT32_MAX) ? 0 : static_cast<int32_t>(given);
        entry_name.resize(colon);
    }
    if (entry_name.empty())
    {
        DDFReportProblem("New thing entry is missing a name!");
        // Nameless entries share this name, so a second one resets the first unless it extends it.
        entry_name = kNamelessThing;
    }

    int index = 0;
    MapObjectDefinition *thing = mapobject_definitions.FindFirstByName(entry_name.c_str(), &index);
    if (thing != nullptr)
    {
        // A thing read again takes the last place, as a newly appended one would. The index comes
        // from the search just above and is used before anything can shift it.
        mapobject_definitions.MoveToEnd(index);
        if (!extend)
        {
            thing->SetDefaults();
            // SetDefaults leaves the number alone, so it is set here, to 0 when the entry gives
            // none; an extending entry without a number keeps the old one instead.
            thing->number_ = number;
        }
        else if (number > 0)
            thing->number_ = number;
    }
    else
    {
        // Extending adds to what is there, so an unknown name is an error and no empty thing is
        // made.
        if (extend)
            DDFError("Unknown thing to extend: %s\n", entry_name.c_str());
        thing = new MapObjectDefinition();
        thing->name_ = entry_name;
        thing->number_ = number;
        mapobject_definitions.Append(thing);
    }
    ddf_current_mobj = thing;
    // Gives this entry's states a range of their own. In an extended thing the earlier ranges stay
    // before it, and ApplyTemplate relies on the last range being the entry's.
    StateGroupAddRange(thing->state_grp_);
}

// Tries the handlers in a fixed order and stops at the first that takes the field: template, flag
// keywords, command table, states. A field that none of them takes is reported.
void DDFMobjParseField(const char *field, const char *contents, int index, bool is_last)
{
    MapObjectDefinition &thing = CurrentThing();
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        ApplyTemplate(contents);
        return;
    }
    if (DDFLooseCompare(field, "SPECIAL") == 0 || DDFLooseCompare(field, "PROJECTILE_SPECIAL") == 0)
    {
        DDFMobjGetSpecial(contents);
        return;
    }
    if (DDFParseCommand(ddf_thing_commands, field, contents, &thing))
    {
        // The table stored a whole number of degrees in the angle, so it is scaled once, right
        // after being read. An angle copied from a template is already scaled and does not pass
        // here.
        if (DDFLooseCompare(field, "MODEL_ROTATE") == 0)
            thing.model_rotate_ *= kBAMAnglePerDegree;  // degrees to BAM
        return;
    }
    if (DDFParseStatesCommand(&thing, thing.state_grp_, field, contents, index, is_last, false,
                              ddf_thing_labels, ddf_thing_actions))
        return;
    DDFReportProblem("Unknown thing/attack command: %s\n", field);
}

// Needs the default thing that DDFMobjInit creates. A mass of 0.5 becomes 1, while 0 and -5 become
// the default of 100; 1 or more stays as it is.
void DDFMobjCheckMass(MapObjectDefinition &thing)
{
    // Pushes and knock-backs divide by the mass: none is ever 0 or below.
    if (thing.mass_ > 0 && thing.mass_ < 1)
    {
        DDFReportProblem("Bad MASS value %f in DDF.\n", thing.mass_);
        thing.mass_ = 1;
    }
    else if (!(thing.mass_ > 0))
    {
        // The negated test also brings a NaN here, since a NaN fails every ordered comparison.
        DDFReportProblem("Bad MASS value %f in DDF: the default %g is used.\n", thing.mass_,
                         ddf_default_mobj->mass_);
        thing.mass_ = ddf_default_mobj->mass_;
    }
}

void DDFMobjFinishEntry()
{
    MapObjectDefinition &thing = CurrentThing();
    DDFStateResolveLabels(thing.state_grp_);

    // The derived bits are only added in these three steps: removing COUNT_AS_KILL in a later
    // extending entry does not by itself remove the monster bit set here.
    if (thing.flags_ & kMapObjectFlagCountAsKill)
        thing.extended_flags_ |= kExtendedFlagMonster;
    if (thing.flags_ & kMapObjectFlagCountAsItem)
        thing.hyper_flags_ |= kHyperFlagForcePickup;
    if (thing.flags_ & kMapObjectFlagShootable)
        thing.hyper_flags_ |= kHyperFlagPushable;

    CheckValues(thing);
    // Comes before the conversion, so the limit applies to the radius as written: a quadratic 900
    // is reported though it becomes 300.
    WarnAboutLightRadius(thing);
    // Waits until all fields are in, because SPAWN may come late in the entry or be the only label
    // given.
    if (thing.idle_state_ == 0)
        thing.idle_state_ = thing.spawn_state_;
    ConvertOldLightType(thing);
    // An empty name means that no TEMPLATE was read. Filling has to wait until here, because
    // before the last field it is not known which lists the entry gives itself.
    if (!ddf_mobj_template_name.empty())
        FinishFromTemplate(thing);
    ddf_mobj_template_name.clear();
}

// The request is answered with a message and the things already read stay; emptying the container
// is left to DDFMobjInit.
void DDFMobjClearAll()
{
    PrintWarning("Ignoring #CLEARALL in things.ddf\n");
}

// Can be called again: deleting the default thing while it is still null does nothing. Pointers to
// earlier things end here, so the current thing and the template name are cleared as well.
void DDFMobjInit()
{
    mapobject_definitions.DeleteAll();
    delete ddf_default_mobj;
    // Not being in the container, this thing is not found by a template search. Its constructor
    // looks up the secret sound, so the sounds should be loaded by now.
    ddf_default_mobj = new MapObjectDefinition();
    ddf_default_mobj->name_ = kDefaultThingName;
    ddf_default_mobj->number_ = 0;
    ddf_current_mobj = nullptr;
    ddf_mobj_template_name.clear();
}

// INVISIBLE and NOSHADOW set a translucency to 0 instead of changing bits, so they are handled
// before the tables, which can only describe bits of one flag word.
void DDFMobjGetSpecial(const char *keyword)
{
    MapObjectDefinition &thing = CurrentThing();
    if (DDFLooseCompare(keyword, "INVISIBLE") == 0)
    {
        thing.translucency_ = 0;
        return;
    }
    if (DDFLooseCompare(keyword, "NOSHADOW") == 0)
    {
        thing.shadow_translucency_ = 0;
        return;
    }
    if (DDFLooseCompare(keyword, "MISSILE") == 0)
    {
        // The flags table has a MISSILE row too, but the plain keyword ends here so that it also
        // sets two bits in extended_flags_; BARE_MISSILE sets the missile bit alone.
        thing.flags_ |= kMapObjectFlagMissile;
        thing.extended_flags_ |= kExtendedFlagCrossLines | kExtendedFlagNoFriction;
        return;
    }
    for (const SpecialTable &special : kSpecialTables)
    {
        uint32_t bits = 0;
        const DDFFlagResult result =
            DDFLookupSpecialFlag(keyword, special.table, &bits, true, false);
        // A row can hold several bits: BOSSMAN adds 0x20000001, the bits of both EXPLODE_IMMUNE
        // and ALWAYS_LOUD. A negative result clears bits: GRAVITY removes 0x200, the no-gravity
        // bit.
        if (result == kFlagPositive)
            thing.*special.member |= bits;
        else if (result == kFlagNegative)
            thing.*special.member &= ~bits;
        else
            continue;
        return;
    }
    DDFReportProblem("DDFMobjGetSpecial: Unknown special '%s'\n", keyword);
}

// The storage is the whole extended_flags_ word, so one bit is changed and the others stay. NULL
// clears it and other text sets it, whatever the text says.
void DDFMobjGetExtra(const char *contents, void *storage)
{
    uint32_t *flags = static_cast<uint32_t *>(storage);
    if (DDFLooseCompare(contents, "NULL") == 0)
        *flags &= ~kExtendedFlagExtra;
    else
        *flags |= kExtendedFlagExtra;
}

void DDFMobjGetPlayer(const char *contents, void *storage)
{
    DDFMainGetInteger(contents, storage);
    const int32_t number = *static_cast<int32_t *>(storage);
    // The number has already been stored and is kept even above 32; the check only warns, and 32
    // itself passes.
    if (number > kHighestPlayerNumber)
        DDFReportWarning("Player number '%d' will not work.", number);
}

// An unknown word is reported and leaves the member as it was, so the default or the template's
// alignment remains.
void DDFMobjGetYAlign(const char *contents, void *storage)
{
    uint32_t value = 0;
    if (DDFLookupSpecialFlag(contents, kSpriteYAlignments, &value, false, false) != kFlagPositive)
    {
        DDFReportProblem("DDFMobjGetYAlign: Unknown alignment: %s\n", contents);
        return;
    }
    *static_cast<int32_t *>(storage) = static_cast<int32_t>(value);
}

// A word other than these three gives no glow, and no message is printed. Writing the member in
// each case lets an entry switch off a glow copied from its template.
void DDFMobjGetGlowType(const char *contents, void *storage)
{
    int32_t type = kGlowTypeNone;
    if (CompareTextNoCase(contents, "FLOOR") == 0)
        type = kGlowTypeFloor;
    else if (CompareTextNoCase(contents, "CEILING") == 0)
        type = kGlowTypeCeiling;
    else if (CompareTextNoCase(contents, "WALL") == 0)
        type = kGlowTypeWall;
    *static_cast<int32_t *>(storage) = type;
}
