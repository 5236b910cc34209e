// Plane movers: moving floors and ceilings. Doors, lifts, crushers, rising and lowering
// floors, stairs, donuts and elevators are all one kind of object, plane_move_t, made from a
// FLOOR or CEILING sub-record of a line type or sector type for one sector.
//
// The active list owns every mover; a sector links the mover of its floor and that of its
// ceiling (an elevator holds both links), and a plane with a mover accepts no second one.
// RunActivePlanes steps every mover once per level tic; finished movers leave the list after
// the pass, the others keep their order. The line specials and the level-start specials
// start movers; the savegame restores them through AddActivePlane. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

class Image;
class LineType;
class PlaneMoverDefinition;
struct MapObject;
struct SoundEffect;
struct line_t;
struct sector_t;

// One moving plane. The fields up to new_image are the savegame's, in its order.
struct plane_move_t
{
    const PlaneMoverDefinition *type = nullptr;
    sector_t *sector = nullptr;
    sector_t *model = nullptr;  // the triggering sector: TRIGGERFLOOR heights, "+" textures
    bool is_ceiling = false;
    bool is_elevator = false;
    float startheight = 0;
    float destheight = 0;
    float elevheight = 0;  // ceiling minus floor when made: the gap an elevator keeps
    float speed = 0;       // map units a tic
    int32_t crush = 0;     // crush damage handed to the height change; 0 never crushes
    int32_t direction = 0;  // PlaneMoveDirection
    int32_t olddirection = 0;
    int32_t tag = 0;
    int32_t waited = 0;
    bool sfxstarted = false;
    int32_t newspecial = -1;  // the sector special to give at the end; -1 none
    const Image *new_image = nullptr;
    bool nothing_to_move = false;  // only a texture and special change (not saved)
};

enum PlaneMoveDirection : int32_t
{
    kPlaneMoveDown = -1,
    kPlaneMoveWaiting = 0,
    kPlaneMoveUp = 1,
    kPlaneMoveSuspended = -2,  // stopped by a STOP special; olddirection resumes
};

// What AttemptMovePlane did.
enum PlaneMoveResult : int
{
    kPlaneMoveOk = 0,        // moved
    kPlaneMoveCrushed = 1,   // things did not fit
    kPlaneMovePastDest = 2,  // the target was reached or passed
    kPlaneMoveBlocked = 3,   // a solid extrafloor or the opposite plane is in the way
};

// The four sounds of a donut line type, in the DDF order.
struct DonutSounds
{
    const SoundEffect *in_sfx = nullptr;
    const SoundEffect *in_sfx_stop = nullptr;
    const SoundEffect *out_sfx = nullptr;
    const SoundEffect *out_sfx_stop = nullptr;
};

// The active movers in their order (read by the renderer and the savegame).
const std::vector<plane_move_t *> &ActivePlanes();

// Makes and registers a mover; null when it cannot be made. A request that only changes a
// texture comes back unregistered with nothing_to_move set: the caller deletes it.
plane_move_t *CreatePlaneMover(sector_t *sector, const PlaneMoverDefinition *definition,
                               sector_t *model);
// Starts, resumes or stops movers for one sector by the definition's type.
bool RunPlaneMover(sector_t *sector, const PlaneMoverDefinition *definition, sector_t *model);
// The door behaviour of manual lines, on the line's back sector.
bool RunManualPlaneMover(line_t *line, MapObject *thing, const PlaneMoverDefinition *definition);
// The raising ring around s1 and the lowering pillar s1.
bool RunDonut(sector_t *s1, const DonutSounds &sounds);

// One tic of every mover; nothing while time is stopped.
void RunActivePlanes();
// Moves the mover's plane by at most its speed toward the target.
PlaneMoveResult AttemptMovePlane(sector_t *sector, plane_move_t *mover, int crush, float target);

// The sector has a floor mover going down; bound as the SectorFloorIsLowering seam.
bool IsSectorFloorLowering(const sector_t *sector);
// Appends a restored mover (savegame load).
void AddActivePlane(plane_move_t *mover);
// Deletes every mover, clearing the sector links (the level's release, savegame load).
void DeleteAllPlaneMovers();

// The two line types that drive donuts (made on the first donut); for tests.
const LineType *DonutRingLineType();
const LineType *DonutPillarLineType();
