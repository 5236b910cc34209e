/*
 * Manages the memory, list membership and mutual links of map objects. A record comes from the
 * pool, is put at the head of the level list, later taken out and recycled; giving the memory back
 * to the heap is a separate step that needs all records returned first. Each Assign operation ends
 * in one helper that adjusts the counts of the old and the new object together. Releasing dead
 * links also refreshes the floor and ceiling heights that stacked objects impose on each other.
 */
#include "morv/world/map_object.h"

#include <cstdint>
#include <vector>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/sound/sound_category.h"
#include "morv/world/player_record.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

MapObject *map_object_list_head = nullptr;
std::multimap<int, MapObject *> map_objects_by_tag;
std::multimap<int, MapObject *> map_objects_by_tid;
int next_map_object_tid = 1;
std::unordered_set<const MapObjectDefinition *> spawned_definitions;
iteminque_t *item_respawn_queue = nullptr;

namespace
{
// The marker of a freed record in next_ and previous_: all bits set.
MapObject *const kFreedRecordMarker = reinterpret_cast<MapObject *>(~static_cast<uintptr_t>(0));

// A record stays in this list while it is also in the free list, so the difference of the two
// sizes is the number in use.
std::vector<MapObject *> pooled_records;  // every record the pool owns
std::vector<MapObject *> free_records;    // the freed ones, reused last in first out

// While a record is free, everything but its freed marker is out of bounds for the address
// checker, so a stale pointer that reads more than the marker is still reported.
void SetFreedRecordAccess(MapObject *mo, bool poisoned)
{
#if defined(__SANITIZE_ADDRESS__)
    // Two stretches are closed: before next_ and after previous_. This relies on the two fields
    // being neighbours; a field declared between them would stay readable in a freed record.
    char *const start = reinterpret_cast<char *>(mo);
    char *const marker_start = reinterpret_cast<char *>(&mo->next_);
    char *const marker_end = reinterpret_cast<char *>(&mo->previous_ + 1);
    char *const end = start + sizeof(MapObject);
    if (poisoned)
    {
        ASAN_POISON_MEMORY_REGION(start, marker_start - start);
        ASAN_POISON_MEMORY_REGION(marker_end, end - marker_end);
    }
    else
        ASAN_UNPOISON_MEMORY_REGION(start, sizeof(MapObject));
#else
    (void)mo;
    (void)poisoned;
#endif
}

// The seven counted links as member pointers, in the order dead links are released.
MapObject *MapObject::*const kCountedLinks[] = {
    &MapObject::target,     &MapObject::source,   &MapObject::spawn_source, &MapObject::tracer,
    &MapObject::supportobj, &MapObject::above_mo, &MapObject::below_mo,
};

// Self and removed objects become null first, so an object never holds a count on itself. The
// early return leaves the counts alone when nothing changes. The old object is written to here, so
// it must still be in memory even if it was removed, which is what its count is for.
void AssignLink(MapObject *mo, MapObject *MapObject::*link, MapObject *other)
{
    if (other == nullptr || other == mo || other->IsRemoved())
        other = nullptr;
    MapObject *const old = mo->*link;
    if (old == other)
        return;
    if (old != nullptr)
        old->reference_count_--;
    if (other != nullptr)
        other->reference_count_++;
    mo->*link = other;
}

// The link must not be null; callers test it first.
void DropLink(MapObject *mo, MapObject *MapObject::*link)
{
    (mo->*link)->reference_count_--;
    mo->*link = nullptr;
}

// Squares fail to overlap when on either axis the low side of one is at or beyond the high
// side of the other.
bool SquaresOverlap(const MapObject *a, const MapObject *b)
{
    // Touching edges do not overlap: with radius 16 at x 0 and x 32, the sides meet at 16 and the
    // answer is false.
    if (a->x - a->radius >= b->x + b->radius || b->x - b->radius >= a->x + a->radius)
        return false;
    if (a->y - a->radius >= b->y + b->radius || b->y - b->radius >= a->y + a->radius)
        return false;
    return true;
}

int StateNumber(const State *state)
{
    if (state == nullptr)
        return -1;
    return static_cast<int>(state - ddf_states.data());
}
}  // namespace

