/*
 * Creates map objects, removes them in two stages and drives their tic. Creation copies the
 * definition into a record, places it in the world, resolves its height and only then links it
 * into the list that the tic walk follows. Removal clears the object's state and links at once but
 * leaves the record in the list; TickMapObjects later counts its fuse down and frees it once no
 * counted link remains. The tag and tid indexes, the item respawn queue and the list head are
 * shared state, so each removal path has to keep them in step with the objects.
 */
#include "morv/world/map_object_lifecycle.h"

#include <cmath>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/geometry.h"
#include "morv/core/random.h"
#include "morv/images/image_animations.h"
#include "morv/world/blockmap.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/light_shader_interface.h"
#include "morv/world/map_object_thinker.h"
#include "morv/world/player_record.h"
#include "morv/world/sound_effects.h"
#include "morv/world/vertical_gaps.h"

namespace
{
constexpr float kVerticalProbeReach = 40000.0f;

// Negative numbers give null as well as 0. A null state marks a removed object, so a definition
// with none of the three starting states fails the assertion at the end of CreateMapObject.
const State *StateOrNull(int32_t number)
{
    return number > 0 ? &ddf_states[number] : nullptr;
}

// The height of a vertex-sloped plane at (x, y): the plane through the last of its three
// points with the given normal, met by a vertical segment. Not finite for a vertical plane.
float VertexSlopeHeight(float x, float y, const float (*points)[3], const float *normal)
{
    const Vector3 intersection = LinePlaneIntersection(
        Vector3{x, y, -kVerticalProbeReach}, Vector3{x, y, kVerticalProbeReach},
        Vector3{points[2][0], points[2][1], points[2][2]},
        Vector3{normal[0], normal[1], normal[2]});
    return intersection.z;
}

// The slope offsets of the object's sector at its x, y, as the spawn placement uses them.
void SpawnSlopeOffsets(const MapObject *mo, float *floor_offset, float *ceiling_offset)
{
    // Needs subsector_ to be set, so the object must have its position before this runs.
    const sector_t *const sector = mo->subsector_->sector;
    *floor_offset = 0;
    *ceiling_offset = 0;
    if (sector->floor_vertex_slope)
    {
        const float height =
            VertexSlopeHeight(mo->x, mo->y, sector->floor_z_verts, sector->floor_vs_normal);
        // A vertical plane has no single height here; its offset stays 0 and the flat sector
        // height counts.
        if (std::isfinite(height))
            *floor_offset = height - sector->f_h;
    }
    if (sector->ceil_vertex_slope)
    {
        // The signs differ: a positive offset raises the floor but lowers the ceiling. With f_h 64
        // and a slope height of 80 the floor offset is 16; with c_h 256 and a slope height of 240
        // the ceiling offset is 16.
        const float height =
            VertexSlopeHeight(mo->x, mo->y, sector->ceil_z_verts, sector->ceil_vs_normal);
        if (std::isfinite(height))
            *ceiling_offset = sector->c_h - height;
    }
}

void ResolveSpawnHeight(MapObject *mo, float z)
{
    float floor_offset, ceiling_offset;
    SpawnSlopeOffsets(mo, &floor_offset, &ceiling_offset);
    // The z passed in may be a floor or ceiling marker; the placement turns it into a real height
    // and fills floorz and ceilingz too.
    mo->z = PlaceInSectorGap(mo, mo->subsector_->sector, z, &mo->floorz, &mo->ceilingz,
                             floor_offset, ceiling_offset);
}

MapObject *CreateMapObject(float x, float y, float z, const MapObjectDefinition *info, int tag)
{
    MapObject *const mobj = AllocateMapObjectRecord();
    mobj->alpha = 1.0f;
    mobj->model_last_frame = -1;
    mobj->on_ladder = -1;
    mobj->lastheard = -1;

    mobj->info_ = info;
    // The object works on its own copies of the flags, so removal and respawn can change them
    // without touching the definition.
    mobj->flags = info->flags_;
    mobj->extendedflags = info->extended_flags_;
    mobj->hyperflags = info->hyper_flags_;
    mobj->mbf21flags = info->mbf21_flags_;
    mobj->fuse = info->fuse_;
    SetThingRadius(mobj, info->radius_);
    mobj->height = info->height_;
    mobj->scale = info->sprite_scale_;
    mobj->aspect = info->sprite_aspect_;
    mobj->health = info->spawn_health_;
    mobj->spawnhealth = info->spawn_health_;
    mobj->speed = info->speed_;
    mobj->side = static_cast<int>(info->side_);
    mobj->model_skin = info->model_skin_;
    mobj->model_scale = info->model_scale_;
    mobj->model_aspect = info->model_aspect_;
    mobj->morphtimeout = info->morph_timeout_;
    mobj->painchance = info->pain_chance_;
    // Current value and target start equal, so the thinker's gradual fade has nothing to do until
    // one of them changes.
    mobj->visibility = info->translucency_;
    mobj->vis_target = info->translucency_;
    mobj->x = x;
    mobj->y = y;
    mobj->z = z;

    // A negative fast speed keeps the normal one; 0 counts as a set speed.
    if (level_game_flags.fast_monsters_ && info->fast_speed_ >= 0)
        mobj->speed = static_cast<float>(info->fast_speed_);

    if (game_skill != kSkillNightmare)
        mobj->reactiontime = info->reaction_time_;
    mobj->last_look = GameRandomByte() % 16;

    // Entered, with its action, at the object's first think.
    const int32_t first_state = info->spawn_state_     ? info->spawn_state_
                                : info->meander_state_ ? info->meander_state_
                                                       : info->idle_state_;
    mobj->state_ = StateOrNull(first_state);
    // With the same state as successor and tics at 0, the first countdown takes tics to -1 and
    // enters this state properly, which runs its action.
    mobj->next_state = mobj->state_;
    mobj->tics = 0;

    if (mobj->extendedflags & kExtendedFlagUsable)
        mobj->flags |= kMapObjectFlagTouchy;
    if (info->dlight_.type_ != kDynamicLightTypeNone)
    {
        mobj->dynamic_light_.dlight_qty = info->dlight_.radius_;
        mobj->dynamic_light_.dlight_target = info->dlight_.radius_;
        mobj->dynamic_light_.dlight_color = info->dlight_.colour_;
    }

    // The height depends on the sector, so the object is placed at x, y before its z is resolved.
    SetThingPosition(mobj);
    ResolveSpawnHeight(mobj, z);

    // Keeps the z that was asked for, which may be a marker and not the resolved height.
    mobj->origheight = z;
    if (mobj->flags & kMapObjectFlagCountAsKill)
        intermission_stats.kills_total++;
    if (mobj->flags & kMapObjectFlagCountAsItem)
        intermission_stats.items_total++;
    mobj->lastheard = -1;
    if (tag != 0)
    {
        mobj->tag = tag;
        map_objects_by_tag.emplace(tag, mobj);
    }
    if (mobj->hyperflags & kHyperFlagAssignTid)
    {
        // Tids rise from 1 in creation order, which leaves 0 free to mean that an object has none.
        mobj->tid = next_map_object_tid++;
        map_objects_by_tid.emplace(mobj->tid, mobj);
    }

    LinkMapObject(mobj);
    KRI_ASSERT(!mobj->IsRemoved());
    return mobj;
}

void EraseFromIndex(std::multimap<int, MapObject *> &index, int key, const MapObject *mo)
{
    // Several objects can share a key, so just the entries naming this object go. The erase
    // returns the following entry because the erased iterator is no longer valid.
    auto range = index.equal_range(key);
    for (auto entry = range.first; entry != range.second;)
    {
        if (entry->second == mo)
            entry = index.erase(entry);
        else
            ++entry;
    }
}

bool ShouldQueueForRespawn(const MapObject *mo)
{
    // The pickup flag comes from the definition, but missile and dropped come from the object: an
    // item dropped in play does not return, while the same item placed with a spawn point does.
    if (!(mo->info_->flags_ & kMapObjectFlagSpecial))
        return false;
    if (mo->extendedflags & kExtendedFlagNoRespawn)
        return false;
    if (mo->flags & (kMapObjectFlagMissile | kMapObjectFlagDropped))
        return false;
    if (mo->spawnpoint.info == nullptr)
        return false;
    return deathmatch > 1 || level_game_flags.item_respawn_;
}

void QueueItemRespawn(const MapObject *mo)
{
    iteminque_t *const record = new iteminque_t;
    // The spawn point is copied, so the record stays usable after the object is freed.
    record->spawnpoint = mo->spawnpoint;
    record->time = mo->info_->respawn_time_;
    iteminque_t **link = &item_respawn_queue;
    iteminque_t *last = nullptr;
    // Walks to the tail to keep the queue in order of removal. On an empty queue link still points
    // at the head pointer and last stays null, so one path serves both cases.
    while (*link != nullptr)
    {
        last = *link;
        link = &last->next;
    }
    record->previous = last;
    *link = record;
}

// Frees a removed object that the tic walk found due.
void FreeRemovedMapObject(MapObject *mo)
{
    // The record leaves the list before it is recycled, and its sounds stop first because
    // FreeMapObject checks that none are left.
    UnlinkMapObject(mo);
    StopObjectSounds(mo);
    FreeMapObject(mo);
}
bool IsAnyPlayerStoppingTime()
{
    for (const Player *player : players)
    {
        if (player != nullptr && player->powers_[kPowerTypeTimeStop] > 0)
            return true;
    }
    return false;
}

// Players hurt by the object stop naming it as their attacker.
void ForgetAttacker(const MapObject *mo)
{
    for (Player *player : players)
    {
        // attacker_ is set directly and not through a counted link, so it would not hold the
        // record back from being freed; it has to be cleared by hand.
        if (player != nullptr && player->attacker_ == mo)
            player->attacker_ = nullptr;
    }
}
}  // namespace

