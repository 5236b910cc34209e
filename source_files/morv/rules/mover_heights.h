// Plane mover heights and texture models: the heights that a mover's DEST_REF and OTHER_REF
// name, the search for a model sector whose plane image (and special) a moving plane takes,
// and the one way the game rules put an image on a plane.
//
// A reference value's low byte is its kind; 0x100 selects the ceiling, 0x200 (highest) and
// 0x400 (next) refine the surrounding search, 0x800 is INCLUDE. Heights compare with
// AlmostEquals. The model search marks visited sectors with the global visit count.
// Main thread only.

#pragma once

class Image;
class PlaneMoverDefinition;
struct plane_move_t;
struct sector_t;

// The height a reference of the definition names (without its offset); an unknown kind is
// fatal.
float GetSecHeightReference(int reference, const PlaneMoverDefinition *definition,
                            const sector_t *sector, const sector_t *model);
// The floors (ceilings with 0x100) of the neighbours across two-sided lines.
float FindSurroundingHeight(int reference, const sector_t *sector);
// The LOWESTBOTTOMTEXTURE height.
float GetLowestBottomTextureHeight(const PlaneMoverDefinition *definition,
                                   const sector_t *sector);
// A neighbour (searched outward) with another plane image at height h; the caller has
// raised the visit count and marked the sector. Null when none.
sector_t *FindNeighbourAtHeight(sector_t *sector, bool is_ceiling, float height);

// The TEXTURE rules on a new mover (its direction and destheight already set).
void ApplyMoverTextureRules(plane_move_t *mover);

// Puts an image on a plane; a special other than -1 is then set on the sector.
void SetPlaneImage(sector_t *sector, bool is_ceiling, const Image *image, int special = -1);
