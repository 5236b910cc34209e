// Things in the view: the map objects of the visited subsectors as camera-facing sprites.
//
// While the BSP walk visits a subsector it hands every map object of it to CollectThing,
// which decides whether and where the object is drawn (its position between tics, its
// sprite image and rotation, the floor slice it belongs to and its bobbing) and hangs a
// DrawThing record on that slice. When the subsector is drawn, DrawFloorThings draws the
// slice's records: solid ones in list order in the solid pass, translucent ones sorted far
// to near in the other. DrawOneThing turns one record into a quad lit by the sector light at
// its four corners and by the dynamic lights near it. Records come from the frame's draw
// pools and live until the next frame starts. Main thread only.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"

class Image;
struct DrawThing;
struct MapObject;
struct VisibleFloor;
struct VisibleSubsector;

// Bob and sink of the object's sector floor: none under extrafloors, a height-control
// sector, off the floor or without gravity.
void ThingFloorMotion(const MapObject *mo, float z, float *sink_depth, float *bob_depth);

// The rotation slot that a viewer at rel (the view-to-thing angle minus the thing's facing,
// plus half a turn) sees of a frame with 8 or 16 rotations.
int SpriteRotationSlot(BAMAngle rel, int rotations);

// Decides whether and where the object is drawn and hangs its record on a slice of the
// visible subsector. The object must have a state (fatal assertion).
void CollectThing(VisibleSubsector *vs, MapObject *mo);

// Draws the slice's things for one pass; true when every one was drawn in the solid pass.
bool DrawFloorThings(VisibleFloor *slice, bool solid);

// Draws one record if it belongs to the pass: true for an invisible object and the
// solid-pass flag after drawing, false for a sprite of the other pass or one that shows
// nothing.
bool DrawOneThing(DrawThing *thing, bool solid);

// The sprite's blending bits and whether it is drawn in the solid pass.
int ThingSpriteBlending(const MapObject *mo, const Image *image, bool *in_solid);
// The quad's bottom and top (aligned, bobbed and raised by the floor clip) and its corner
// offsets, stored in the record; false when it has no height.
bool ComputeThingExtent(DrawThing *thing);

// Rotation 0 of the frame and its flip flag. Null for sprite number 0; a missing frame or
// image gives the dummy sprite image, not flipped.
Image *GetSpriteFrameImage(int sprite_number, int frame_number, bool *flip);

// The translucent pass's order: the slice's records threaded through render_next from the
// farthest to the nearest (equal depths in a fixed order between objects); returns the
// farthest, null for a slice without things.
DrawThing *SortTranslucentThings(VisibleFloor *slice);
