// The walls of a visible seg within one slice of its subsector.
//
// For each visible seg and slice the subsector drawing asks for the seg's wall parts: the
// middle of a one-sided line, the lower and upper parts of a two-sided line, a masked middle
// texture (a sliding door, glass, a fog wall between sectors of different fog), and the sides
// of the back sector's extrafloors. Each part is a vertical strip between two heights along
// the seg; DrawWallPart adds scrolling, bobbing, sliding doors and glass and DrawWallTile
// turns the strip into one render unit lit by the colourmap shader of its region. A piece
// belongs to the solid or the translucent pass by its image and translucency and is skipped
// in the other. Main thread only.

#pragma once

class Image;
class ConsoleVariable;
struct region_properties_t;
struct Seg;
struct surface_t;
struct VisibleFloor;

// Flags of DrawWallPart.
enum WallPartFlag : int
{
    kWallPartExtrafloorSide = 1,  // the surface is an extrafloor side texture
    kWallPartMiddleXOffset = 2,   // add the side's middle x offset
    kWallPartMiddleYOffset = 4,   // add the side's middle y offset
    kWallPartMasked = 16,         // a masked middle texture
};

// Every wall part of the seg inside the slice, in order: one-sided middle, lower, upper,
// masked middle, extrafloor sides (flood fills follow with the planes).
void DrawSegWalls(Seg *seg, VisibleFloor *slice);

void DrawWallPart(Seg *seg, VisibleFloor *slice, int flags, float z1_bottom, float z1_top,
                  float z2_bottom, float z2_top, float texture_top, surface_t *surface);

void DrawWallTile(VisibleFloor *slice, surface_t *surface, Image *image, float x1, float y1,
                  float z1_bottom, float z1_top, float x2, float y2, float z2_bottom, float z2_top,
                  float texture_top, bool masked, float s1, float s2,
                  region_properties_t *override_properties);

// The fog of a sector as walls compare it: its own fog, else the level's outdoor fog under a
// sky ceiling and its indoor fog otherwise. Density as stored (times 0.01 for the level's).
void GetSectorFog(const struct sector_t *sector, unsigned *colour, float *density);

// The surface's offset along one axis (0 x, 1 y) this frame: blended between tics unless
// interpolation is held, then taken modulo the image size.
float SurfaceScrollOffset(const surface_t *surface, int axis, float size);

// The pass (solid or translucent) and blending of a wall or plane piece by its image's
// opacity and its translucency.
void ChooseSurfaceBlending(const Image *image, float translucency, int *blending, bool *solid);

extern ConsoleVariable debug_hall_of_mirrors;
