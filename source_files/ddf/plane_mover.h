// The parts line types and sector types share: the plane mover that says how a floor or a
// ceiling moves, the light effect of a sector, and the kinds of level exit.
//
// Both kinds reach a mover through their FLOOR.x and CEILING.x commands (sub-table rows
// "*FLOOR" and "*CEILING" on ddf_plane_mover_commands) and the light through their own
// LIGHT_ commands. Every owner calls PlaneMoverDefinition::SetDefaults with the defaults of
// its use, since line movers and sector movers start from different speeds and references.
// The game rules run the movers and lights; these records only hold the data.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/command_table.h"
#include "kri/bam_angle.h"

struct SoundEffect;

// How a plane moves (FLOOR.TYPE / CEILING.TYPE).
enum PlaneMoverType : int32_t
{
    kPlaneMoverUndefined = 0,       // no movement
    kPlaneMoverOnce = 1,            // MOVE: to the destination and stop
    kPlaneMoverMoveWaitReturn = 2,  // MOVEWAITRETURN: there, pause, back
    kPlaneMoverContinuous = 3,      // CONTINUOUS: up and down for ever
    kPlaneMoverPlatform = 4,        // PLAT
    kPlaneMoverStairs = 5,          // BUILDSTAIRS
    kPlaneMoverStop = 6,            // STOP: halts a moving plane
    kPlaneMoverToggle = 7,          // TOGGLE
    kPlaneMoverElevator = 8,        // ELEVATOR: floor and ceiling together
};

// Reference codes of a mover's heights (DEST_REF / OTHER_REF). The low byte is the base,
// the higher bits select among the ceiling forms and the surrounding searches.
enum MoverReference : int32_t
{
    kMoverReferenceAbsolute = 0x000,             // ABSOLUTE: height 0
    kMoverReferenceFloor = 0x001,                // FLOOR: the sector's own floor
    kMoverReferenceSurrounding = 0x002,          // a search of the surrounding sectors
    kMoverReferenceLowestLowTexture = 0x003,     // LOWESTBOTTOMTEXTURE
    kMoverReferenceTriggerFloor = 0x004,         // TRIGGERFLOOR: the triggering sector
    kMoverReferenceBaseMask = 0x0FF,             // the base part of a code
    kMoverReferenceCeilingForm = 0x100,          // the ceiling form of the base
    kMoverReferenceHighest = 0x200,              // surroundings: highest, not lowest
    kMoverReferenceNext = 0x400,                 // surroundings: next above or below
    kMoverReferenceInclude = 0x800,              // INCLUDE: the sector itself takes part
    kMoverReferenceCeiling = 0x101,              // CEILING
    kMoverReferenceTriggerCeiling = 0x104,       // TRIGGERCEILING
    kMoverReferenceLowSurroundCeiling = 0x102,   // LOSURROUNDINGCEILING
    kMoverReferenceHighSurroundCeiling = 0x302,  // HISURROUNDINGCEILING
    kMoverReferenceLowSurroundFloor = 0x002,     // LOSURROUNDINGFLOOR
    kMoverReferenceHighSurroundFloor = 0x202,    // HISURROUNDINGFLOOR
    kMoverReferenceNextLowestFloor = 0x602,      // NEXTLOWESTFLOOR
    kMoverReferenceNextHighestFloor = 0x402,     // NEXTHIGHESTFLOOR
    kMoverReferenceNextLowestCeiling = 0x702,    // NEXTLOWESTCEILING
    kMoverReferenceNextHighestCeiling = 0x502,   // NEXTHIGHESTCEILING
};

// Which defaults a mover starts from.
enum PlaneMoverDefaults : int32_t
{
    kMoverLineCeiling = 0,
    kMoverSectorCeiling = 1,
    kMoverDonutFloor = 2,  // the two movers of a donut special (the game rules make them)
    kMoverLineFloor = 3,
    kMoverSectorFloor = 4,  // also every value not named here
};

class PlaneMoverDefinition
{
public:
    void SetDefaults(PlaneMoverDefaults kind);
    void CopyDetail(const PlaneMoverDefinition &source) { *this = source; }

    int32_t type_ = kPlaneMoverUndefined;  // PlaneMoverType
    bool is_ceiling_ = false;
    float speed_up_ = 0;
    float speed_down_ = 0;
    int32_t destination_reference_ = kMoverReferenceAbsolute;  // MoverReference code
    float destination_offset_ = 0;
    int32_t other_reference_ = kMoverReferenceAbsolute;  // the second (return) height
    float other_offset_ = 0;
    // A texture or flat for the plane; generalized Boom types store their change codes here.
    std::string texture_;
    int32_t crush_damage_ = 0;
    int32_t pause_time_ = 0;  // tics
    int32_t wait_time_ = 0;   // tics
    const SoundEffect *sfx_start_ = nullptr;
    const SoundEffect *sfx_up_ = nullptr;
    const SoundEffect *sfx_down_ = nullptr;
    const SoundEffect *sfx_stop_ = nullptr;
    BAMAngle scroll_angle_ = 0;
    float scroll_speed_ = 0;
    bool ignore_texture_ = false;  // generalized stairs: build across any flat
};

// Light effects of sectors and lines (LIGHT_TYPE).
enum LightType : int32_t
{
    kLightTypeNone = 0,
    kLightTypeSet = 1,
    kLightTypeFade = 2,
    kLightTypeFlicker = 3,
    kLightTypeGlow = 4,
    kLightTypeFlash = 5,
    kLightTypeStrobe = 6,
};

// The light effect record.
class lightdef_c
{
public:
    void SetDefaults() { *this = lightdef_c(); }
    void CopyDetail(const lightdef_c &source) { *this = source; }

    int32_t type_ = kLightTypeNone;  // LightType
    int32_t level_ = 64;
    float chance_ = 0.5f;      // 0..1
    int32_t dark_time_ = 0;    // tics
    int32_t bright_time_ = 0;  // tics
    int32_t sync_ = 0;         // tics
    int32_t step_ = 8;
};

// Level exits (EXIT).
enum ExitType : int32_t
{
    kExitTypeNone = 0,
    kExitTypeNormal = 1,
    kExitTypeSecret = 2,
    kExitTypeHub = 3,  // made by line types with a HUB_EXIT
};

// The FLOOR.x / CEILING.x sub-table; its entry is a PlaneMoverDefinition.
extern const DDFCommand ddf_plane_mover_commands[];

// Value parsers; each stores an int32_t. A keyword no table has is a problem that leaves
// the member as it was.
void DDFSectorGetMoverKind(const char *contents, void *storage);  // PlaneMoverType
// INCLUDE and EXCLUDE set and clear kMoverReferenceInclude; any other keyword replaces the
// whole code.
void DDFSectorGetReference(const char *contents, void *storage);  // MoverReference
void DDFSectorGetLightKind(const char *contents, void *storage);  // LightType
void DDFSectorGetExitKind(const char *contents, void *storage);   // ExitType
