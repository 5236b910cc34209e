/*
 * Carries out the state actions that make a thing jump to another state, turn into another type,
 * spawn things or change its own flags. Each action reads its argument from the thing's current
 * state, so it must run while that state is still set. A jump only sets the next state, while a
 * transformation swaps the definition at once and schedules a state of the new type. Missing
 * arguments give a strict warning for jumps, flags and dropped items, but end the program for
 * transformations and the other spawns.
 */
#include "morv/rules/state_jumps.h"

#include <cmath>

#include "ddf/state_arguments.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/images/image_records.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/blockmap.h"
#include "morv/world/light_shader_interface.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"

namespace
{

const StateJumpInfo *JumpArgument(const MapObject *actor)
{
    return ActionArgument<StateJumpInfo>(actor);
}

// The jump itself: the state's jump state follows once the current tics run out.
void TakeJump(MapObject *actor)
{
    // Jump index 0 stands for no state, so next_state becomes null instead of pointing to entry 0.
    const int jump = actor->state_->jump;
    actor->next_state = jump == 0 ? nullptr : &ddf_states[jump];
}

// JUMP and its floor and sky forms, once their own condition holds.
void JumpByChance(MapObject *actor, const char *missing)
{
    const StateJumpInfo *jump = JumpArgument(actor);
    if (jump == nullptr)
    {
        PrintStrictWarning(missing, ActorName(actor));
        return;
    }
    // The chance is a fraction from 0 to 1, not a percentage.
    KRI_ASSERT(jump->chance >= 0);
    KRI_ASSERT(jump->chance <= 1);
    if (GameRandomChance(jump->chance))
        TakeJump(actor);
}

// The DeHackEd-style jumps: nothing without a jump state, the warning without a value.
const StateJumpInfo *DehackedJumpArgument(const MapObject *actor, const char *missing)
{
    // Tested before the argument, so a state with no jump target stays silent even if its values
    // are missing too.
    if (actor->state_->jump == 0)
        return nullptr;
    const StateJumpInfo *jump = JumpArgument(actor);
    if (jump == nullptr)
        PrintStrictWarning(missing, ActorName(actor));
    return jump;
}

// The value is a 16.16 fixed-point distance: 4194304 / 65536 gives 64 map units. The comparison is
// strict, so a thing at exactly 64 doesn't trigger the jump. A null other thing means no jump.
void JumpIfCloser(MapObject *actor, const MapObject *other, const char *missing)
{
    const StateJumpInfo *jump = DehackedJumpArgument(actor, missing);
    if (jump == nullptr || other == nullptr)
        return;
    const float distance = EstimateDistance(other->x - actor->x, other->y - actor->y);
    if (distance < jump->value / 65536.0f)
        TakeJump(actor);
}

// Needs a clear line of sight and, if the value isn't 0, the other thing inside a field of view
// centred on the actor's angle. A value of 0 accepts every direction.
void JumpIfInSight(MapObject *actor, MapObject *other, const char *missing)
{
    const StateJumpInfo *jump = DehackedJumpArgument(actor, missing);
    if (jump == nullptr || other == nullptr || !HasLineOfSight(actor, other))
        return;
    if (jump->value != 0)
    {
        const BAMAngle half = FixedDegreesToAngle(jump->value) / 2;
        const BAMAngle off = AngleFromPoints(actor->x, actor->y, other->x, other->y) - actor->angle;
        // Angles are unsigned and wrap, so a bearing slightly to the right is a very large number.
        // A 90 degree view has a half of 45, and offsets strictly between 45 and 315 degrees are
        // rejected; 350 passes because it is 10 degrees to the other side.
        if (off > half && off < 0u - half)
            return;
    }
    TakeJump(actor);
}

// ---- Transformations ----

// Unlinked, the definition swapped and its values copied in, linked again.
void TakeDefinition(MapObject *actor, const MapObjectDefinition *info)
{
    // The thing is unlinked while it still has its old radius and flags, and linked again at the
    // end with the new ones. Changing those values while it is linked could leave it in chains
    // that no longer fit it. Health isn't touched here; the callers decide about it.
    ClearThingPosition(actor);
    actor->info_ = info;
    actor->morphtimeout = info->morph_timeout_;
    SetThingRadius(actor, info->radius_);
    actor->height = info->height_;
    // A negative fast speed means the type has none, and its normal speed is used even with fast
    // monsters on.
    actor->speed = (level_game_flags.fast_monsters_ && info->fast_speed_ >= 0)
                       ? static_cast<float>(info->fast_speed_)
                       : info->speed_;
    // Ambush is the one flag carried over from the thing; the other bits come from the new
    // definition, so flags changed during play are lost.
    actor->flags = info->flags_ | (actor->flags & kMapObjectFlagAmbush);
    actor->extendedflags = info->extended_flags_;
    actor->hyperflags = info->hyper_flags_;
    actor->vis_target = info->translucency_;
    actor->model_skin = info->model_skin_;
    actor->model_scale = info->model_scale_;
    actor->model_aspect = info->model_aspect_;
    actor->scale = info->sprite_scale_;
    actor->aspect = info->sprite_aspect_;
    actor->painchance = info->pain_chance_;
    actor->currentattack = nullptr;
    actor->model_last_frame = -1;
    if (info->dlight_.type_ != kDynamicLightTypeNone)
    {
        actor->dynamic_light_.dlight_target = info->dlight_.radius_;
        actor->dynamic_light_.dlight_color = info->dlight_.colour_;
        // The renderer makes a fresh shader for the new light; the old one is ours to free.
        delete actor->dynamic_light_.shader;
        // Cleared after the delete so that nothing uses or frees the old shader again.
        actor->dynamic_light_.shader = nullptr;
    }
    SetThingPosition(actor);
}

// Both texts are printf formats: the first takes the actor's name, the second the frame label and
// then the actor's name.
struct TransformTexts
{
    const char *without_arguments;
    const char *frame_missing;
};

const TransformTexts kBecomeTexts = {"BECOME action used in [%s] without arguments!\n",
                                     "BECOME action: frame '%s' in [%s] not found!\n"};
const TransformTexts kMorphTexts = {"MORPH action used in [%s] without arguments!\n",
                                    "MORPH action: frame '%s' in [%s] not found!\n"};

// The label is looked up in the thing's present definition, so TakeDefinition must have run
// before. Index 0 means the label wasn't found and ends the program. The offset counts on from the
// label: a label at state 120 with an offset of 2 schedules state 122.
void ScheduleTransformState(MapObject *actor, const char *label, int offset, const char *missing)
{
    const int state = DDFStateIndexForLabel(actor->info_->state_grp_, label, true);
    if (state == 0)
        ExitWithError(missing, label, ActorName(actor));
    ScheduleState(actor, state + offset, 0);
}

// BECOME and MORPH; MORPH also restores the new type's full health.
void Transform(MapObject *actor, const TransformTexts &texts, bool morph)
{
    StateBecomeInfo *become =
        actor->state_ == nullptr ? nullptr : actor->state_->action_argument.As<StateBecomeInfo>();
    if (become == nullptr)
        ExitWithError(texts.without_arguments, ActorName(actor));
    // The name is looked up on first use and the result kept in the state's argument, which things
    // in the same state share. A failed lookup leaves null and ends in the error below.
    if (become->definition == nullptr)
        become->definition = mapobject_definitions.FindByName(become->type_name.c_str());
    const MapObjectDefinition *info = static_cast<const MapObjectDefinition *>(become->definition);
    if (info == nullptr)
        ExitWithError("Assertion '%s' failed (%s:%d).\n", morph ? "morph->info_" : "become->info_",
                      __FILE__, __LINE__);
    // Must be stored before TakeDefinition overwrites info_. Only one earlier type is remembered:
    // after A becomes B and B becomes C, going back gives B, and a second attempt does nothing.
    actor->preBecome = actor->info_;
    TakeDefinition(actor, info);
    if (morph)
        actor->health = info->spawn_health_;
    ScheduleTransformState(actor, become->target.label_.c_str(), become->target.offset_,
                           texts.frame_missing);
}

// UNBECOME and UNMORPH: back to the type before the last transformation.
void TransformBack(MapObject *actor, const char *missing, bool morph)
{
    // A thing that was never transformed, or has already been turned back, is left as it is.
    const MapObjectDefinition *info = actor->preBecome;
    if (info == nullptr)
        return;
    actor->preBecome = nullptr;
    TakeDefinition(actor, info);
    if (morph)
        actor->health = info->spawn_health_;
    // The frame that started the transformation isn't remembered, so the old type resumes at its
    // IDLE label.
    ScheduleTransformState(actor, "IDLE", 0, missing);
}

// ---- Flags ----

constexpr uint32_t kLinkFlags = kMapObjectFlagNoBlockmap | kMapObjectFlagNoSector;

// In the pair, the first value holds bits for flags and the second bits for mbf21flags.
const StateIntegerPair *FlagArgument(const MapObject *actor, const char *missing)
{
    const StateIntegerPair *values = ActionArgument<StateIntegerPair>(actor);
    if (values == nullptr)
        PrintStrictWarning(missing, ActorName(actor));
    return values;
}
}  // namespace