float FloorUnderObjectCentre(const MapObject *mo)
{
    float floor_offset, ceiling_offset, floor, ceiling;
    SpawnSlopeOffsets(mo, &floor_offset, &ceiling_offset);
    // The results go to locals, so the object's own floorz and ceilingz stay as they were.
    PlaceInSectorGap(mo, mo->subsector_->sector, mo->z, &floor, &ceiling, floor_offset,
                     ceiling_offset);
    return floor;
}

MapObject *SpawnMapObject(float x, float y, float z, const MapObjectDefinition *info, int tag)
{
    return CreateMapObject(x, y, z, info, tag);
}

MapObject *SpawnMapObjectUntagged(const MapObjectDefinition *info, float x, float y, float z)
{
    return CreateMapObject(x, y, z, info, 0);
}

void DespawnMapObject(MapObject *mo)
{
    // A second removal changes nothing, so an item cannot be queued twice.
    if (mo->IsRemoved())
    {
        PrintDebug("Warning: object %p already removed.\n", static_cast<void *>(mo));
        return;
    }

    // Has to come before the flags are cleared below, since the test reads them.
    if (ShouldQueueForRespawn(mo))
        QueueItemRespawn(mo);

    ReleaseThingPosition(mo);
    ForgetAttacker(mo);

    mo->health = 0;
    // From here on the object counts as removed: the state functions and the thinker refuse an
    // object whose state_ is null.
    mo->state_ = nullptr;
    mo->next_state = nullptr;
    mo->flags = 0;
    mo->extendedflags = 0;
    mo->hyperflags = 0;
    mo->tics = -1;
    mo->wud_tags.clear();

    // Gives up the counted links this object holds, so that the objects at their other ends can be
    // freed in their turn. Links from others to this object remain and delay its own release.
    AssignTarget(mo, nullptr);
    AssignSource(mo, nullptr);
    AssignSpawnSource(mo, nullptr);
    AssignTracer(mo, nullptr);
    AssignSupport(mo, nullptr);
    AssignAboveObject(mo, nullptr);
    AssignBelowObject(mo, nullptr);

    mo->fuse = kRemovedObjectLingerTics;

    // The old tag and tid are the keys to the index entries, so they are zeroed only after the
    // erasing.
    if (mo->tag != 0)
        EraseFromIndex(map_objects_by_tag, mo->tag, mo);
    if (mo->tid != 0)
        EraseFromIndex(map_objects_by_tid, mo->tid, mo);
    mo->tag = 0;
    mo->tid = 0;
}

