// Plane mover heights and texture models.

#include "morv/rules/mover_heights.h"

#include <algorithm>
#include <cstring>

#include "ddf/flat.h"
#include "ddf/plane_mover.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/plane_movers.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_sky.h"

namespace
{
// Start values for the lowest and highest searches, beyond ordinary map heights so that the first
// counted neighbour replaces them. With neither the own height included nor a "next" search asked
// for, a sector without neighbours returns the start value itself.
constexpr float kNoSurroundingLow = 32000.0f;
constexpr float kNoSurroundingHigh = -32000.0f;
constexpr float kNoBottomTexture = 2147483648.0f;

float PlaneHeight(const sector_t *sector, bool is_ceiling)
{
    return is_ceiling ? sector->c_h : sector->f_h;
}

const Image *PlaneImage(const sector_t *sector, bool is_ceiling)
{
    return is_ceiling ? sector->ceil.image : sector->floor.image;
}

// Whether a neighbour's height counts for a "next" search.
bool CountsForNext(bool highest, float neighbour, float own)
{
    // The comparison is strict, so a neighbour level with the plane never counts. With highest
    // set, own 64 and neighbours at 0, 32 and 128, only 0 and 32 count and the maximum gives 32:
    // the nearest height below.
    return highest ? neighbour < own : neighbour > own;
}

// What a model gives: its image and its special, the image and special 0, or the image only.
struct TextureChoice
{
    const char *name;
    bool take_special;
    // Has an effect only when take_special is set.
    bool zero_special;
};

// Names are matched without regard to case, after the leading '-' or '+'. A text that matches
// neither takes both the model's image and its special.
const TextureChoice kTextureChoices[] = {
    {"changezero", true, true},
    {"changetexonly", false, false},
};

sector_t *FindModelSector(plane_move_t *mover, const char *text)
{
    sector_t *const sector = mover->sector;
    if (text[0] == '-')
    {
        // A fresh stamp makes marks from earlier searches stale; marking the start keeps the
        // recursion from entering it again.
        visit_stamp++;
        sector->valid_count = visit_stamp;
        return FindNeighbourAtHeight(sector, mover->is_ceiling, mover->destheight);
    }
    sector_t *model = mover->model;
    if (model == nullptr)
        return nullptr;
    // A model that already shows the mover's own image would change nothing, so the search goes on
    // from the model for a sector with another image at the destination height. It may find none.
    if (PlaneImage(model, mover->is_ceiling) == PlaneImage(sector, mover->is_ceiling))
    {
        visit_stamp++;
        model->valid_count = visit_stamp;
        model = FindNeighbourAtHeight(model, mover->is_ceiling, mover->destheight);
    }
    return model;
}
}  // namespace

float GetSecHeightReference(int reference, const PlaneMoverDefinition *definition,
                            const sector_t *sector, const sector_t *model)
{
    const bool is_ceiling = (reference & kMoverReferenceCeilingForm) != 0;
    switch (reference & kMoverReferenceBaseMask)
    {
    case kMoverReferenceAbsolute:
        return 0;
    case kMoverReferenceFloor:
        return PlaneHeight(sector, is_ceiling);
    case kMoverReferenceSurrounding:
        return FindSurroundingHeight(reference, sector);
    case kMoverReferenceLowestLowTexture:
        return GetLowestBottomTextureHeight(definition, sector);
    case kMoverReferenceTriggerFloor:
        return model != nullptr ? PlaneHeight(model, is_ceiling) : 0;
    default:
        break;
    }
    ExitWithError("GetSecHeightReference: undefined reference %d\n",
                  reference & kMoverReferenceBaseMask);
    return 0;
}

float FindSurroundingHeight(int reference, const sector_t *sector)
{
    const bool is_ceiling = (reference & kMoverReferenceCeilingForm) != 0;
    const bool highest = (reference & kMoverReferenceHighest) != 0;
    const bool next = (reference & kMoverReferenceNext) != 0;
    const bool include = (reference & kMoverReferenceInclude) != 0;
    const float own = PlaneHeight(sector, is_ceiling);
    // Including the own height makes it a bound: a highest search can't return less than it, a
    // lowest search not more.
    float result = include ? own : (highest ? kNoSurroundingHigh : kNoSurroundingLow);
    bool any = false;
    for (int i = 0; i < sector->line_count; i++)
    {
        const sector_t *const other = SectorAcrossLine(sector, i, true);
        if (other == nullptr)
            continue;
        const float height = PlaneHeight(other, is_ceiling);
        if (next && !CountsForNext(highest, height, own))
            continue;
        result = highest ? std::max(result, height) : std::min(result, height);
        any = true;
    }
    // Without this, a "next" search that no neighbour satisfies would return a start value; the
    // own height leaves the plane where it is.
    if (next && !any)
        return own;
    return result;
}