MapObject *AllocateMapObjectRecord()
{
    MapObject *mo;
    if (!free_records.empty())
    {
        mo = free_records.back();
        free_records.pop_back();
        // Access has to be restored before the assignment below, which writes the whole record and
        // also wipes the freed marker.
        SetFreedRecordAccess(mo, false);
        *mo = MapObject();
    }
    else
    {
        mo = new MapObject();
        pooled_records.push_back(mo);
    }
    return mo;
}

void RecycleMapObjectRecord(MapObject *mo)
{
    // Swapping with a temporary gives the string's buffer back now, where clear() could keep it
    // for as long as the record waits in the pool. It must precede the closing of the record,
    // which puts wud_tags out of bounds.
    std::string().swap(mo->wud_tags);
    mo->next_ = kFreedRecordMarker;
    mo->previous_ = kFreedRecordMarker;
    free_records.push_back(mo);
    SetFreedRecordAccess(mo, true);
}

bool IsMapObjectFreed(const MapObject *mo)
{
    return mo->next_ == kFreedRecordMarker;
}

int CountAllocatedMapObjects()
{
    return static_cast<int>(pooled_records.size() - free_records.size());
}

void ReleaseMapObjectPool()
{
    KRI_ASSERT(free_records.size() == pooled_records.size());
    for (MapObject *mo : pooled_records)
    {
        // The destructor touches fields that are closed while the record is free, so they are
        // opened first.
        SetFreedRecordAccess(mo, false);
        delete mo;
    }
    pooled_records.clear();
    free_records.clear();
}

MapObject *CreateBlankMapObject()
{
    MapObject *const mo = AllocateMapObjectRecord();
    // The record's own defaults are the blank ones, model_last_frame and lastheard included
    // (0 here, -1 only when spawned).
    return mo;
}

void LinkMapObject(MapObject *mo)
{
    // Because new objects enter at the head, a walk already under way along next_ does not meet
    // them.
    mo->previous_ = nullptr;
    mo->next_ = map_object_list_head;
    if (mo->next_ != nullptr)
    {
        KRI_ASSERT(mo->next_->previous_ == nullptr);
        mo->next_->previous_ = mo;
    }
    map_object_list_head = mo;
    spawned_definitions.insert(mo->info_);
}

void UnlinkMapObject(MapObject *mo)
{
    // No previous object means this one must be the head, so the head moves on instead. The
    // definition stays in spawned_definitions.
    if (mo->previous_ != nullptr)
    {
        KRI_ASSERT(mo->previous_->next_ == mo);
        mo->previous_->next_ = mo->next_;
    }
    else
    {
        KRI_ASSERT(map_object_list_head == mo);
        map_object_list_head = mo->next_;
    }
    if (mo->next_ != nullptr)
    {
        KRI_ASSERT(mo->next_->previous_ == mo);
        mo->next_->previous_ = mo->previous_;
    }
    mo->next_ = nullptr;
    mo->previous_ = nullptr;
}

bool IsInSpawnState(const MapObject *mo)
{
    // State number 0 means the definition has no spawn state. A removed object has a null state_
    // and so never matches.
    const int spawn_state = mo->info_->spawn_state_;
    return spawn_state != 0 && mo->state_ == &ddf_states[spawn_state];
}

void AddMapObjectMomentum(MapObject *mo, float dx, float dy, float dz)
{
    mo->mom[0] += dx;
    mo->mom[1] += dy;
    mo->mom[2] += dz;
    if (IsInSpawnState(mo))
    {
        mo->old_x = kNoInterpolation;
        mo->old_y = kNoInterpolation;
        mo->old_z = kNoInterpolation;
    }
}