void FreeMapObject(MapObject *mo)
{
    // Recycling a record that is still linked would leave pointers into whatever object uses it
    // next.
    if (mo->reference_count_ != 0)
        ExitWithError("INTERNAL ERROR: DeleteMobh with refcount %d", mo->reference_count_);
    // The object owns the light shader the light walks made for it.
    delete mo->dynamic_light_.shader;
    mo->dynamic_light_.shader = nullptr;
    CheckNoSoundsFrom(mo, sizeof(*mo));  // the paths that free an object stopped its sounds
    RecycleMapObjectRecord(mo);
}

void TickRemovedMapObject(MapObject *mo)
{
    // A fuse of 175 is used up by 175 calls; the 176th is the first that can free the record. If
    // links remain then, the test repeats each tic.
    if (mo->fuse > 0)
    {
        mo->fuse--;
        return;
    }
    if (mo->reference_count_ == 0)
        FreeRemovedMapObject(mo);
}

void TickMapObjects()
{
    // Worked out once before the walk, so a power that starts or ends during a think affects the
    // other objects only from the next tic.
    time_stop_active = IsAnyPlayerStoppingTime();
    MapObject *next;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = next)
    {
        // The successor first: a think may remove objects, and a due record is freed.
        next = mo->next_;
        // Tested before the thinking rules, so removed records run out even while time is stopped
        // or distant objects are skipped.
        if (mo->IsRemoved())
            TickRemovedMapObject(mo);
        else if (ObjectThinksThisTic(mo))
            P_MobjThinker(mo);
    }
}

void DestroyAllMapObjects(bool clear_positions)
{
    while (map_object_list_head != nullptr)
    {
        MapObject *const mo = map_object_list_head;
        map_object_list_head = mo->next_;
        // A removed object let go of its position at removal; releasing it again would unlink
        // it from chains it is no longer in.
        if (clear_positions && !mo->IsRemoved())
            ReleaseThingPosition(mo);
        // The whole list is going, so links between its objects no longer matter; without the
        // reset FreeMapObject would stop the program at the first linked one.
        mo->reference_count_ = 0;
        StopObjectSounds(mo);
        FreeMapObject(mo);
    }
    // The loop frees objects without erasing their entries, so both indexes hold dangling pointers
    // until they are cleared here.
    map_objects_by_tag.clear();
    map_objects_by_tid.clear();
    next_map_object_tid = 1;
    // Blank records the savegame loader has not linked yet keep the pool.
    if (CountAllocatedMapObjects() == 0)
        ReleaseMapObjectPool();
}

void ClearItemRespawnQueue()
{
    while (item_respawn_queue != nullptr)
    {
        iteminque_t *const next = item_respawn_queue->next;
        delete item_respawn_queue;
        item_respawn_queue = next;
    }
}
