// Line special activation.

#include "morv/rules/line_activation.h"

#include <algorithm>
#include <cmath>

#include "ddf/language.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/console.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/level/rts_seams.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/ambient_sounds.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/line_effects.h"
#include "morv/rules/mover_sounds.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/sliding_doors.h"
#include "morv/rules/switches.h"
#include "morv/rules/teleport.h"
#include "morv/sound/music_switch.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/sound_effects.h"
#include "morv/world/vertical_gaps.h"

namespace
{
constexpr int kExitDelayTics = 5;
constexpr int kUseReachAbove = 32;  // how far above its head a thing reaches a use line
constexpr int kKeyBitsMask = 0xFFFF;
constexpr int kCardBits = 0x0F;
constexpr int kSkullShift = 4;
constexpr BAMAngle kEffectObjectAngle = 0x80000000;

// The definition's hyper flag cleared by TRIGGER_LINES, and the one TRIGGER_TELEPORTS sets.
constexpr uint32_t kHyperFlagNoTriggerLines = 0x00040000;
constexpr uint32_t kHyperFlagTriggerTeleports = 0x01000000;

bool IsMonster(const MapObject *thing)
{
    // A true result also proves that info_ is set; ActivatorAllowed and WalkStepAllowed rely on
    // that when they read the definition without a test of their own.
    return thing->info_ != nullptr && (thing->info_->extended_flags_ & kExtendedFlagMonster) != 0;
}

bool IsSecretLine(const line_t *line)
{
    return line != nullptr && (line->flags & kLineFlagSecret) != 0;
}

// ---- Whether the activation is allowed -------------------------------------------------

bool TriggerMatches(const line_t *line, const LineType *special, int side, int trigger)
{
    // An automatic trigger skips the tests of trigger type and side. With a line it still needs a
    // count other than 0; without one it matches.
    if (trigger == kTriggerAutomatic)
        return line == nullptr || line->count != 0;
    // A use also sets off manual lines, whose movers and doors work on the line itself and not on
    // its tag.
    const bool kind_matches =
        special->trigger_type_ == trigger ||
        (trigger == kTriggerUse && special->trigger_type_ == kLineTriggerManual);
    if (!kind_matches)
        return false;
    // A count of 0 means the line is used up, while -1 means it has no limit;
    // UpdateLineAfterSuccess and RunSlidingDoors do the counting down.
    if (line != nullptr && line->count == 0)
        return false;
    return !(special->single_sided_ && side == 1);
}

bool ActivatorAllowed(const line_t *line, const LineType *special, const MapObject *thing)
{
    // The tests go from player to monster to everything else, and the first match decides. A thing
    // with a player is judged as a player even if its definition has the monster flag.
    if (thing != nullptr && thing->player_ != nullptr)
    {
        if ((special->activators_ & kLineActivatorPlayer) == 0)
            return false;
        return !((thing->player_->player_flags_ & kPlayerFlagBot) != 0 &&
                 (special->activators_ & kLineActivatorNoBot) != 0);
    }
    if (thing != nullptr && IsMonster(thing))
    {
        // Monsters, and in the last branch other things and a missing thing, are refused on a line
        // flagged secret. Players are not, as their branch has returned by then.
        if ((special->activators_ & kLineActivatorMonster) == 0 || IsSecretLine(line))
            return false;
        const uint32_t hyper = thing->info_->hyper_flags_;
        // The first flag shuts a monster out of line specials, with one way back in: the special
        // teleports and the monster also has the second flag.
        if ((hyper & kHyperFlagNoTriggerLines) != 0 &&
            !(special->teleport_.teleport_ && (hyper & kHyperFlagTriggerTeleports) != 0))
            return false;
        // A monster carries no keys to compare, so a special that asks for one refuses it without
        // message or sound; RunLineSpecial tests keys for players alone.
        return special->keys_ == 0;
    }
    if ((special->activators_ & kLineActivatorOther) == 0 || IsSecretLine(line))
        return false;
    return thing == nullptr || special->keys_ == 0;
}

// A grounded monster does not step over a walk line between floors too far apart.
bool WalkStepAllowed(const line_t *line, const MapObject *thing, int trigger)
{
    if (trigger != kTriggerWalk || line == nullptr || line->back_sector == nullptr ||
        thing == nullptr || !IsMonster(thing))
        return true;
    // A thing with one of these flags may cross whatever the height difference.
    constexpr uint32_t kClimbers =
        kMapObjectFlagDropOff | kMapObjectFlagFloat | kMapObjectFlagTeleport;
    if ((thing->flags & kClimbers) != 0)
        return true;
    // Rises and drops count alike. With a step size of 24, floors at 0 and 24 let the monster
    // trigger the line, floors at 0 and 25 do not.
    const float difference = line->front_sector->f_h - line->back_sector->f_h;
    return std::fabs(difference) <= thing->info_->step_size_;
}

bool HoldsKeys(const LineType *special, const Player *player)
{
    int held = player->cards_;
    // Where card or skull will do, each held key also counts as its partner four bits away: held
    // 0x01 becomes 0x11, and 0x20 becomes 0x22. The change is made to the local copy, not to the
    // player's cards.
    if ((special->keys_ & kKeysCardOrSkull) != 0)
        held |= ((held & kCardBits) << kSkullShift) | ((held >> kSkullShift) & kCardBits);
    const int needed = special->keys_ & kKeyBitsMask;
    // With needed 0x03 and held 0x01, the all-required form fails and the other passes. If no key
    // bit is set in needed, the first form passes and the second fails.
    if ((special->keys_ & kKeysAllRequired) != 0)
        return (held & needed) == needed;
    return (held & needed) != 0;
}

void RefuseForKeys(const LineType *special, MapObject *thing)
{
    if (!special->failed_message_.empty())
        ConsoleMessage(2, "%s", ddf_languages.GetText(special->failed_message_.c_str()));
    if (special->failed_sfx_ != nullptr && special->failed_sfx_->num > 0)
        StartSoundEffect(special->failed_sfx_, SoundCategoryForObject(thing), thing);
}

// ---- Walking the tagged sectors and lines ------------------------------------------------

template <typename Action>
bool ForEachTaggedSector(int tag, Action action)
{
    // The walk does not stop at the first success: the action runs on every sector of the chain,
    // and the result tells whether it worked on at least one. Tag 0 is not filtered out here, so
    // an action that must not touch untagged sectors has to test for it first.
    bool any = false;
    for (sector_t *sector = FindSectorByTag(tag); sector != nullptr; sector = sector->tag_next)
    {
        if (action(sector))
            any = true;
    }
    return any;
}

// Scans the whole line array and matches line_t::tag, not arg0. The action is the last operand of
// the test, so it runs for matching lines alone. A null except leaves no line out.
template <typename Action>
bool ForEachLineWithTag(int tag, const line_t *except, Action action)
{
    bool any = false;
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const other = &level_lines[i];
        if (other->tag == tag && other != except && action(other))
            any = true;
    }
    return any;
}