void AssignTarget(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::target, other);
}

void AssignSource(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::source, other);
}

void AssignSpawnSource(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::spawn_source, other);
}

void AssignTracer(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::tracer, other);
}

void AssignSupport(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::supportobj, other);
}

void AssignAboveObject(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::above_mo, other);
}

void AssignBelowObject(MapObject *mo, MapObject *other)
{
    AssignLink(mo, &MapObject::below_mo, other);
}

void AssignRootSource(MapObject *mo, MapObject *other)
{
    if (other != nullptr)
    {
        // If other is a missile fired by A, and A has no source, the link goes to A. Should the
        // chain end at mo itself or at a removed object, AssignLink clears the link.
        while (other->source != nullptr)
            other = other->source;
    }
    AssignLink(mo, &MapObject::source, other);
}

void ReleaseDeadLinks(MapObject *mo)
{
    // The five plain links go when their object was removed.
    for (int i = 0; i < 5; i++)
    {
        // Only the first five entries of kCountedLinks are covered, so the order of that table
        // matters here: above_mo and below_mo need their height work before they are dropped.
        MapObject *MapObject::*const link = kCountedLinks[i];
        if (mo->*link != nullptr && (mo->*link)->IsRemoved())
            DropLink(mo, link);
    }

    // An object standing on this one holds the ceiling down while it still touches.
    if (MapObject *const above = mo->above_mo)
    {
        // With this object at z 0 and height 56, a solid overlapping object at z 64 sets the
        // ceiling to 64. Once it rises no longer above, slides off, stops being solid or is
        // removed, its own ceilingz is taken over and the link goes. Reading a removed object is
        // possible because the link still counts.
        if (!above->IsRemoved() && mo->z + mo->height <= above->z && SquaresOverlap(mo, above) &&
            (above->flags & kMapObjectFlagSolid))
            mo->ceilingz = above->z;
        else
        {
            mo->ceilingz = above->ceilingz;
            DropLink(mo, &MapObject::above_mo);
        }
    }

    // The object this one stands on holds the floor up while they still touch.
    if (MapObject *const below = mo->below_mo)
    {
        // The mirror case: a supporter at z 0 with height 56 sets the floor to 56, and its own
        // floorz is taken over when contact ends.
        if (!below->IsRemoved() && below->z + below->height <= mo->z && SquaresOverlap(mo, below) &&
            (below->flags & kMapObjectFlagSolid))
            mo->floorz = below->z + below->height;
        else
        {
            mo->floorz = below->floorz;
            DropLink(mo, &MapObject::below_mo);
        }
    }
}

void ReleaseAllDeadLinks()
{
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        ReleaseDeadLinks(mo);
}

int SoundCategoryForObject(const MapObject *mo)
{
    if (mo->player_ != nullptr)
    {
        // The range test guards the index into players; with console_player out of range, every
        // player's body counts as another player's.
        if (console_player >= 0 && console_player < kMaximumPlayers &&
            mo->player_ == players[console_player])
            return kCategoryLocalPlayer;
        return kCategoryOtherPlayer;
    }
    if (mo->extendedflags & kExtendedFlagMonster)
        return kCategoryMonster;
    return kCategoryThing;
}

void DumpMapObjects()
{
    PrintDebug("MOBJs:\n");
    int index = 0;
    // Removed objects are listed too and show -1 as their current state.
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_, index++)
    {
        PrintDebug(" %4d: %p next:%p prev:%p [%s] at (%1.0f,%1.0f,%1.0f) states=%d > %d tics=%d\n",
                   index, static_cast<const void *>(mo), static_cast<const void *>(mo->next_),
                   static_cast<const void *>(mo->previous_), mo->info_->name_.c_str(), mo->x, mo->y,
                   mo->z, StateNumber(mo->state_), StateNumber(mo->next_state), mo->tics);
    }
    PrintDebug("END OF MOBJs\n");
}
