// The level's sky in the map: the sky heights of sky-ceiling sectors and the side whose upper
// texture a line special made the sky.
//
// AssignSkyCeilingHeights gives sky sectors joined by two-sided lines one common sky height,
// 256 above the highest ceiling of the group. The sky code (render/sky.h) draws from both.
// Main thread only.

#pragma once

struct side_t;

// The side whose upper texture a line special made the sky (none: null). The sky turns with
// its x offset and shifts with its y offset.
extern side_t *sky_transfer_side;
extern bool sky_transfer_flipped;  // the transferred sky is drawn mirrored left to right

// Called by level set-up, RTS sector changes and the plane movers when a ceiling moves.
void AssignSkyCeilingHeights();