// ---- The actions, in their order ---------------------------------------------------------

// What the actions share while they run.
struct Activation
{
    // Null for a remote activation, so an action that needs a line has to test for it.
    line_t *line;
    const LineType *special;
    // The line's arg0 for a walked, shot or used line, or the caller's tag for a remote
    // activation. It names the targets and is not the same field as line->tag.
    int tag;
    int side;
    MapObject *thing;
    // Read once, after the last action, to decide whether the line's count, special and switch are
    // updated.
    bool success = false;
    bool played_sound = false;
    // Makes RunLineSpecial return at once, so neither the remaining actions nor
    // UpdateLineAfterSuccess run.
    bool finished = false;  // ended at once with true
};

void SpawnEffectObjects(Activation &act)
{
    if (act.special->effect_object_ == nullptr)
        return;
    if (act.tag != 0)
    {
        // Null as the exception lets the activated line take part if it carries the tag itself.
        // The objects are a side effect: they do not set success, so they cannot use up the line's
        // count.
        ForEachLineWithTag(act.tag, nullptr, [&act](line_t *other) {
            SpawnLineEffectObjects(other, act.special);
            return true;
        });
    }
    else if (act.line != nullptr)
    {
        SpawnLineEffectObjects(act.line, act.special);
    }
}

void RunLights(Activation &act)
{
    if (act.special->light_.type_ == kLightTypeNone)
        return;
    if (act.special->light_.type_ == kLightTypeSet)
    {
        SetTaggedLightLevel(act.tag, act.special->light_.level_);
        act.success = true;
        return;
    }
    const lightdef_c *const light = &act.special->light_;
    if (ForEachTaggedSector(act.tag, [light](sector_t *sector) {
            return AddSectorLight(sector, light);
        }))
        act.success = true;
}

