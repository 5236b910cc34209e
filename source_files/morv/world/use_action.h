// The use action: a player presses use, and the first usable object or line with a special
// within 64 units ahead of the body is activated; a wall in the way plays the body's
// NOWAY_SOUND. The opening the use reaches through narrows at every line it passes. The use
// state lives in globals overwritten by each use. Main thread only.

#pragma once

#include "morv/world/path_traversal.h"

struct MapObject;
struct Player;

constexpr float kUseRange = 64.0f;

extern MapObject *use_user;
extern float use_lower, use_upper;

void PerformUseAction(Player *player);
bool CheckCrossingForUse(PathCrossing *crossing, void *data);