float GetLowestBottomTextureHeight(const PlaneMoverDefinition *definition,
                                   const sector_t *sector)
{
    // The form bit comes from the definition's destination, not from the reference that
    // GetSecHeightReference was given.
    const bool upper = (definition->destination_reference_ & kMoverReferenceCeilingForm) != 0;
    float lowest = kNoBottomTexture;
    for (int i = 0; i < sector->line_count; i++)
    {
        const line_t *const line = sector->lines[i];
        if (line->back_sector == nullptr || line->side[1] == nullptr)
            continue;
        for (const side_t *side : line->side)
        {
            const surface_t &part = upper ? side->top : side->bottom;
            if (part.image == nullptr)
                continue;
            // The size in the world counts, not the image's own: a height of 128 at scale 0.5
            // counts as 64.
            lowest = std::min(lowest, part.image->height_ * part.image->scale_y_);
        }
    }
    const float base = PlaneHeight(sector, upper);
    // With a base of 0 and a lowest texture of 64, a positive downward speed gives -64, otherwise
    // 64.
    return definition->speed_down_ > 0 ? base - lowest : base + lowest;
}

// Depth-first search through adjoining sectors. The caller must raise visit_stamp and mark the
// start sector first. At each level the image is compared with that of the sector being searched
// from, not with the first one's.
sector_t *FindNeighbourAtHeight(sector_t *sector, bool is_ceiling, float height)
{
    if (sector->line_count < 2)
        return nullptr;
    // The search stops one line short of the list's end.
    const int searched = sector->line_count - 1;
    // Direct neighbours are all tested before going deeper, and the first match in line order
    // wins. This pass ignores the marks, so a visited sector can still be the answer.
    for (int i = 0; i < searched; i++)
    {
        sector_t *const other = SectorAcrossLine(sector, i, false);
        if (other == nullptr)
            continue;
        if (PlaneImage(other, is_ceiling) != PlaneImage(sector, is_ceiling) &&
            AlmostEquals(PlaneHeight(other, is_ceiling), height))
            return other;
    }
    for (int i = 0; i < searched; i++)
    {
        sector_t *const other = SectorAcrossLine(sector, i, false);
        if (other == nullptr || other->valid_count == visit_stamp)
            continue;
        // Marked before the recursion, so that loops of sectors end and each sector is entered at
        // most once per stamp.
        other->valid_count = visit_stamp;
        sector_t *const found = FindNeighbourAtHeight(other, is_ceiling, height);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

void ApplyMoverTextureRules(plane_move_t *mover)
{
    const char *const text = mover->type->texture_.c_str();
    if (text[0] == 0)
        return;
    // A plain flat name sets only the image; the mover's special stays as it was.
    if (text[0] != '-' && text[0] != '+')
    {
        mover->new_image = ImageLookup(text, kImageKindFlat);
        return;
    }
    const sector_t *const model = FindModelSector(mover, text);
    if (model == nullptr)
        return;
    bool take_special = true;
    bool zero_special = false;
    for (const TextureChoice &choice : kTextureChoices)
    {
        if (CompareTextNoCase(text + 1, choice.name) == 0)
        {
            take_special = choice.take_special;
            zero_special = choice.zero_special;
        }
    }
    mover->new_image = PlaneImage(model, mover->is_ceiling);
    if (take_special)
        mover->newspecial = zero_special ? 0 : model->props.type;
    // A plane moving away from its solid side shows the change at once.
    const bool at_once = mover->is_ceiling ? mover->direction == kPlaneMoveDown
                                           : mover->direction == kPlaneMoveUp;
    // Otherwise the choice just stays in the mover, and the sector is not touched here.
    if (!at_once)
        return;
    SetPlaneImage(mover->sector, mover->is_ceiling, mover->new_image, mover->newspecial);
    // -1 means "leave the special alone" to SetPlaneImage, so the special already applied isn't
    // set again from this field.
    mover->newspecial = -1;
}

void SetPlaneImage(sector_t *sector, bool is_ceiling, const Image *image, int special)
{
    Image *const writable = const_cast<Image *>(image);
    if (is_ceiling)
    {
        sector->ceil.image = writable;
    }
    else
    {
        sector->floor.image = writable;
        const FlatDefinition *const flat =
            image != nullptr ? flat_definitions.FindByName(image->name_.c_str()) : nullptr;
        // Bobbing belongs to the floor's flat: no image, or one without a flat definition, resets
        // it to 0.
        sector->bob_depth = flat != nullptr ? flat->bob_depth_ : 0;
        sector->sink_depth = 0;
    }
    // The null test matters when no sky image is set, as two null pointers would compare equal. A
    // floor given the sky image also triggers the update.
    if (image != nullptr && image == sky_flat_image)
        AssignSkyCeilingHeights();  // the sky heights follow the new sky
    if (special != -1)
        SetSectorSpecial(sector, special);
}