void RunTeleport(Activation &act)
{
    if (!act.special->teleport_.teleport_)
        return;
    act.success = TeleportMapObject(act.line, act.tag, act.thing, act.special->teleport_);
}

void RunExit(Activation &act)
{
    switch (act.special->exit_)
    {
    case kExitTypeNormal:
        ExitLevel(kExitDelayTics);
        break;
    case kExitTypeSecret:
        ExitLevelSecret(kExitDelayTics);
        break;
    case kExitTypeHub:
        // The hub exit is given the line's own tag, not act.tag, which holds arg0 for an activated
        // line. A remote activation has just its tag to give.
        ExitToHub(act.special->hub_exit_, act.line != nullptr ? act.line->tag : act.tag);
        break;
    default:
        return;
    }
    act.success = true;
}

void RunDonuts(Activation &act)
{
    const DonutDefinition &donut = act.special->donut_;
    if (!donut.enabled_)
        return;
    const DonutSounds sounds = {donut.in_sfx_, donut.in_sfx_stop_, donut.out_sfx_,
                                donut.out_sfx_stop_};
    // RunDonut is called within this statement for each tagged sector, so holding the local sounds
    // by reference is enough.
    act.success = ForEachTaggedSector(act.tag, [&sounds](sector_t *sector) {
        return RunDonut(sector, sounds);
    });
}

void RunPlaneDefinition(Activation &act, const PlaneMoverDefinition &definition)
{
    if (definition.type_ == kPlaneMoverUndefined)
        return;
    // A manual line moves its own plane whatever its tag says, as does a line without a tag. A
    // remote activation that lands here has no line to work from and fails.
    if (act.tag == 0 || act.special->trigger_type_ == kLineTriggerManual)
    {
        act.success =
            act.line != nullptr && RunManualPlaneMover(act.line, act.thing, &definition);
        return;
    }
    // The front sector of the activated line goes to each mover as the model; in a remote
    // activation that argument is null.
    sector_t *const model = act.line != nullptr ? act.line->front_sector : nullptr;
    act.success = ForEachTaggedSector(act.tag, [&definition, model](sector_t *sector) {
        return RunPlaneMover(sector, &definition, model);
    });
}

void RunFloor(Activation &act)
{
    RunPlaneDefinition(act, act.special->floor_);
}

void RunCeiling(Activation &act)
{
    RunPlaneDefinition(act, act.special->ceiling_);
}

