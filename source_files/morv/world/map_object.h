// Map objects: every live thing of a level (players' bodies, monsters, items, decorations,
// missiles and effects), the level-wide list that owns them, the counted links between
// them, the tag and tid indexes, the set of definitions spawned on the level and the item
// respawn queue.
//
// Ownership and lifetime: map_object_list_head heads every object, live and removed alike,
// until the deferred free (map_object_lifecycle.h) takes a removed one out; every walker of
// the list tests MapObject::IsRemoved. A removed object may still be the target of counted
// links, which hold it in memory. The seven link fields (source, spawn_source, target,
// tracer, supportobj, above_mo, below_mo) change only through the Assign operations, which
// keep each object's reference_count_ equal to the number of link fields pointing at it.
//
// Records come from a pool of this module: a freed record keeps its memory in the pool,
// marked by all-ones next_ and previous_, until a new object reuses it or every object of
// the level is destroyed. So IsMapObjectFreed may read any record the pool handed out, and
// the thinker's guard against freed records never touches freed memory. Main thread only.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "kri/bam_angle.h"
#include "kri/colour.h"
#include "morv/world/level_records.h"
#include "morv/world/spawn_point.h"

class AttackDefinition;
class LightShader;
class MapObjectDefinition;
struct Player;
struct RadScript;
struct State;

// flags bits that the world tests or sets, beside those the definitions name in
// ddf/thing_definition.h (SPECIAL, SHOOTABLE, NOGRAVITY, MISSILE, COUNT_AS_KILL/ITEM).
enum MapObjectWorldFlag : uint32_t
{
    kMapObjectFlagSolid = 0x00000002,
    kMapObjectFlagNoSector = 0x00000008,    // SECTOR given negated: in no subsector chain
    kMapObjectFlagNoBlockmap = 0x00000010,  // BLOCKMAP given negated: in no block chain
    kMapObjectFlagAmbush = 0x00000020,
    kMapObjectFlagSpawnCeiling = 0x00000100,
    kMapObjectFlagDropOff = 0x00000400,
    kMapObjectFlagNoClip = 0x00001000,  // CLIP given negated
    kMapObjectFlagSlider = 0x00002000,
    kMapObjectFlagFloat = 0x00004000,
    kMapObjectFlagTeleport = 0x00008000,
    kMapObjectFlagDropped = 0x00020000,  // dropped by a dying monster: never respawns
    kMapObjectFlagFuzzy = 0x00040000,
    kMapObjectFlagCorpse = 0x00100000,
    kMapObjectFlagFloatingStep = 0x00200000,  // a floating monster climbs or sinks a step
    kMapObjectFlagSkullFly = 0x01000000,
    kMapObjectFlagNoDeathmatch = 0x02000000,  // DEATHMATCH given negated
    kMapObjectFlagTouchy = 0x10000000,
};

// extendedflags bits beside ddf/thing_definition.h's (MONSTER, CROSSLINES, NOFRICTION).
enum MapObjectExtendedWorldFlag : uint32_t
{
    kExtendedFlagNoRespawn = 0x00000004,  // RESPAWN given negated
    kExtendedFlagBounce = 0x00002000,
    kExtendedFlagWaterWalker = 0x00020000,
    kExtendedFlagJustBounced = 0x00400000,  // the BOUNCE state was entered
    kExtendedFlagUsable = 0x00800000,
    kExtendedFlagCrouching = 0x02000000,
    kExtendedFlagTunnel = 0x04000000,
    kExtendedFlagBoreClearsHash = 0x08000000,  // the second bit of BORE
    kExtendedFlagCrushedToGibs = 0x10000000,
};

enum MapObjectHyperWorldFlag : uint32_t
{
    kHyperFlagSideImmune = 0x00000002,
    kHyperFlagUltraLoyal = 0x00000008,
    kHyperFlagNoZBuffer = 0x00000010,
    kHyperFlagHover = 0x00000020,
    kHyperFlagInvulnerable = 0x00000200,
    kHyperFlagWaitUntilDead = 0x00004000,  // counted by a trigger's WAIT_UNTIL_DEAD
    kHyperFlagImmortal = 0x00010000,
    kHyperFlagFloorClip = 0x00020000,
    kHyperFlagNoSplash = 0x00100000,
    kHyperFlagDehackedCompat = 0x00200000,
    kHyperFlagMusicChanger = 0x00800000,
    kHyperFlagAssignTid = 0x02000000,
};

enum MapObjectMBF21Flag : uint32_t
{
    kMBF21FlagLowGravity = 0x00000001,  // LOGRAV: one eighth of the gravity
};

constexpr float kNoInterpolation = -999999.0f;  // in old_x: do not draw between tics

struct SectorContact;

// An object's dynamic light: the shader is owned; the wall-glow state belongs to the
// renderer.
struct MapObjectDynamicLight
{
    float dlight_qty = 0;     // radius now
    float dlight_target = 0;  // radius aimed at
    PackedColour dlight_color = 0;
    LightShader *shader = nullptr;
    void *glow_wall = nullptr;       // the line_t of a wall glow
    bool glow_wall_missing = false;  // no line of its sector straddles the glow: never searched again
};

struct MapObject
{
    // True when state_ is null: the object was removed and waits for its free.
    bool IsRemoved() const { return state_ == nullptr; }

