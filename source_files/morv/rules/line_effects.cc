/*
 * Applies the effect bits of one line type to one target line or sector, reading strengths,
 * directions and textures from the source line. ApplyLineEffect and ApplySectorEffect test the
 * bits one after another and leave the work to helpers. The order counts, because several effects
 * touch the same matrices, offsets and overrides and later ones build on or clear what earlier
 * ones left. Scrolling is only set up here: the helpers append records to line_scrollers or
 * sector_scrollers and register the target. With a scroll type and a control sector, such a record
 * holds that sector and its original height instead of a fixed speed.
 */
#include "morv/rules/line_effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ddf/image.h"
#include "ddf/line_type.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/sky_image.h"
#include "morv/rules/pushers.h"
#include "morv/rules/scrollers.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/level_sky.h"
#include "morv/world/map_geometry.h"

namespace
{
constexpr int kLineFlagBlockingKinds = 0x3003;  // blocking, blocks monsters, 0x1000, 0x2000
constexpr int kLineFlagBlocksShots = 0x20000;
constexpr int kLineFlagBlocksSight = 0x40000;
constexpr int kSectorTypeFrictionBit = 0x100;  // Boom: the sector takes friction lines
constexpr float kDefaultFrictionLength = 100.0f;

bool IsTwoSided(const line_t *line)
{
    return line->side[1] != nullptr;
}

// Ties a LINE_PARTS bit to a side index and a member pointer, so one loop can reach six different
// surfaces without a branch for each.
struct SelectablePart
{
    int side;
    int bit;
    surface_t side_t::*part;
};

const SelectablePart kSelectableParts[] = {
    {0, kLinePartRightUpper, &side_t::top},   {0, kLinePartRightMiddle, &side_t::middle},
    {0, kLinePartRightLower, &side_t::bottom}, {1, kLinePartLeftUpper, &side_t::top},
    {1, kLinePartLeftMiddle, &side_t::middle}, {1, kLinePartLeftLower, &side_t::bottom},
};

// Every part of the line that the LINE_PARTS bits select (all of both sides for 0).
template <typename Visit>
void ForEachSelectedPart(line_t *line, int parts, Visit visit)
{
    for (const SelectablePart &entry : kSelectableParts)
    {
        // A one-sided line has no left side, so its three left entries are skipped even when parts
        // is 0 and selects everything.
        side_t *const side = line->side[entry.side];
        if (side != nullptr && (parts == 0 || (parts & entry.bit)))
            visit(side->*entry.part);
    }
}

void MakeTranslucent(line_t *target)
{
    // A one-sided line is left solid; the lines below also rely on both sides being present.
    if (!IsTwoSided(target))
        return;
    target->side[0]->middle.translucency = 0.5f;
    target->side[1]->middle.translucency = 0.5f;
}

// The speed comes from the target's own right middle offsets, whichever parts scroll: offsets of 8
// and 2 are passed on as -8 and 2. No source is needed, since this effect acts on the line that
// carries it.
void AddOffsetScroll(line_t *target, const LineType *line_type)
{
    side_t *const right = target->side[0];
    if (right == nullptr)
        return;
    AddSideScroll(right, line_type->line_parts_, -right->middle.offset[0],
                  right->middle.offset[1]);
    AddScrollingLine(target);
}

// Takes the speed from the source line's right middle offsets, in eighths: offsets of 16 and 8
// give x = -2 and y = 1. The x sign is turned over, the y sign is not.
void AddTaggedOffsetScroll(line_t *target, line_t *source, const LineType *line_type)
{
    if (target->side[0] == nullptr || source->side[0] == nullptr)
        return;
    const surface_t &middle = source->side[0]->middle;
    const float x = -middle.offset[0] / 8.0f;
    const float y = middle.offset[1] / 8.0f;
    LineScroller record;
    record.line = target;
    sector_t *const control = source->side[0]->sector;
    // With a control sector the speeds are stored as factors, and the height kept is the starting
    // point for measuring that sector's movement. Otherwise they become a constant speed of the
    // right side.
    if (line_type->scroll_type_ != 0 && control != nullptr)
    {
        record.control_sector = control;
        record.line_type = line_type;
        record.source_line = source;
        record.offset_factor_x = x;
        record.offset_factor_y = y;
        record.last_height = control->orig_height;
    }
    else
    {
        record.right_x = x;
        record.right_y = y;
    }
    line_scrollers.push_back(record);
    AddScrollingLine(target);
}

// Splits the source line's vector into a part along the target line and a part across it, so that
// walls at different angles scroll according to the same direction. A source of (64, 0) on a
// target of (128, 0) gives dx = 2 and d = 128, hence x = -2 and y = 0.
void AddVectorScroll(line_t *target, line_t *source, const LineType *line_type)
{
    const double dx = source->dx / 32.0;
    const double dy = source->dy / 32.0;
    const double lx = target->dx;
    const double ly = target->dy;
    const double largest = std::max(std::fabs(lx), std::fabs(ly));
    const double smallest = std::min(std::fabs(lx), std::fabs(ly));
    // A target without extent has no direction, and largest is a divisor in the next step.
    if (target->length == 0 || largest == 0)
        return;
    // The sine of an angle plus a quarter turn is its cosine, so d comes out as the length of the
    // target line: for 4 by 3 it is 4 / 0.8 = 5.
    const double d = largest / std::sin(std::atan(smallest / largest) + M_PI / 2);
    // Written as a negated comparison so that a NaN is refused along with an infinite value.
    if (!(d <= FLT_MAX))
        return;
    const float x = static_cast<float>(-(dx * lx + dy * ly) / d);
    const float y = static_cast<float>(-(dx * ly - dy * lx) / d);
    // A source without a vector would add a record that moves nothing.
    if (x == 0 && y == 0)
        return;
    LineScroller record;
    record.line = target;
    sector_t *const control = source->side[0] != nullptr ? source->side[0]->sector : nullptr;
    // The controlled record takes the line type along with the factors, and LINE_PARTS is not
    // consulted in this branch.
    if (line_type->scroll_type_ != 0 && control != nullptr)
    {
        record.control_sector = control;
        record.line_type = line_type;
        record.source_line = source;
        record.vector_factor_x = x;
        record.vector_factor_y = y;
        record.last_height = control->orig_height;
    }
    else
    {
        // Only the sides LINE_PARTS names scroll (both for none).
        if (VectorScrollMovesSide(line_type->line_parts_, 0))
        {
            record.right_x = x;
            record.right_y = y;
        }
        if (VectorScrollMovesSide(line_type->line_parts_, 1))
        {
            record.left_x = x;
            record.left_y = y;
        }
    }
    line_scrollers.push_back(record);
    AddScrollingLine(target);
}

// Called for every line effect, so it tests its own bits. The source line keeps its blocking flags
// even if it is among the targets, while the shot and sight flags are only ever added and may land
// on the source too.
void ChangeBlocking(line_t *target, const line_t *source, int effect)
{
    if (!IsTwoSided(target))
        return;
    if ((effect & kLineEffectUnblockThings) && target != source)
        target->flags &= ~kLineFlagBlockingKinds;
    if (effect & kLineEffectBlockShots)
        target->flags |= kLineFlagBlocksShots;
    if (effect & kLineEffectBlockSight)
        target->flags |= kLineFlagBlocksSight;
}

void SkewTextures(line_t *target, line_t *source, int parts)
{
    side_t *const right = source->side[0];
    if (right == nullptr)
        return;
    // The slant is the source's right upper x offset in 128ths, so an offset of 64 gives 0.5.
    const float skew = right->top.offset[0] / 128.0f;
    // y_mat[1] already contains the scale effect when both bits are set, so the slant fits the
    // scaled texture. The value is assigned and not multiplied, so an earlier skew is replaced.
    ForEachSelectedPart(target, parts, [&](surface_t &part) { part.y_mat[0] = skew * part.y_mat[1]; });
    if (target != source)
        return;
    // A line that skews itself loses the x offsets of its middle and lower parts, in the current
    // and the old copy alike. The upper offset stays, as it is the value the skew is read from.
    for (surface_t *part : {&right->middle, &right->bottom})
    {
        part->offset[0] = 0;
        part->old_offset[0] = 0;
    }
}

// Sets the one sky of the level from the upper texture's image, so the last transfer to run wins.
// Without a right side or an upper image the present sky stays.
void TransferSky(const line_t *source, bool flipped)
{
    const side_t *const right = source->side[0];
    if (right == nullptr || right->top.image == nullptr)
        return;
    sky_image = ImageLookup(right->top.image->name_.c_str(), kImageKindTexture);
    sky_transfer_side = source->side[0];
    sky_transfer_flipped = flipped;
}

void AddSectorScroller(sector_t *target, line_t *source, const LineType *line_type)
{
    const int effect = line_type->sector_effect_;
    SectorScroller record;
    record.sector = target;
    // A controlled scroller gets no speed here, only what is needed to derive one from the control
    // sector's height; the effect bits stay reachable through the line type in the record.
    if (line_type->scroll_type_ != 0)
    {
        sector_t *const control = source->side[0] != nullptr ? source->side[0]->sector : nullptr;
        if (control != nullptr)
        {
            record.control_sector = control;
            record.line_type = line_type;
            record.source_line = source;
            record.last_height = control->orig_height;
            if (effect & kSectorEffectPushThings)
                target->props.push_constant = true;
        }
    }
    else
    {
        // The fixed speed is the source vector in 32nds. The flats take it with the sign turned
        // over and the push keeps it: a source dx of 64 gives floor_x = -2 and push_x = 2 *
        // kScrollPushFactor.
        const float x = source->dx / 32.0f;
        const float y = source->dy / 32.0f;
        if (effect & kSectorEffectScrollFloor)
        {
            record.floor_x = -x;
            record.floor_y = -y;
        }
        if (effect & kSectorEffectScrollCeiling)
        {
            record.ceiling_x = -x;
            record.ceiling_y = -y;
        }
        if (effect & kSectorEffectPushThings)
        {
            record.push_x = x * kScrollPushFactor;
            record.push_y = y * kScrollPushFactor;
            target->props.push_constant = true;
        }
    }
    sector_scrollers.push_back(record);
    AddScrollingSector(target);
}

void SetBoomFriction(sector_t *target, float length)
{
    // Friction needs both the sector's friction bit and a length other than the default 100, which
    // would only give about 0.906 again.
    if (!(target->props.type & kSectorTypeFrictionBit) || AlmostEquals(length, kDefaultFrictionLength))
        return;
    // A longer source line is more slippery: length 50 gives about 0.859 and length 200 just under
    // 1.
    const float friction = (length * 7864.0f / 128.0f + 53248.0f) / 65536.0f;
    target->props.friction = std::clamp(friction, 0.0f, 1.0f);
    // The move factor is worked out from the value before clamping. Length 300 gives about 1.094,
    // which is stored as a friction of 1 but yields the smallest move factor.
    target->props.movefactor = FrictionMoveFactor(friction);
}

// Moves the flat's origin to the source's first vertex, shifted by the right lower texture
// offsets. A vertex at (64, 32) with no offsets gives -64 and -32. The old offsets get the same
// values, so the two copies agree and the jump is not taken for movement.
void AlignFlat(surface_t &flat, const line_t *source, BAMAngle angle)
{
    const float x = source->vert1->x;
    const float y = source->vert1->y;
    const side_t *const right = source->side[0];
    const float offset_x = right != nullptr ? right->bottom.offset[0] : 0;
    const float offset_y = right != nullptr ? right->bottom.offset[1] : 0;
    flat.offset[0] = flat.old_offset[0] = offset_x - x;
    flat.offset[1] = flat.old_offset[1] = offset_y - y;
    flat.rotation = angle;
}

void ScaleFlat(surface_t &flat, bool aligned, bool steep, float length)
{
    if (flat.image == nullptr)
        return;
    const Image &image = *flat.image;
    // An aligned flat is turned with the line, so its width is the measure. Unaligned, a source
    // that runs more along y than along x uses the image height instead.
    const float size = (aligned || !steep) ? image.width_ * image.scale_x_
                                           : image.height_ * image.scale_y_;
    // An image 64 wide at scale 1 on a source of length 128 gives 0.5. Both rows are multiplied,
    // so scaling already in the matrices is kept.
    const float factor = size / length;
    for (float *row : {flat.x_mat, flat.y_mat})
    {
        row[0] *= factor;
        row[1] *= factor;
    }
}

void TakeBoomHeights(sector_t *target, line_t *source)
{
    side_t *const right = source->side[0];
    // A source without a right side clears any height sector the target had before.
    target->heightsec = right != nullptr ? right->sector : nullptr;
    target->heightsec_side = right;
    for (int i = 0; i < target->line_count; i++)
    {
        // Only two-sided lines lose their blocked mark; a one-sided line keeps it.
        if (target->lines[i]->side[1] != nullptr)
            target->lines[i]->blocked = false;
    }
}
}  // namespace