void RunSlidingDoors(Activation &act)
{
    if (act.special->slider_.type_ == kSlidingDoorNone)
        return;
    if (act.line != nullptr &&
        (act.tag == 0 || act.special->trigger_type_ == kLineTriggerManual))
    {
        RunSlidingDoor(act.line, act.line, act.thing, act.special);
        // The count has to go down here, because finished skips UpdateLineAfterSuccess. A count of
        // 1 becomes 0 and the special stays on the line, but TriggerMatches refuses it from then
        // on. A count of -1 fails the test and stays unlimited.
        if (act.line->count > 0)
            act.line->count--;
        act.finished = true;
        return;
    }
    // Reached with tag 0 when there is no line either, so there is no door to slide.
    if (act.tag == 0)
        return;
    // The activated line is left out even if it carries the tag; it is passed along to
    // RunSlidingDoor as the activating line.
    if (ForEachLineWithTag(act.tag, act.line, [&act](line_t *other) {
            return RunSlidingDoor(other, act.line, act.thing, act.special);
        }))
        act.success = true;
}

void RunColourmap(Activation &act)
{
    const Colourmap *const colourmap = act.special->use_colourmap_;
    if (colourmap == nullptr || act.tag <= 0)
        return;
    ForEachTaggedSector(act.tag, [colourmap](sector_t *sector) {
        sector->props.colourmap = colourmap;
        return true;
    });
    // Set even if no sector carries the tag, unlike the actions that take their result from the
    // walk.
    act.success = true;
}

void RunPhysics(Activation &act)
{
    if (act.tag <= 0)
        return;
    struct Physics
    {
        float LineType::*value;
        float region_properties_t::*property;
    };
    // Each row pairs a value of the line type with the sector property it overwrites, so another
    // plain float property needs one more row.
    static const Physics kPhysics[] = {
        {&LineType::gravity_, &region_properties_t::gravity},
        {&LineType::friction_, &region_properties_t::friction},
        {&LineType::viscosity_, &region_properties_t::viscosity},
        {&LineType::drag_, &region_properties_t::drag},
    };
    for (const Physics &physics : kPhysics)
    {
        const float value = act.special->*physics.value;
        // A value the definition leaves unset must not reach the sectors; their present property
        // stays as it is.
        if (DDFIsUnsetFloat(value))
            continue;
        ForEachTaggedSector(act.tag, [&physics, value](sector_t *sector) {
            sector->props.*physics.property = value;
            // movefactor is derived from friction, so both have to change together or the sector
            // would keep the factor of its old friction.
            if (physics.property == &region_properties_t::friction)
                sector->props.movefactor = FrictionMoveFactor(value);
            return true;
        });
        act.success = true;
    }
}

void RunLineEffect(Activation &act)
{
    const int effect = act.special->line_effect_;
    if (effect == 0 || act.line == nullptr)
        return;
    if (act.tag == 0)
    {
        // Without a tag the line is both target and source, and the call passes no mask, so the
        // effects are not split as they are below.
        ApplyLineEffect(act.line, act.line, act.special);
        act.success = true;
        return;
    }
    // The line's own effects ignore the tag, which names the sectors they are meant for.
    if (effect & kLineEffectsOfTheLineItself)
    {
        ApplyLineEffect(act.line, act.line, act.special, kLineEffectsOfTheLineItself);
        act.success = true;
    }
    // Stops when no bits are left for the tagged lines. Otherwise their mask is the complement of
    // the one above, so no effect bit is handed out by both calls.
    if ((effect & ~kLineEffectsOfTheLineItself) == 0)
        return;
    // ApplyLineEffect gets the tagged line as target and the activated line as source.
    if (ForEachLineWithTag(act.tag, act.line, [&act](line_t *other) {
            ApplyLineEffect(other, act.line, act.special, ~kLineEffectsOfTheLineItself);
            return true;
        }))
        act.success = true;
}

void RunSectorEffect(Activation &act)
{
    if (act.special->sector_effect_ == 0 || act.line == nullptr)
        return;
    if (act.tag == 0)
    {
        // On a one-sided line the back sector is null; the action then reports failure and the
        // line keeps its count.
        sector_t *const sector = (act.special->special_flags_ & kLineSpecialBackSector)
                                     ? act.line->back_sector
                                     : act.line->front_sector;
        act.success = sector != nullptr;
        if (sector != nullptr)
            ApplySectorEffect(sector, act.line, act.special);
        return;
    }
    act.success = ForEachTaggedSector(act.tag, [&act](sector_t *sector) {
        ApplySectorEffect(sector, act.line, act.special);
        return true;
    });
}

