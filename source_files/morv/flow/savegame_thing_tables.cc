// Savegame tables of the map objects and the item queue.

#include "morv/flow/savegame_thing_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ddf/attack.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_structures.h"
#include "morv/flow/savegame_trigger_tables.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
// Saves and restores map objects and the item respawn queue through tables whose rows pair a
// member's offset with a get and a put routine. On saving, records are counted and fetched by list
// position, and pointers to states, attacks and definitions are turned into text. On loading, a
// create routine rebuilds its list with blank records, the get routines fill them, and a finish
// routine runs once everything is read, because it needs complete records and links. The state
// routines depend on sv_current_elem being the object in hand and on its definition being known
// already.
constexpr size_t kLongestReference = 255;
// Written when no usable label can be found for a state. It has the same three parts as any other
// reference, so SV_FindThingState can split it, and a group without a label `*` then leads to the
// fallback state.
constexpr const char *kNoState = "*:*:1";

// The cast is unchecked, so the caller must name the member's exact type. Plain members have a
// count of 1 and are reached with index 0.
template <typename Value>
Value &Element(void *storage, int index)
{
    return static_cast<Value *>(storage)[index];
}

// Pointer subtraction gives the position in the table, so &ddf_states[5] gives 5. The pointer must
// not be null, and the caller has to range-check the result.
int StateNumber(const State *state)
{
    return static_cast<int>(state - ddf_states.data());
}

// IDLE, else SPAWN, else MEANDER; 0 when the definition has none of them.
int FallbackState(const MapObjectDefinition *info)
{
    if (info->idle_state_ != 0)
        return info->idle_state_;
    if (info->spawn_state_ != 0)
        return info->spawn_state_;
    // This may be 0 as well, so both callers test the result before using it as a state.
    return info->meander_state_;
}

// With IDLE at state 40, number 42 gives `*:IDLE:3`, which SV_FindThingState turns back into 40 +
// 3 - 1 = 42. A number with no label to count from gives kNoState.
std::string Reference(const char *owner, const std::vector<StateRange> &group, int number)
{
    std::string label;
    int offset = 1;
    if (!SV_NearestStateLabel(group, number, &label, &offset))
        return kNoState;
    char text[kLongestReference + 64];
    std::snprintf(text, sizeof(text), "%s:%s:%d", owner, label.c_str(), offset);
    return text;
}

// The first definition in container order whose states hold the number.
const MapObjectDefinition *FindStateOwner(int number)
{
    for (int i = 0; i < mapobject_definitions.Size(); i++)
    {
        const MapObjectDefinition *info = mapobject_definitions.At(i);
        if (StateGroupContains(info->state_grp_, number))
            return info;
    }
    // The attack things are a list of their own, searched only when no definition reached by index
    // holds the number.
    for (const MapObjectDefinition *info : mapobject_definitions.attack_things_)
    {
        if (StateGroupContains(info->state_grp_, number))
            return info;
    }
    return nullptr;
}

// ---- Field routines ------------------------------------------------------------------------

void GetThingState(void *storage, int index)
{
    const MapObject *mo = static_cast<const MapObject *>(sv_current_elem);
    char *text = SV_GetString();
    // A null string means the object had no state. It stays null here and is not replaced by a
    // fallback.
    Element<const State *>(storage, index) =
        text != nullptr ? SV_FindThingState(mo, text) : nullptr;
    // The lookup splits a copy of its own and returns a pointer into ddf_states, so nothing refers
    // to the text any more.
    SV_FreeString(text);
}

void PutThingState(void *storage, int index)
{
    const MapObject *mo = static_cast<const MapObject *>(sv_current_elem);
    const State *state = Element<const State *>(storage, index);
    const std::string text = SV_ThingStateReference(mo, state);
    // An empty reference goes out as a null string, so that GetThingState gives a null pointer
    // again.
    SV_PutString(text.empty() ? nullptr : text.c_str());
}

void GetAttack(void *storage, int index)
{
    char *text = SV_GetString();
    // Attacks are stored by name because a pointer or a position would not survive a restart or a
    // changed set of definitions.
    Element<const AttackDefinition *>(storage, index) =
        text != nullptr ? ddf_attacks.FindByName(text) : nullptr;
    SV_FreeString(text);
}

void PutAttack(void *storage, int index)
{
    const AttackDefinition *attack = Element<const AttackDefinition *>(storage, index);
    SV_PutString(attack != nullptr ? attack->name_.c_str() : nullptr);
}

