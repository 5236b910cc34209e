// Position checks and movement: whether a map object could stand at a new x, y at its
// current z (the floor, ceiling and drop-off there, from flat and vertex-sloped planes,
// extrafloors and objects to stand on or under; the things and lines under its square), and
// the real move that applies the step, fit and drop-off rules on top, relinks the object,
// carries its rider and activates the lines it crossed.
//
// The check state and its results are globals that every check overwrites; they hold until
// the next one. The line specials that AttemptMove activates may run checks of their own;
// the walk over special_hit_lines copes with that. Main thread only.

#pragma once

#include <vector>

#include "morv/world/level_records.h"

struct MapObject;

// The vertical probe through a sloped plane.
constexpr float kSlopeProbeLow = -40000.0f;
constexpr float kSlopeProbeHigh = 40000.0f;

// Line flag bits that the movement tests.
enum MovementLineFlag : int
{
    kLineFlagBlocking = 0x00001,
    kLineFlagBlockMonsters = 0x00002,
    kLineFlagBlockGroundedMonsters = 0x01000,
    kLineFlagBlockPlayers = 0x02000,
    kLineFlagBlockEverything = 0x20000,  // missiles too, CROSSLINES or not
};

// Map-object flag bits that the movement tests beside those of map_object.h.
enum MovementFlag : unsigned
{
    kMapObjectFlagPickup = 0x00000800,
    kExtendedFlagEdgeWalker = 0x00004000,
    kExtendedFlagClimbable = 0x00010000,
    kHyperFlagPassMissile = 0x00000100,
    kHyperFlagShoveable = 0x00080000,
};

struct MoveCheck
{
    MapObject *mover;
    unsigned flags, extflags;
    float x, y, z;
    float floor_slope_offset, ceiling_slope_offset;
    float bbox[4];
    Subsector *subsector;
    float floorz, ceilingz;
    float dropoffz;
    MapObject *above, *below;
    line_t *first_crossed_line;
    int crossed_line_count;
};

extern MoveCheck move_check;
extern line_t *blocking_line;
extern bool sky_hit;
extern std::vector<line_t *> special_hit_lines;
extern bool float_ok;
extern float float_floorz;
// Raised whenever a check's thing walk acts on the world (a pick-up, a touchy thing set off,
// a push, a charge or a missile's hit), so that a caller can tell a check that changed nothing.
extern unsigned move_check_effects;

// The lines the mover's square straddles at the last check's x, y, in the line walk's order:
// complete when that check's line walk ran to its end, so that the move's relink takes its
// sector contacts from them instead of walking the lines again. serial counts the checks.
struct StraddledLines
{
    std::vector<line_t *> lines;
    unsigned serial = 0;
    bool complete = false;
};
extern StraddledLines move_check_straddled;

// True when the mover could stand at x, y; fills move_check and the results.
bool EvaluateMovePosition(MapObject *mover, float x, float y);
// True when the mover was moved to x, y.
bool AttemptMove(MapObject *mover, float x, float y);
// The callbacks of the check's thing and line walks; false stops the check (blocked).
bool CheckThingForMove(MapObject *thing, void *data);
bool CheckLineForMove(line_t *line, void *data);
// A missile meeting a thing it overlaps in height: true when it flies on (its own shooter, a
// thing it passes through, a hit that lets it pass, a tunnelling missile).
bool MissilePassesThing(MapObject *missile, MapObject *thing);

// The height of the plane through point with normal at x, y; not finite when the plane
// stands vertical.
float SlopedPlaneHeightAt(const float point[3], const float normal[3], float x, float y);