void RunRadiusTriggers(Activation &act)
{
    if (act.special->radius_trigger_ == 0 || act.tag < 1)
        return;
    // Just the sign of radius_trigger_ is passed on: 1 and 5 act alike, as do -1 and -5.
    DisableTaggedTriggers(act.tag, act.special->radius_trigger_ < 0, kRtsTagNumber);
    act.success = true;
}

void RunAmbientSound(Activation &act)
{
    if (act.special->ambient_sfx_ == nullptr || act.tag <= 0)
        return;
    const SoundEffect *const sound = act.special->ambient_sfx_;
    act.success = ForEachTaggedSector(act.tag, [sound](sector_t *sector) {
        AddAmbientSound(sector, sound);
        return true;
    });
}

void RunMusic(Activation &act)
{
    if (act.special->music_ == 0)
        return;
    ChangeMusic(act.special->music_, true);
    act.success = true;
}

void RunActivateSound(Activation &act)
{
    const SoundEffect *const sfx = act.special->activate_sfx_;
    if (sfx == nullptr)
        return;
    if (act.line != nullptr)
    {
        // With a line, the sound comes from its front sector, and played_sound tells
        // ChangeSwitchTexture that the activation has already been heard.
        StartSectorSound(act.line->front_sector, sfx);
        act.played_sound = true;
        return;
    }
    if (act.thing != nullptr && sfx->num > 0)
        StartSoundEffect(sfx, SoundCategoryForObject(act.thing), act.thing);
    // A remote activation has no line whose count or switch could be updated, so it can end here.
    act.finished = true;
}

struct LineAction
{
    const char *name;
    void (*run)(Activation &act);
};

// RunLineSpecial walks the rows in this order, and each action leaves at once if the special does
// not define it, so one special can do several things. A sliding door worked directly on its line
// ends the walk, so the rows after it do not run for that line.
const LineAction kLineActions[] = {
    {"EffectObjects", SpawnEffectObjects},
    {"Lights", RunLights},
    {"Teleport", RunTeleport},
    {"Exit", RunExit},
    {"Donut", RunDonuts},
    {"Floor", RunFloor},
    {"Ceiling", RunCeiling},
    {"SlidingDoor", RunSlidingDoors},
    {"Colourmap", RunColourmap},
    {"Physics", RunPhysics},
    {"LineEffect", RunLineEffect},
    {"SectorEffect", RunSectorEffect},
    {"RadiusTriggers", RunRadiusTriggers},
    {"AmbientSound", RunAmbientSound},
    {"Music", RunMusic},
    {"ActivateSound", RunActivateSound},
};

// The count, the follow-up special and the switch of a line whose activation succeeded.
void UpdateLineAfterSuccess(line_t *line, const LineType *special, bool played_sound)
{
    // Goes to ChangeSwitchTexture, and is true only if the special was neither used up nor
    // replaced below.
    bool keeps_special = true;
    // With a count of 2, the first success leaves 1 and the special in place; the second leaves 0
    // and removes it. A count of -1 is not touched.
    if (line->count != -1)
    {
        line->count--;
        if (line->count == 0)
        {
            line->special = nullptr;
            keeps_special = false;
        }
    }
    // The follow-up applies while the line still has a special, so a line whose count has just run
    // out does not get one. A positive number is looked up as a line type; a negative one clears
    // the special.
    if (keeps_special && line->special != nullptr && special->new_trigger_ != 0)
    {
        line->special =
            special->new_trigger_ > 0 ? P_LookupLineType(special->new_trigger_) : nullptr;
        keeps_special = false;
    }
    // Looks at the special the line has now, which may be the follow-up set above. The flags in
    // the call below still come from the special that ran.
    const bool walk_type =
        line->special != nullptr && line->special->trigger_type_ == kLineTriggerWalkable;
    ChangeSwitchTexture(line, keeps_special, special->special_flags_, played_sound || walk_type);
}

}  // namespace