// ---- Jumps ----

void DoJump(MapObject *actor)
{
    JumpByChance(actor, "JUMP action used in [%s] without a label !\n");
}

void DoJumpLiquid(MapObject *actor)
{
    // No flat definition for the floor under the thing means no jump, and no warning about a
    // missing label either.
    if (LookupFloorFlat(actor) == nullptr)
        return;
    JumpByChance(actor, "JUMP_LIQUID action used in [%s] without a label !\n");
}

void DoJumpSky(MapObject *actor)
{
    // Without a sky flat no ceiling is sky (not even one without an image).
    if (sky_flat_image == nullptr || actor->subsector_->sector->ceil.image != sky_flat_image)
        return;
    JumpByChance(actor, "JUMP_SKY action used in [%s] without a label !\n");
}

void DoDehHealthJump(MapObject *actor)
{
    const StateJumpInfo *jump =
        DehackedJumpArgument(actor, "A_JumpIfHealthBelow used for thing [%s] without a label !\n");
    // Here the value is in plain health points, not fixed point. With a value of 50, a health of
    // 49 jumps and 50 doesn't.
    if (jump != nullptr && actor->health < jump->value)
        TakeJump(actor);
}

void DoDehTargetCloserJump(MapObject *actor)
{
    JumpIfCloser(actor, actor->target,
                 "A_JumpIfTargetCloser used for thing [%s] without a label !\n");
}

