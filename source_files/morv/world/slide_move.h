// The sliding move: when a straight move of an object fails, the object glides along the
// wall it ran into. The first blocking line in the way of the object's square is found by
// three line walks from its corners; the object moves up to just before it and the rest of
// the move turns parallel to the line, two deflections at most, then a move along each axis
// on its own. The slide state lives in globals valid during one SlideMove. Main thread only.

#pragma once

#include "morv/world/level_records.h"
#include "morv/world/path_traversal.h"

struct MapObject;

constexpr float kNoSlideFraction = 1.0001f;
constexpr float kSlideBackOff = 0.01f;  // of the move, short of the wall
constexpr int kSlidePasses = 2;

extern MapObject *slide_mover;
extern float best_slide_fraction;
extern line_t *best_slide_line;
extern float slide_dx, slide_dy;

// x, y: the position the failed move aimed at. True when the object moved somewhere.
bool SlideMove(MapObject *mo, float x, float y);
// The callback of the slide's line walks; false at a blocking line (the walk stops).
bool CheckLineForSlide(PathCrossing *crossing, void *data);