void HandleLineWalked(line_t *line, int side, MapObject *thing)
{
    RunLineSpecial(line, line->special, line->arg0, side, thing, kTriggerWalk, true, false);
}

void HandleLineShot(line_t *line, int side, MapObject *shooter)
{
    RunLineSpecial(line, line->special, line->arg0, side, shooter, kTriggerShoot, true, false);
}

bool HandleLineUsed(MapObject *thing, line_t *line, int side, float opening_bottom,
                    float opening_top)
{
    // For a thing at z 0 with height 56, an opening whose bottom is at 88 is in reach and one at
    // 89 is not; the opening's top must also be above the thing's z. The result does not refuse
    // the use by itself: RunLineSpecial heeds it for specials with the must-reach flag.
    const bool can_reach =
        opening_top > thing->z && opening_bottom <= thing->z + thing->height + kUseReachAbove;
    return RunLineSpecial(line, line->special, line->arg0, side, thing, kTriggerUse, can_reach,
                          false);
}

bool ActivateLineTypeRemotely(MapObject *thing, int line_type_number, int tag, int side,
                              int trigger)
{
    const LineType *const special = P_LookupLineType(line_type_number);
    if (special == nullptr)
        return false;
    // With no line there is no count to spend and no switch to turn. A missing thing also switches
    // off the activator and key tests, which would have nobody to judge.
    return RunLineSpecial(nullptr, special, tag, side, thing, trigger, true, thing == nullptr);
}

// Every activation in this file comes through here. The tests run first, and each can end the call
// before the line's actions start; then one Activation passes through the kLineActions rows, and a
// success is booked on the line. True means the special was accepted, not that an action had an
// effect.
bool RunLineSpecial(line_t *line, const LineType *special, int tag, int side, MapObject *thing,
                    int trigger, bool can_reach, bool no_activator_test)
{
    if (special == nullptr)
        return false;
    if (!CheckWhenAppear(static_cast<int32_t>(special->appear_)))
    {
        // A special that fails its appear test is taken off the line for good, so the next
        // activation returns false at the null test above.
        if (line != nullptr)
            line->special = nullptr;
        return true;
    }
    if (!TriggerMatches(line, special, side, trigger))
        return false;
    // Holds for players at a real line. Monsters, other things and remote activations pass
    // whatever can_reach says.
    if (line != nullptr && thing != nullptr && thing->player_ != nullptr &&
        (special->special_flags_ & kLineSpecialMustReach) != 0 && !can_reach)
    {
        if (thing->info_ != nullptr && thing->info_->noway_sound_ != nullptr &&
            thing->info_->noway_sound_->num > 0)
            StartSoundEffect(thing->info_->noway_sound_, SoundCategoryForObject(thing), thing);
        return false;
    }
    if (!no_activator_test && !ActivatorAllowed(line, special, thing))
        return false;
    if (!WalkStepAllowed(line, thing, trigger))
        return false;
    // Comes after the trigger and activator tests, so a player who could not set off the line
    // anyway does not get the message and sound of RefuseForKeys.
    if (!no_activator_test && special->keys_ != 0 && thing != nullptr && thing->player_ != nullptr &&
        !HoldsKeys(special, thing->player_))
    {
        RefuseForKeys(special, thing);
        return false;
    }
    // A switch that is still pressed refuses before an action has run, so its count is not spent
    // either.
    if (line != nullptr && ButtonIsPressed(line))
        return false;

    Activation act{line, special, tag, side, thing};
    for (const LineAction &action : kLineActions)
    {
        action.run(act);
        if (act.finished)
            return true;
    }
    // A failed activation leaves count, special and switch texture as they were, so the line can
    // be tried again.
    if (act.success && line != nullptr)
        UpdateLineAfterSuccess(line, special, act.played_sound);
    return true;
}