void ApplyLineEffect(line_t *target, line_t *source, const LineType *line_type, int effects)
{
    // The header spells this mask in plain numbers. The build stops here if the named bits no
    // longer add up to them.
    static_assert(kLineEffectsOfTheLineItself ==
                      (kLineEffectOffsetScroll | kLineEffectSkyTransfer | kLineEffectFlipSky),
                  "the effects of the line itself");
    // The default of -1 has every bit set and so lets the whole set through; a caller can pass a
    // mask to run only part of it.
    const int effect = line_type->line_effect_ & effects;
    const int parts = line_type->line_parts_;
    const float length = source->length;
    // The scale effect measures against 64 units, so a source of length 128 halves x_mat[0] and
    // y_mat[1] of the selected parts.
    const float scale = 64.0f / length;

    if (effect & kLineEffectTranslucency)
        MakeTranslucent(target);
    if (effect & kLineEffectOffsetScroll)
        AddOffsetScroll(target, line_type);
    if (effect & kLineEffectTaggedOffsetScroll)
        AddTaggedOffsetScroll(target, source, line_type);
    if (effect & kLineEffectVectorScroll)
        AddVectorScroll(target, source, line_type);
    ChangeBlocking(target, source, effect);
    if (effect & kLineEffectScale)
    {
        ForEachSelectedPart(target, parts, [&](surface_t &part) {
            part.x_mat[0] *= scale;
            part.y_mat[1] *= scale;
        });
    }
    if (effect & kLineEffectSkew)
        SkewTextures(target, source, parts);
    if ((effect & kLineEffectLightWall) && source->front_sector != nullptr)
    {
        // The parts point at the source sector's own properties and hold no copy, so later changes
        // of its light show on them as well.
        region_properties_t *const lighting = &source->front_sector->props;
        ForEachSelectedPart(target, parts, [&](surface_t &part) { part.override_p = lighting; });
    }
    // The flip bit has an effect only together with the transfer bit.
    if (effect & kLineEffectSkyTransfer)
        TransferSky(source, (effect & kLineEffectFlipSky) != 0);
    if (effect & kLineEffectStretchWidth)
    {
        // Both sides are measured by the source line's length, not the target's. The call for a
        // missing left side does nothing.
        StretchSideTextures(target->side[0], false, parts, length, true);
        StretchSideTextures(target->side[1], true, parts, length, true);
    }
    if (effect & kLineEffectStretchHeight)
    {
        StretchSideTextures(target->side[0], false, parts, length, false);
        StretchSideTextures(target->side[1], true, parts, length, false);
    }
}