void DoDehTracerCloserJump(MapObject *actor)
{
    JumpIfCloser(actor, actor->tracer,
                 "A_JumpIfTracerCloser used for thing [%s] without a label !\n");
}

void DoDehTargetSightJump(MapObject *actor)
{
    JumpIfInSight(actor, actor->target,
                  "A_JumpIfTargetInSight used for thing [%s] without a label !\n");
}

void DoDehTracerSightJump(MapObject *actor)
{
    JumpIfInSight(actor, actor->tracer,
                  "A_JumpIfTracerInSight used for thing [%s] without a label !\n");
}

void DoDehFlagJump(MapObject *actor)
{
    const StateJumpInfo *jump =
        DehackedJumpArgument(actor, "A_JumpIfFlagsSet used for thing [%s] without values !\n");
    if (jump == nullptr)
        return;
    const uint32_t flags = static_cast<uint32_t>(jump->value);
    const uint32_t mbf21 = static_cast<uint32_t>(jump->second_value);
    // Two empty masks would match every thing in the test below, so they count as no condition to
    // meet.
    if (flags == 0 && mbf21 == 0)
        return;
    // Every requested bit must be set in both words. For a mask of 6, a thing with only bit 4 set
    // gives 4, not 6, and stays where it is.
    if ((actor->flags & flags) == flags && (actor->mbf21flags & mbf21) == mbf21)
        TakeJump(actor);
}

// ---- Transformations ----

void DoBecome(MapObject *actor)
{
    Transform(actor, kBecomeTexts, false);
}

void DoMorph(MapObject *actor)
{
    Transform(actor, kMorphTexts, true);
}

void DoUnbecome(MapObject *actor)
{
    TransformBack(actor, "UNBECOME action: frame '%s' in [%s] not found!\n", false);
}

void DoUnmorph(MapObject *actor)
{
    TransformBack(actor, "UNMORPH action: frame '%s' in [%s] not found!\n", true);
}

// ---- Spawning ----

void DoSpawn(MapObject *actor)
{
    MapObjectReference *reference =
        actor->state_->action_argument.As<MapObjectReference>();
    // The object has to be named in the state; unlike DoDropItem, there is no fallback to the
    // actor's definition.
    if (reference == nullptr)
        ExitWithError("SPAWN() action used without a object name!\n");
    const MapObjectDefinition *info = reference->Resolve();
    KRI_ASSERT(info);
    MapObject *spawned = SpawnMapObject(actor->x, actor->y, actor->z, info, 0);
    spawned->angle = actor->angle;
    spawned->side = actor->side;
    AssignRootSource(spawned, actor);
    AssignSpawnSource(spawned, actor);
}

void DoDropItem(MapObject *actor)
{
    MapObjectReference *reference =
        actor->state_->action_argument.As<MapObjectReference>();
    // The definition's own drop item is used only when the state has no reference. A reference
    // that resolves to nothing leads to the warning, not to that fallback.
    const MapObjectDefinition *item =
        reference != nullptr ? reference->Resolve() : actor->info_->drop_item_;
    if (item == nullptr)
    {
        PrintStrictWarning("A_DropItem: %s specifies no item to drop.\n", ActorName(actor));
        return;
    }
    const float reach = actor->info_->radius_;
    // The random difference is scaled to the actor's radius: with a radius of 20, -51 shifts the
    // item by -4 and 255 by the full 20. Separate statements fix the order of the two draws, x
    // before y, which keeps repeated runs alike.
    const float x = actor->x + GameRandomDifference() * reach / 255.0f;
    const float y = actor->y + GameRandomDifference() * reach / 255.0f;
    // The item starts at the actor's floor height, even if the actor is in the air.
    MapObject *dropped = SpawnMapObject(x, y, actor->floorz, item, 0);
    dropped->flags = (dropped->flags & ~kMapObjectFlagSolid) | kMapObjectFlagDropped;
    dropped->angle = actor->angle;
    // Where it fell is where it comes back.
    dropped->spawnpoint.x = dropped->x;
    dropped->spawnpoint.y = dropped->y;
    dropped->spawnpoint.z = dropped->z;
    dropped->spawnpoint.angle = actor->angle;
    dropped->spawnpoint.vertical_angle = dropped->vertangle;
    dropped->spawnpoint.info = item;
    dropped->spawnpoint.flags = 0;
}