void SetSectorSpecial(sector_t *sector, int number)
{
    // Negative numbers become 0, and the lookup uses the stored value, so type and special stay in
    // step: -5 stores type 0 and the result of looking up 0.
    sector->props.type = std::max(number, 0);
    sector->props.special = P_LookupSectorType(sector->props.type);
}

void SpawnLineEffectObjects(const line_t *line, const LineType *special)
{
    const MapObjectDefinition *const definition = special->effect_object_;
    // Shootable specials get no effect objects here, even if their definition names one.
    if (definition == nullptr || special->trigger_type_ == kLineTriggerShootable)
        return;
    if ((definition->extended_flags_ & kExtendedFlagExtra) != 0 && !level_game_flags.extras_)
        return;
    const float radius = definition->radius_;
    const float middle_x = line->vert1->x + line->dx / 2;
    const float middle_y = line->vert1->y + line->dy / 2;
    // Two separate statements fix the order of the draws: a takes the first number and b the
    // second. Inside one expression the compiler could choose the order.
    const float a = static_cast<float>(GameRandomByte());
    const float b = static_cast<float>(GameRandomByte());
    // The offset runs from one to two radii: with radius 20, a byte of 0 gives 20 and one of 255
    // gives 40. Both objects use the same offsets with opposite signs, so they lie mirrored about
    // the line's middle.
    const float off_x = radius + a * radius / 255.0f;
    const float off_y = radius + b * radius / 255.0f;
    EmitEffectObject(middle_x + off_x, middle_y + off_y, kOnFloorZ, kEffectObjectAngle,
                     definition);
    EmitEffectObject(middle_x - off_x, middle_y - off_y, kOnFloorZ, kEffectObjectAngle,
                     definition);
}

// Returns the matching sector with the lowest index, or null. ForEachTaggedSector starts here and
// goes on through tag_next, so the chain must lead from this sector to the others of its tag.
sector_t *FindSectorByTag(int tag)
{
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (level_sectors[i].tag == tag)
            return &level_sectors[i];
    }
    return nullptr;
}

bool LineIsTwoSided(const sector_t *sector, int line_index)
{
    const line_t *const line = sector->lines[line_index];
    // Needs both a back sector and a second side. line_index is not checked and must be within the
    // sector's line list.
    return line->back_sector != nullptr && line->side[1] != nullptr;
}

sector_t *SectorOfSide(const sector_t *sector, int line_index, int side)
{
    const line_t *const line = sector->lines[line_index];
    // Any side other than 0 means the back, which is null on a one-sided line.
    return side == 0 ? line->front_sector : line->back_sector;
}

sector_t *SectorAcrossLine(const sector_t *sector, int line_index, bool ignore_same_sector)
{
    if (!LineIsTwoSided(sector, line_index))
        return nullptr;
    const line_t *const line = sector->lines[line_index];
    // A line with the same sector on both sides leads nowhere new. With ignore_same_sector the
    // answer is null; without it the caller gets its own sector back and has to cope with that.
    if (ignore_same_sector && line->front_sector == line->back_sector)
        return nullptr;
    return line->front_sector == sector ? line->back_sector : line->front_sector;
}

void BindLineSpecialSeams()
{
    // Must run before a caller goes through these seams for lines. The floor test is bound here as
    // well, though it is not defined among the line handlers.
    game_rules_seams.activate_line_by_walking = HandleLineWalked;
    game_rules_seams.activate_line_by_shooting = HandleLineShot;
    game_rules_seams.activate_line_by_using = HandleLineUsed;
    game_rules_seams.sector_floor_is_lowering = IsSectorFloorLowering;
}