    float x = 0, y = 0, z = 0;
    const MapObjectDefinition *info_ = nullptr;
    BAMAngle angle = 0;
    BAMAngle vertangle = 0;
    float radius = 0, height = 0;
    float scale = 1.0f, aspect = 1.0f;
    float alpha = 1.0f;
    float mom[3] = {};
    Subsector *subsector_ = nullptr;
    region_properties_t *region_properties_ = nullptr;
    float old_x = 0, old_y = 0;
    BAMAngle old_angle = 0;
    float old_z = 0, old_floorz = 0;
    bool on_slope = false;
    float floorz = 0, ceilingz = 0, dropoffz = 0;
    float speed = 0;
    int fuse = 0;  // after removal: the countdown to the free
    int morphtimeout = 0;
    float health = 0, spawnhealth = 0;
    int tics = 0;  // -1 stays for ever
    int tic_skip = 0;
    const State *state_ = nullptr;  // null exactly when removed
    const State *next_state = nullptr;
    uint32_t flags = 0, extendedflags = 0, hyperflags = 0;
    uint32_t mbf21flags = 0;
    int model_skin = 0;
    int model_last_frame = 0;
    float bob_offset = 0;  // the renderer's last bob of the sprite, reused while time stands still
    float model_scale = 1.0f, model_aspect = 1.0f;
    int tag = 0;
    int tid = 0;
    std::string wud_tags;
    int movedir = 0, movecount = 0, reactiontime = 0, threshold = 0;
    Player *player_ = nullptr;
    int last_look = 0;
    spawnpoint_t spawnpoint;
    float origheight = 0;
    float visibility = 0, vis_target = 0;
    float painchance = 0;
    const AttackDefinition *currentattack = nullptr;
    int spreadcount = 0;
    int rules_word = 0;  // kept by the game rules
    int reference_count_ = 0;
    MapObject *source = nullptr;
    MapObject *spawn_source = nullptr;
    MapObject *target = nullptr;
    MapObject *tracer = nullptr;
    MapObject *supportobj = nullptr;
    int side = 0;
    MapObject *above_mo = nullptr;
    MapObject *below_mo = nullptr;
    float ride_dx = 0, ride_dy = 0;
    RadScript *path_trigger = nullptr;
    int on_ladder = -1;
    MapObjectDynamicLight dynamic_light_;
    int shot_count = 0;
    MapObject *tunnel_hash[2] = {};  // compared only, not counted
    int rules_word_2 = 0;            // kept by the game rules
    int16_t interpolation_number = 0, interpolation_position = 0;
    float interpolation_from[3] = {};
    SectorContact *sector_contacts = nullptr;
    MapObject *next_ = nullptr, *previous_ = nullptr;
    MapObject *blockmap_next_ = nullptr, *blockmap_previous_ = nullptr;
    int blockmap_block_ = -1;  // the block whose chain holds the object, -1 for none
    MapObject *subsector_next_ = nullptr, *subsector_previous_ = nullptr;
    MapObject *dynamic_light_next_ = nullptr, *dynamic_light_previous_ = nullptr;
    int lastheard = 0;
    bool is_voodoo = false;
    int pecca_flight = 0;  // a teleport ends it
    bool sight_through_extrafloor = false;
    bool interpolate = false;
    bool held_at_ceiling = false;
    const MapObjectDefinition *preBecome = nullptr;
};

// A removed item waiting to come back (iteminque_t), oldest first in item_respawn_queue.
struct iteminque_t
{
    spawnpoint_t spawnpoint;
    int time = 0;  // tics left
    iteminque_t *next = nullptr;
    iteminque_t *previous = nullptr;
};

extern MapObject *map_object_list_head;
extern std::multimap<int, MapObject *> map_objects_by_tag;
extern std::multimap<int, MapObject *> map_objects_by_tid;
extern int next_map_object_tid;  // 1 at start and after every DestroyAllMapObjects
extern std::unordered_set<const MapObjectDefinition *> spawned_definitions;
extern iteminque_t *item_respawn_queue;

// Records: a block of the pool with every field at the MapObject defaults above (not yet
// the blank defaults); RecycleMapObjectRecord marks it freed and keeps it for reuse.
MapObject *AllocateMapObjectRecord();
void RecycleMapObjectRecord(MapObject *mo);
// True for a record the pool handed out and took back; reads only the freed marker.
bool IsMapObjectFreed(const MapObject *mo);
// Records handed out and not yet taken back.
int CountAllocatedMapObjects();
// Returns every pooled record's memory to the heap; only when no record is in use.
void ReleaseMapObjectPool();

// For the savegame loader: every field zero or null except scale, aspect, alpha,
// model_scale and model_aspect 1.0, on_ladder -1 and an empty wud_tags; not linked.
MapObject *CreateBlankMapObject();
// At the head of the list; the definition enters spawned_definitions.
void LinkMapObject(MapObject *mo);
// Out of the list, checking its links (fatal internal checks when broken).
void UnlinkMapObject(MapObject *mo);

bool IsInSpawnState(const MapObject *mo);
// Adds to mom; an object still in its spawn state is also kept from interpolating.
void AddMapObjectMomentum(MapObject *mo, float dx, float dy, float dz);

// The counted links. A null, self or removed other clears the link.
void AssignTarget(MapObject *mo, MapObject *other);
void AssignSource(MapObject *mo, MapObject *other);
void AssignSpawnSource(MapObject *mo, MapObject *other);
void AssignTracer(MapObject *mo, MapObject *other);
void AssignSupport(MapObject *mo, MapObject *other);
void AssignAboveObject(MapObject *mo, MapObject *other);
void AssignBelowObject(MapObject *mo, MapObject *other);
// source = the end of other's source chain.
void AssignRootSource(MapObject *mo, MapObject *other);

// Drops links to removed objects and to above/below objects that no longer touch.
void ReleaseDeadLinks(MapObject *mo);
void ReleaseAllDeadLinks();

// SoundCategory (morv/sound/sound_category.h) of the sounds the object makes.
int SoundCategoryForObject(const MapObject *mo);

// The list to the debug file.
void DumpMapObjects();