void GetTags(void *storage, int index)
{
    char *text = SV_GetString();
    // The assignment copies the characters, so the text can be freed right after it. Null becomes
    // an empty string, the value PutTags writes as null.
    Element<std::string>(storage, index) = text != nullptr ? text : "";
    SV_FreeString(text);
}

void PutTags(void *storage, int index)
{
    const std::string &tags = Element<std::string>(storage, index);
    SV_PutString(tags.empty() ? nullptr : tags.c_str());
}

void GetSpawnPoint(void *storage, int index)
{
    // The counterpart is the file's own definition of the struct. It tells SV_LoadStruct which
    // fields the nested chunk holds and in what order, which may differ from the table below.
    if (sv_struct_spawnpoint.counterpart != nullptr)
    {
        SV_LoadStruct(&Element<spawnpoint_t>(storage, index), sv_struct_spawnpoint.counterpart);
        return;
    }
    // Without a definition in the file the fields cannot be matched, but the chunk must still be
    // consumed, or the next field would be read from the wrong place. The buffer holds the four
    // marker characters and a terminator.
    char marker[5];
    SV_GetMarker(marker);
    SV_SkipReadChunk(marker);
}

void PutSpawnPoint(void *storage, int index)
{
    // Writing uses the program's own definition, as a counterpart is matched only during a load.
    SV_WriteStruct(&Element<spawnpoint_t>(storage, index), &sv_struct_spawnpoint);
}

// ---- Field tables --------------------------------------------------------------------------

constexpr SaveFieldType kSpawnPointType = {kSaveFieldStruct, 0, "spawnpoint_t"};

// These instances hold no game data. They exist so that the macros below can measure offsets
// between real addresses, which also works for nested members such as dynamic_light_.dlight_qty.
MapObject mobj_dummy;
spawnpoint_t spawn_dummy;
iteminque_t queue_dummy;

#define SV_MEMBER(dummy, member) SaveMemberOffset(dummy, dummy.member)
// The file name is given apart from the member because the two can differ, as with
// dynamic_light_.dlight_qty, which is saved as dlight_qty.
#define SV_FLOAT(dummy, member, name) \
    {SV_MEMBER(dummy, member), name, 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat}
#define SV_INT(dummy, member, name) \
    {SV_MEMBER(dummy, member), name, 1, kSaveTypeInteger, SR_GetInt, SR_PutInt}