void StretchSideTextures(side_t *side, bool is_left_side, int parts, float length, bool by_width)
{
    if (side == nullptr)
        return;
    // The left bits are the right bits four places up, so 0x1 becomes 0x10.
    const int shift = is_left_side ? 4 : 0;
    const struct
    {
        int bit;
        surface_t *part;
    } kParts[] = {
        {kLinePartRightUpper << shift, &side->top},
        {kLinePartRightMiddle << shift, &side->middle},
        {kLinePartRightLower << shift, &side->bottom},
    };
    float factor = 0;  // a part without an image keeps the factor of the one before
    for (const auto &entry : kParts)
    {
        if (parts != 0 && !(parts & entry.bit))
            continue;
        const Image *const image = entry.part->image;
        // The image width counts for both directions: 128 units at scale 1 over a length of 256
        // gives 0.5.
        if (image != nullptr)
            factor = image->width_ * image->scale_x_ / length;
        if (by_width)
            entry.part->x_mat[0] *= factor;
        else
            entry.part->y_mat[1] *= factor;
    }
}

void ApplySectorEffect(sector_t *target, line_t *source, const LineType *line_type)
{
    const int effect = line_type->sector_effect_;
    const float length = source->length;
    // The complement of a binary angle is its negative less one unit, so the flat is turned the
    // opposite way to the reversed source vector.
    const BAMAngle angle = ~AngleFromPoints(0, 0, -source->dx, -source->dy);
    const bool steep = std::fabs(source->dy) > std::fabs(source->dx);

    if (source->front_sector != nullptr)
    {
        region_properties_t *const lighting = &source->front_sector->props;
        if (effect & kSectorEffectLightFloor)
            target->floor.override_p = lighting;
        if (effect & kSectorEffectLightCeiling)
            target->ceil.override_p = lighting;
    }
    if (effect & (kSectorEffectScrollFloor | kSectorEffectScrollCeiling | kSectorEffectPushThings))
        AddSectorScroller(target, source, line_type);
    if (effect & kSectorEffectSetFriction)
        SetBoomFriction(target, length);
    if (effect & kSectorEffectPointForce)
        CreatePointPushers(target, length);
    if (effect & kSectorEffectWindForce)
        CreateSectorPusher(target, true, source->dx, source->dy);
    if (effect & kSectorEffectCurrentForce)
        CreateSectorPusher(target, false, source->dx, source->dy);
    // The resets run after the lighting step, so a line type with both bits ends without borrowed
    // lighting. They clear the present scroll and push values but leave the records in
    // sector_scrollers. Alignment and scaling come later and survive.
    if (effect & kSectorEffectResetFloor)
    {
        target->floor.override_p = nullptr;
        target->floor.scroll[0] = target->floor.scroll[1] = 0;
        for (float &value : target->props.push)
            value = 0;
    }
    if (effect & kSectorEffectResetCeiling)
    {
        target->ceil.override_p = nullptr;
        target->ceil.scroll[0] = target->ceil.scroll[1] = 0;
    }
    if (effect & kSectorEffectAlignFloor)
        AlignFlat(target->floor, source, angle);
    if (effect & kSectorEffectAlignCeiling)
        AlignFlat(target->ceil, source, angle);
    // Passes on whether the same call aligned this flat, because that decides between image width
    // and height.
    if (effect & kSectorEffectScaleFloor)
        ScaleFlat(target->floor, effect & kSectorEffectAlignFloor, steep, length);
    if (effect & kSectorEffectScaleCeiling)
        ScaleFlat(target->ceil, effect & kSectorEffectAlignCeiling, steep, length);
    if (effect & kSectorEffectBoomHeights)
        TakeBoomHeights(target, source);
}

float FrictionMoveFactor(float friction)
{
    const float fixed = friction * 65536.0f;
    // Above 0.90625 more friction value means less grip: 0.95 gives about 0.017 here and 0.544
    // after the last step. At or below it the factor falls as the surface gets stickier.
    float move = friction > 0.90625f ? (65682.0f - fixed) * 112.0f / 344.0f
                                     : (fixed - 56116.0f) * 10.0f / 128.0f;
    move /= 65536.0f;
    // The two limits keep the result between about 1/64 and 1, also for friction values outside 0
    // to 1.
    if (move < 0.000488281f)
        return 0.015624992f;
    if (move > 0.03125f)
        return 1.0f;
    return move * 32.0f;
}