void DoDehSpawnObject(MapObject *actor)
{
    const StateSpawnObjectInfo *arguments = ActionArgument<StateSpawnObjectInfo>(actor);
    if (arguments == nullptr)
        ExitWithError("A_SpawnObject action used without a object name!\n");
    const MapObjectDefinition *info =
        mapobject_definitions.FindByName(arguments->thing_name.c_str(), true);
    if (info == nullptr)
        ExitWithError("A_SpawnObject action used with %s, but it doesn't exist?\n",
                      arguments->thing_name.c_str());

    // The argument's angle is added first, and the offsets and velocities are then rotated by the
    // sum, x pointing forward and y to the left. At a final angle of 90 degrees, u is about 0 and
    // w is 1, so an x offset of 10 places the thing 10 units along the map's y axis.
    const BAMAngle angle = actor->angle + arguments->angle;
    const double radians = RadiansFromBAM(angle);
    const float u = static_cast<float>(std::cos(radians));
    const float w = static_cast<float>(std::sin(radians));
    MapObject *spawn = SpawnMapObject(actor->x + u * arguments->x_offset - w * arguments->y_offset,
                                     actor->y + w * arguments->x_offset + u * arguments->y_offset,
                                     actor->z + arguments->z_offset, info, 0);
    KRI_ASSERT(spawn);
    spawn->angle = angle;
    AddMapObjectMomentum(spawn, u * arguments->x_velocity - w * arguments->y_velocity,
                         w * arguments->x_velocity + u * arguments->y_velocity, arguments->z_velocity);
    spawn->side = actor->side;
    AssignRootSource(spawn, actor);
    AssignSpawnSource(spawn, actor);

    const auto flies = [](const MapObject *mo)
    {
        return (mo->flags & kMapObjectFlagMissile) || (mo->extendedflags & kExtendedFlagBounce);
    };
    // Only missiles and bouncing things get a target and tracer here; other spawns keep what they
    // were created with.
    if (!flies(spawn))
        return;
    // A projectile that spawns another passes on its own target and tracer, so both refer to the
    // same things. Any other actor becomes the new projectile's target itself, and the actor's
    // target becomes the tracer.
    if (flies(actor))
    {
        AssignTarget(spawn, actor->target);
        AssignTracer(spawn, actor->tracer);
    }
    else
    {
        AssignTarget(spawn, actor);
        AssignTracer(spawn, actor->target);
    }
}

// ---- Flags ----

void DoDehAddFlags(MapObject *actor)
{
    const StateIntegerPair *values =
        FlagArgument(actor, "A_AddFlags used for thing [%s] without values !\n");
    if (values == nullptr)
        return;
    const uint32_t added = static_cast<uint32_t>(values->first);
    const uint32_t newly = added & kLinkFlags & ~actor->flags;
    actor->flags |= added;
    actor->mbf21flags |= static_cast<uint32_t>(values->second);
    if (newly & kMapObjectFlagNoBlockmap)
        UnlinkFromBlockChain(actor);
    if (newly & kMapObjectFlagNoSector)
        UnlinkFromSubsectorChain(actor);
}

void DoDehRemoveFlags(MapObject *actor)
{
    const StateIntegerPair *values =
        FlagArgument(actor, "A_RemoveFlags used for thing [%s] without values !\n");
    if (values == nullptr)
        return;
    const uint32_t removed = static_cast<uint32_t>(values->first);
    // The reverse of adding: only link flags that are set now and about to go are kept, so they
    // must be read before the clear. Removing NoBlockmap from a thing without it gives 0 here, and
    // the thing isn't linked twice.
    const uint32_t relink = removed & kLinkFlags & actor->flags;
    actor->flags &= ~removed;
    actor->mbf21flags &= ~static_cast<uint32_t>(values->second);
    // By now the flag is already cleared, so the thing's flags and its place in the chains agree
    // once it is linked.
    if (relink & kMapObjectFlagNoBlockmap)
        LinkIntoBlockChain(actor);
    if (relink & kMapObjectFlagNoSector)
        LinkIntoSubsectorChain(actor);
}