// Here the file name is the member's own name, so renaming one of these pointers in MapObject
// would also rename its field in the savegame and break the match with existing files.
#define SV_MOBJ(member) \
    {SV_MEMBER(mobj_dummy, member), #member, 1, kSaveIndexMobjs, SR_MobjGetIndex, SR_MobjPutIndex}

// `info` must stay above `state` and `next_state`. If it were read after them, info_ would still
// be null, as CreateObjects leaves it, and SV_FindThingState would return no state for either.
SaveField mobj_fields[] = {
    SV_FLOAT(mobj_dummy, x, "x"),
    SV_FLOAT(mobj_dummy, y, "y"),
    SV_FLOAT(mobj_dummy, z, "z"),
    {SV_MEMBER(mobj_dummy, angle), "angle", 1, kSaveTypeInteger, SR_GetAngle, SR_PutAngle},
    SV_FLOAT(mobj_dummy, floorz, "floorz"),
    SV_FLOAT(mobj_dummy, ceilingz, "ceilingz"),
    SV_FLOAT(mobj_dummy, dropoffz, "dropoffz"),
    SV_FLOAT(mobj_dummy, radius, "radius"),
    SV_FLOAT(mobj_dummy, height, "height"),
    SV_FLOAT(mobj_dummy, scale, "scale"),
    SV_FLOAT(mobj_dummy, aspect, "aspect"),
    SV_FLOAT(mobj_dummy, alpha, "alpha"),
    {SV_MEMBER(mobj_dummy, mom), "mom", 1, kSaveTypeVec3, SR_GetVec3, SR_PutVec3},
    SV_FLOAT(mobj_dummy, health, "health"),
    SV_FLOAT(mobj_dummy, spawnhealth, "spawnhealth"),
    SV_FLOAT(mobj_dummy, speed, "speed"),
    SV_INT(mobj_dummy, fuse, "fuse"),
    SV_INT(mobj_dummy, morphtimeout, "morphtimeout"),
    {SV_MEMBER(mobj_dummy, preBecome), "preBecome", 1, kSaveTypeString, SR_MobjGetType,
     SR_MobjPutType},
    {SV_MEMBER(mobj_dummy, info_), "info", 1, kSaveTypeString, SR_MobjGetType, SR_MobjPutType},
    {SV_MEMBER(mobj_dummy, state_), "state", 1, kSaveTypeString, GetThingState, PutThingState},
    {SV_MEMBER(mobj_dummy, next_state), "next_state", 1, kSaveTypeString, GetThingState,
     PutThingState},
    SV_INT(mobj_dummy, tics, "tics"),
    SV_INT(mobj_dummy, flags, "flags"),
    SV_INT(mobj_dummy, extendedflags, "extendedflags"),
    SV_INT(mobj_dummy, hyperflags, "hyperflags"),
    SV_INT(mobj_dummy, movedir, "movedir"),
    SV_INT(mobj_dummy, movecount, "movecount"),
    SV_INT(mobj_dummy, reactiontime, "reactiontime"),
    SV_INT(mobj_dummy, threshold, "threshold"),
    SV_INT(mobj_dummy, model_skin, "model_skin"),
    SV_FLOAT(mobj_dummy, model_scale, "model_scale"),
    SV_FLOAT(mobj_dummy, model_aspect, "model_aspect"),
    SV_INT(mobj_dummy, tid, "tid"),
    SV_INT(mobj_dummy, tag, "tag"),
    {SV_MEMBER(mobj_dummy, wud_tags), "wud_tags", 1, kSaveTypeString, GetTags, PutTags},
    SV_INT(mobj_dummy, side, "side"),
    {SV_MEMBER(mobj_dummy, player_), "player", 1, kSaveIndexPlayers, SR_PlayerGetIndex,
     SR_PlayerPutIndex},
    {SV_MEMBER(mobj_dummy, spawnpoint), "spawnpoint", 1, kSpawnPointType, GetSpawnPoint,
     PutSpawnPoint},
    SV_FLOAT(mobj_dummy, origheight, "origheight"),
    SV_FLOAT(mobj_dummy, visibility, "visibility"),
    SV_FLOAT(mobj_dummy, vis_target, "vis_target"),
    SV_FLOAT(mobj_dummy, painchance, "painchance"),
    {SV_MEMBER(mobj_dummy, vertangle), "vertangle", 1, kSaveTypeFloat, SR_GetAngleFromSlope,
     SR_PutAngleToSlope},
    // The slope above keeps the angle only to a few units, and a monster's aim follows it;
    // the angle itself comes after it in the file and so is what a load keeps. Builds that
    // know only the slope skip it.
    {SV_MEMBER(mobj_dummy, vertangle), "vertangle_bam", 1, kSaveTypeInteger, SR_GetAngle,
     SR_PutAngle},
    SV_INT(mobj_dummy, spreadcount, "spreadcount"),
    {SV_MEMBER(mobj_dummy, currentattack), "currentattack", 1, kSaveTypeString, GetAttack,
     PutAttack},
    SV_MOBJ(source),
    SV_MOBJ(spawn_source),
    SV_MOBJ(target),
    SV_MOBJ(tracer),
    SV_MOBJ(supportobj),
    SV_MOBJ(above_mo),
    SV_MOBJ(below_mo),
    SV_FLOAT(mobj_dummy, ride_dx, "ride_dx"),
    SV_FLOAT(mobj_dummy, ride_dy, "ride_dy"),
    SV_INT(mobj_dummy, on_ladder, "on_ladder"),
    {SV_MEMBER(mobj_dummy, path_trigger), "path_trigger", 1, kSaveTypeString,
     SR_GetScriptReference, SR_PutScriptReference},
    SV_FLOAT(mobj_dummy, dynamic_light_.dlight_qty, "dlight_qty"),
    SV_FLOAT(mobj_dummy, dynamic_light_.dlight_target, "dlight_target"),
    SV_INT(mobj_dummy, dynamic_light_.dlight_color, "dlight_color"),
    SV_INT(mobj_dummy, shot_count, "shot_count"),
    SV_INT(mobj_dummy, lastheard, "lastheard"),
    {SV_MEMBER(mobj_dummy, is_voodoo), "is_voodoo", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    // An int member: its 0 or 1 goes through the int routines.
    SV_INT(mobj_dummy, pecca_flight, "pecca_flight"),
    // The MBF21 flags change in play (state actions set and clear them); a file without them
    // gets its definitions' flags.
    SV_INT(mobj_dummy, mbf21flags, "mbf21flags"),
    // The player slot the next search for players starts from: a search stops one slot
    // short of where it began, so it decides when a monster first sees a player.
    SV_INT(mobj_dummy, last_look, "last_look"),
    // The tics a detonated missile's death state loses, taken at its next countdown.
    SV_INT(mobj_dummy, tic_skip, "tic_skip"),
    // Floorless sectors: held at the ceiling for good once its fall was stopped there.
    {SV_MEMBER(mobj_dummy, held_at_ceiling), "held_at_ceiling", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {},
};

// The real tid and tag are kept, so that a respawned item carries its own.
SaveField spawn_fields[] = {
    SV_FLOAT(spawn_dummy, x, "x"),
    SV_FLOAT(spawn_dummy, y, "y"),
    SV_FLOAT(spawn_dummy, z, "z"),
    {SV_MEMBER(spawn_dummy, angle), "angle", 1, kSaveTypeInteger, SR_GetAngle, SR_PutAngle},
    {SV_MEMBER(spawn_dummy, vertical_angle), "slope", 1, kSaveTypeFloat, SR_GetAngleFromSlope,
     SR_PutAngleToSlope},
    {SV_MEMBER(spawn_dummy, info), "info", 1, kSaveTypeString, SR_MobjGetType, SR_MobjPutType},
    SV_INT(spawn_dummy, flags, "flags"),
    SV_INT(spawn_dummy, tid, "tid"),
    SV_INT(spawn_dummy, tag, "tag"),
    {},
};

// The next and previous links are not saved, as CreateQueue makes them anew from the count alone.
SaveField queue_fields[] = {
    {SV_MEMBER(queue_dummy, spawnpoint), "spawnpoint", 1, kSpawnPointType, GetSpawnPoint,
     PutSpawnPoint},
    SV_INT(queue_dummy, time, "time"),
    {},
};

#undef SV_MOBJ
#undef SV_INT
#undef SV_FLOAT
#undef SV_MEMBER

// ---- Arrays --------------------------------------------------------------------------------

int CountObjects()
{
    int count = 0;
    // Removed objects still on the list are counted too, since they take up a position like the
    // others and references are positions.
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        count++;
    return count;
}

void *FetchObject(int index)
{
    return SaveGameMapObjectFindByIndex(index);
}

void CreateObjects(int count)
{
    if (map_object_list_head != nullptr)
        DestroyAllMapObjects(true);
    // Objects left over from the level set-up would shift the positions that the file's references
    // rely on.
    KRI_ASSERT(map_object_list_head == nullptr);
    // State number 0 stands for none, so blank objects start in state 1 if the table has one. An
    // object keeps this state if the file has no state field.
    const State *first = ddf_state_count > 1 ? &ddf_states[1] : nullptr;
    for (int i = 0; i < count; i++)
    {
        MapObject *mo = CreateBlankMapObject();
        // Null marks an object that has not been given a definition yet, and FinishObjects looks
        // for it.
        mo->info_ = nullptr;
        // The skin is a saved field, so this value stands only if the file lacks it. The last
        // frame has no row in the table, so reading leaves it at -1.
        mo->model_skin = 1;
        mo->model_last_frame = -1;
        mo->state_ = first;
        mo->next_state = first;
        mo->previous_ = nullptr;
        // Each object goes in front of the list, so the last one made comes first. The objects are
        // still alike at this point, so their order carries no meaning until they are numbered.
        mo->next_ = map_object_list_head;
        if (map_object_list_head != nullptr)
            map_object_list_head->previous_ = mo;
        map_object_list_head = mo;
    }
    // The references read next find their objects by number.
    SV_NumberMapObjects();
}

// The reference count is not a saved field, so it is rebuilt from the links. An object that two
// others have as target and a third has as source gains 3.
void AddReference(MapObject *other)
{
    if (other != nullptr)
        other->reference_count_++;
}

void FinishObjects()
{
    // Asking whether the field exists tells a file that saved the flags as 0 from one that never
    // held them; the value alone could not.
    const bool has_mbf21_flags = SV_FileHasField(&sv_struct_mobj, "mbf21flags");
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // This comes first because the steps below read info_, both for the flags and for the set
        // of spawned definitions.
        if (mo->info_ == nullptr)
            mo->info_ = mapobject_definitions.FindByNumber(0);
        if (!has_mbf21_flags && !mo->IsRemoved())
            mo->mbf21flags = mo->info_->mbf21_flags_;
        // Linking into the level needs the loaded coordinates, so it waits until all fields are
        // read. Removed objects stay out of the level, but the links they hold are still counted
        // below.
        if (!mo->IsRemoved())
            SetThingPosition(mo);
        // These are the seven SV_MOBJ rows of the table. A counted link added there must be added
        // here too, or its target's count would come out too low.
        for (MapObject *link : {mo->tracer, mo->source, mo->spawn_source, mo->target,
                                mo->supportobj, mo->above_mo, mo->below_mo})
            AddReference(link);
        spawned_definitions.insert(mo->info_);
        // Tag 0 means untagged, and tid 0 below likewise means no tid, so neither index gets
        // entries for zero.
        if (mo->tag != 0)
            map_objects_by_tag.emplace(mo->tag, mo);
        if (mo->tid != 0)
        {
            map_objects_by_tid.emplace(mo->tid, mo);
            // The counter ends above every loaded tid. Starting from 1, tids 4, 9 and 7 move it to
            // 5, then to 10, and then leave it at 10.
            if (next_map_object_tid <= mo->tid)
                next_map_object_tid = mo->tid + 1;
        }
        // Nothing is drawn between a position the file does not hold and the loaded one.
        mo->old_x = mo->x;
        mo->old_y = mo->y;
        mo->old_z = mo->z;
        mo->old_angle = mo->angle;
        mo->old_floorz = mo->floorz;
    }
}

int CountQueue()
{
    int count = 0;
    for (const iteminque_t *entry = item_respawn_queue; entry != nullptr; entry = entry->next)
        count++;
    return count;
}

void *FetchQueueEntry(int index)
{
    iteminque_t *entry = item_respawn_queue;
    for (int i = 0; i < index && entry != nullptr; i++)
        entry = entry->next;
    // Both tests are needed: an index past the end leaves entry null, while a negative one skips
    // the loop and still holds the head. With three entries, 2 is the last valid index.
    if (index < 0 || entry == nullptr)
        SV_ReportCorrupt("LOADGAME: Invalid ItemInQue: %d\n", index);
    return entry;
}

void CreateQueue(int count)
{
    // Entries from the level set-up must go first, or the queue would hold more than the file's
    // count.
    ClearItemRespawnQueue();
    for (int i = 0; i < count; i++)
    {
        iteminque_t *entry = new iteminque_t;
        entry->next = item_respawn_queue;
        // The old head gets its back link before the head moves. In the other order the new entry
        // would point back at itself.
        if (item_respawn_queue != nullptr)
            item_respawn_queue->previous = entry;
        item_respawn_queue = entry;
    }
}

void FinishQueue()
{
    iteminque_t *next = nullptr;
    for (iteminque_t *entry = item_respawn_queue; entry != nullptr; entry = next)
    {
        // The successor is taken now because the entry may be deleted before the loop moves on.
        next = entry->next;
        // An entry without a definition names nothing to respawn, so only entries that have one
        // stay in the queue.
        if (entry->spawnpoint.info != nullptr)
            continue;
        PrintWarning("LOADGAME: discarding empty ItemInQue\n");
        // An entry with no predecessor is the head, so the head itself moves on. If B is dropped
        // from A, B, C, then A's next becomes C and C's previous becomes A.
        if (entry->previous != nullptr)
            entry->previous->next = entry->next;
        else
            item_respawn_queue = entry->next;
        if (entry->next != nullptr)
            entry->next->previous = entry->previous;
        delete entry;
    }
}
}  // namespace

std::string SV_ThingStateReference(const MapObject *mo, const State *state)
{
    // Without a definition there are no labels to describe the state by, so a missing definition
    // is treated like a missing state.
    if (state == nullptr || mo == nullptr || mo->info_ == nullptr)
        return std::string();
    const MapObjectDefinition *info = mo->info_;
    if (info->state_grp_.empty())
    {
        PrintWarning("SAVEGAME: object [%s] has no states !!\n", info->name_.c_str());
        return std::string();
    }
    int number = StateNumber(state);
    // Valid numbers run from 1 to ddf_state_count - 1, so a table of 900 states accepts 1 to 899.
    // Anything else is replaced by a fallback of the object's definition, and the save goes on.
    if (number <= 0 || number >= ddf_state_count)
    {
        PrintWarning("SAVEGAME: object [%s] is in invalid state %d\n", info->name_.c_str(), number);
        number = FallbackState(info);
        if (number == 0)
            return kNoState;
    }
    // The `*` ties the reference to whatever definition the object has when it is loaded, so no
    // name has to be looked up.
    if (StateGroupContains(info->state_grp_, number))
        return Reference("*", info->state_grp_, number);
    PrintWarning("SAVEGAME: object [%s] is in AWOL state %d\n", info->name_.c_str(), number);
    // The state belongs to some other definition, so that one's name and labels must go into the
    // reference for a load to find it.
    const MapObjectDefinition *owner = FindStateOwner(number);
    if (owner == nullptr)
    {
        PrintWarning("-- ARGH: state %d cannot be found !!\n", number);
        return kNoState;
    }
    // An owner without a name could not be found again by FindByName.
    if (owner->name_.empty())
    {
        PrintWarning("-- OOPS: state %d found in unnamed object !!\n", number);
        return kNoState;
    }
    return Reference(owner->name_.c_str(), owner->state_grp_, number);
}

const State *SV_FindThingState(const MapObject *mo, const char *text)
{
    if (mo == nullptr || mo->info_ == nullptr)
        return nullptr;
    // The text is split in place, so this works on a copy. strncpy adds no terminator when the
    // text has 255 characters or more, hence the explicit one.
    char buffer[kLongestReference + 1];
    std::strncpy(buffer, text, kLongestReference);
    buffer[kLongestReference] = 0;
    char *first = std::strchr(buffer, ':');
    if (first == nullptr)
    {
        SV_ReportCorrupt("Corrupt savegame: bad state 1/2: `%s'\n", buffer);
        return nullptr;
    }
    // Both colons are located before either is overwritten, so that the reports can still print
    // the whole text.
    char *second = std::strchr(first + 1, ':');
    if (second == nullptr)
    {
        SV_ReportCorrupt("Corrupt savegame: bad state 2/2: `%s'\n", buffer);
        return nullptr;
    }
    *first = 0;
    *second = 0;
    const char *owner_name = buffer;
    const char *label = first + 1;
    const char *offset_text = second + 1;

    const MapObjectDefinition *owner = mo->info_;
    // Only the first character is tested, and an owner starting with `*` keeps the object's own
    // definition.
    if (owner_name[0] != '*')
    {
        owner = mapobject_definitions.FindByName(owner_name, true);
        if (owner == nullptr)
        {
            SV_ReportCorrupt("LOADGAME: no such thing %s for state %s:%s\n", owner_name, label,
                             offset_text);
            return nullptr;
        }
    }
    int number = DDFStateIndexForLabel(owner->state_grp_, label, true);
    // An unknown label is not treated as corruption. The object takes its owner's fallback state,
    // else the first state of the owner's first range, else state 1. The saved offset is dropped,
    // as it counted from the missing label.
    if (number == 0)
    {
        PrintWarning("LOADGAME: no such label `%s' for state.\n", label);
        number = FallbackState(owner);
        if (number == 0)
            number = !owner->state_grp_.empty() && owner->state_grp_[0].first != 0
                         ? owner->state_grp_[0].first
                         : 1;
        // A table with no room for the chosen state gives null. This matters for state 1 when the
        // table holds a single entry.
        return number < ddf_state_count ? &ddf_states[number] : nullptr;
    }
    // Offset 1 is the labelled state itself, hence the - 1. The sum is checked against the bounds
    // of the whole state table, and 0 is refused because it stands for no state.
    const long long state = number + SV_ReadStateOffset(offset_text) - 1;
    if (state <= 0 || state >= ddf_state_count)
    {
        SV_ReportCorrupt("Corrupt savegame: bad state 2/2: `%s:%s:%s'\n", owner_name, label,
                         offset_text);
        return nullptr;
    }
    return &ddf_states[state];
}

SaveStructDef sv_struct_mobj = {nullptr, "mobj_t", "mobj", mobj_fields};
SaveStructDef sv_struct_spawnpoint = {nullptr, "spawnpoint_t", "spwn", spawn_fields};
SaveStructDef sv_struct_iteminque = {nullptr, "iteminque_t", "itmq", queue_fields};

// The two `true` values are define_me and allow_hub, so objects are written to savegames and also
// loaded for hub maps. The routines follow in the order count, fetch, create, finish, and swapped
// ones of the same signature would go unnoticed by the compiler.
SaveArrayDef sv_array_mobjs = {nullptr,      "mobjs",     &sv_struct_mobj, true,          true,
                               CountObjects, FetchObject, CreateObjects,   FinishObjects};
SaveArrayDef sv_array_itemquehead = {nullptr,    "itemquehead",   &sv_struct_iteminque,
                                     true,       true,            CountQueue,
                                     FetchQueueEntry, CreateQueue, FinishQueue};
