/*
 * Turns scroller records into moving texture offsets and sector pushes, in two steps a tic. The
 * apply steps add each record's speeds to the net_scroll of wall parts and flats and to a sector's
 * net_push; a control sector adds a share that follows its height change. The advance steps
 * restore the base speeds, move the offsets by base plus net and clear the net values, but only
 * for what the scrolling lists name. So a record needs its line or sector listed too, and each
 * apply step must run before its advance step. SettleAccelScrollers adds to the base speeds
 * instead.
 */
#include "morv/rules/scrollers.h"

#include <algorithm>

#include "ddf/line_type.h"
#include "morv/world/level_records.h"

std::vector<LineScroller> line_scrollers;
std::vector<SectorScroller> sector_scrollers;
std::vector<line_t *> scrolling_lines;
std::vector<sector_t *> scrolling_sectors;

namespace
{
constexpr int kSidePartTop = 1;
constexpr int kSidePartMiddle = 2;
constexpr int kSidePartBottom = 4;

// Calls visit for every part of the side that has an image.
template <typename Visit>
void ForEachImagedPart(side_t *side, Visit visit)
{
    // Callers pass both sides of a line unchecked, and a one-sided line has a null one.
    if (side == nullptr)
        return;
    for (surface_t *part : {&side->top, &side->middle, &side->bottom})
    {
        if (part->image != nullptr)
            visit(*part);
    }
}

template <typename Visit>
void ForEachImagedPartOfBothSides(line_t *line, Visit visit)
{
    ForEachImagedPart(line->side[0], visit);
    ForEachImagedPart(line->side[1], visit);
}

// The imaged parts of the sides a vector scroller of the line type moves.
template <typename Visit>
void ForEachImagedPartOfVectorSides(line_t *line, const LineType *line_type, Visit visit)
{
    for (int side = 0; side < 2; side++)
    {
        if (VectorScrollMovesSide(line_type->line_parts_, side))
            ForEachImagedPart(line->side[side], visit);
    }
}

// Adds speed for this tic only: AdvanceSurface moves the offset by the sum and then clears it, so
// several records can add to one part.
void AddToNetScroll(surface_t &part, float x, float y)
{
    part.net_scroll[0] += x;
    part.net_scroll[1] += y;
}

// Adds a lasting speed. Both copies must change: once the base is stored, each advance copies
// old_scroll over scroll, and a change to scroll alone would be gone at the next tic.
void AddToBaseScroll(surface_t &part, float x, float y)
{
    part.scroll[0] += x;
    part.scroll[1] += y;
    part.old_scroll[0] += x;
    part.old_scroll[1] += y;
}

// Floor and ceiling count alike, so a floor rising 8 while the ceiling drops 8 is no change at
// all.
float HeightSum(const sector_t *sector)
{
    return sector->f_h + sector->c_h;
}

// The control sector's height change this record follows: since the last tic for a
// displacement scroller, since level load otherwise.
float ControlChange(const LineType *line_type, const sector_t *control, float last_height)
{
    // With a sum of 128 at level load, 132 at the last tic and 136 now, a displacement scroller
    // gets 4 and any other gets 8. If both type flags are set, displacement wins.
    const float reference =
        (line_type->scroll_type_ & kScrollTypeDisplace) ? last_height : control->orig_height;
    return HeightSum(control) - reference;
}

// Compares pointers, so it holds only while the sector still refers to the mover. The mover must
// not be null, or it would match a control sector that has no floor or ceiling mover.
bool IsDrivenBy(const sector_t *control, const plane_move_t *mover)
{
    return control != nullptr && (control->floor_move == mover || control->ceil_move == mover);
}

void ApplyLineScroller(LineScroller &record)
{
    ForEachImagedPart(record.line->side[0], [&](surface_t &part) {
        AddToNetScroll(part, record.right_x, record.right_y);
    });
    ForEachImagedPart(record.line->side[1], [&](surface_t &part) {
        AddToNetScroll(part, record.left_x, record.left_y);
    });
    // A plain scroller ends here with its fixed speeds; everything below needs the control sector,
    // the type and the source line.
    if (record.control_sector == nullptr || record.line_type == nullptr ||
        record.source_line == nullptr)
        return;
    const float change = ControlChange(record.line_type, record.control_sector, record.last_height);
    const int effect = record.line_type->line_effect_;
    if (effect & kLineEffectVectorScroll)
    {
        ForEachImagedPartOfVectorSides(record.line, record.line_type, [&](surface_t &part) {
            AddToNetScroll(part, record.vector_factor_x * change, record.vector_factor_y * change);
        });
    }
    if (effect & kLineEffectTaggedOffsetScroll)
    {
        // The y factor drives the horizontal scroll and the x factor the vertical one.
        ForEachImagedPart(record.line->side[0], [&](surface_t &part) {
            AddToNetScroll(part, record.offset_factor_y * change, record.offset_factor_x * change);
        });
    }
    // Written after the change has been used: it is what the next tic's displacement is measured
    // from. Moving it up would make every displacement 0.
    record.last_height = HeightSum(record.control_sector);
}

void ApplySectorScroller(SectorScroller &record)
{
    region_properties_t &props = record.sector->props;
    props.net_push[0] += record.push_x;
    props.net_push[1] += record.push_y;
    AddToNetScroll(record.sector->floor, record.floor_x, record.floor_y);
    AddToNetScroll(record.sector->ceil, record.ceiling_x, record.ceiling_y);
    if (record.control_sector == nullptr || record.line_type == nullptr ||
        record.source_line == nullptr)
        return;
    // Unlike a line record, a sector record with neither flag takes nothing from its control
    // sector.
    if (!(record.line_type->scroll_type_ & (kScrollTypeDisplace | kScrollTypeAccel)))
        return;
    const float change = ControlChange(record.line_type, record.control_sector, record.last_height);
    // The source line gives direction and strength, 32 units of length making one unit of scroll
    // for each unit of height. With dx 64 and a change of 4, x is 8: the push grows by 8 * 3 / 32
    // = 0.75 and the flat offsets get -8.
    const float x = change * (record.source_line->dx / 32.0f);
    const float y = change * (record.source_line->dy / 32.0f);
    const int effect = record.line_type->sector_effect_;
    if (effect & kSectorEffectPushThings)
    {
        props.net_push[0] += kScrollPushFactor * x;
        props.net_push[1] += kScrollPushFactor * y;
    }
    if (effect & kSectorEffectScrollFloor)
        AddToNetScroll(record.sector->floor, -x, -y);
    if (effect & kSectorEffectScrollCeiling)
        AddToNetScroll(record.sector->ceil, -x, -y);
    record.last_height = HeightSum(record.control_sector);
}

// The base speeds of the tic: restored from the saved ones, or saved the first time.
void RestoreOrStoreBaseScroll(surface_t &part, bool stored)
{
    // From the second advance on, whatever was written to scroll alone since the last one is
    // dropped here in favour of old_scroll.
    for (int axis = 0; axis < 2; axis++)
    {
        if (stored)
            part.scroll[axis] = part.old_scroll[axis];
        else
            part.old_scroll[axis] = part.scroll[axis];
    }
}

void AdvanceSurface(surface_t &part)
{
    for (int axis = 0; axis < 2; axis++)
    {
        // Keeps the offset from before the move, so old_offset and offset span exactly this tic's
        // movement.
        part.old_offset[axis] = part.offset[axis];
        part.offset[axis] += part.scroll[axis] + part.net_scroll[axis];
        part.net_scroll[axis] = 0;
    }
}

// Same formula as the controlled part of ApplySectorScroller, but written to the base values. Push
// goes into old_push as well, since AdvanceScrollingSectors restores push from it. The caller has
// checked the source line, type and sector.
void SettleSectorScroller(SectorScroller &record, float distance)
{
    const float x = distance * (record.source_line->dx / 32.0f);
    const float y = distance * (record.source_line->dy / 32.0f);
    const int effect = record.line_type->sector_effect_;
    region_properties_t &props = record.sector->props;
    if (effect & kSectorEffectPushThings)
    {
        props.push[0] += kScrollPushFactor * x;
        props.push[1] += kScrollPushFactor * y;
        props.old_push[0] += kScrollPushFactor * x;
        props.old_push[1] += kScrollPushFactor * y;
    }
    if (effect & kSectorEffectScrollFloor)
        AddToBaseScroll(record.sector->floor, -x, -y);
    if (effect & kSectorEffectScrollCeiling)
        AddToBaseScroll(record.sector->ceil, -x, -y);
}

void SettleLineScroller(LineScroller &record, float distance)
{
    const int effect = record.line_type->line_effect_;
    // distance takes the place of the per-tic change in ApplyLineScroller: a vector factor of 0.5
    // and a distance of 16 add 8 to the base speed.
    if (effect & kLineEffectVectorScroll)
    {
        ForEachImagedPartOfVectorSides(record.line, record.line_type, [&](surface_t &part) {
            AddToBaseScroll(part, record.vector_factor_x * distance,
                            record.vector_factor_y * distance);
        });
    }
    if (effect & kLineEffectTaggedOffsetScroll)
    {
        ForEachImagedPart(record.line->side[0], [&](surface_t &part) {
            AddToBaseScroll(part, -record.offset_factor_y * distance,
                            -record.offset_factor_x * distance);
        });
    }
}

bool IsAccel(const LineType *line_type)
{
    return line_type != nullptr && (line_type->scroll_type_ & kScrollTypeAccel);
}
}  // namespace

bool VectorScrollMovesSide(int parts, int side)
{
    return parts == 0 || (parts & (side == 0 ? kLinePartRight : kLinePartLeft)) != 0;
}

void AddScrollingLine(line_t *line)
{
    // A line listed twice would be advanced twice a tic, doubling its base speed and overwriting
    // old_offset with a half-way value.
    if (std::find(scrolling_lines.begin(), scrolling_lines.end(), line) == scrolling_lines.end())
        scrolling_lines.push_back(line);
}

void AddScrollingSector(sector_t *sector)
{
    // The same rule as for lines: a second entry would move the flats twice a tic.
    if (std::find(scrolling_sectors.begin(), scrolling_sectors.end(), sector) ==
        scrolling_sectors.end())
        scrolling_sectors.push_back(sector);
}

void AddSideScroll(side_t *side, int parts, float dx, float dy)
{
    if (side == nullptr)
        return;
    if (parts == 0)
        parts = kSidePartTop | kSidePartMiddle | kSidePartBottom;
    const struct
    {
        int bit;
        surface_t *part;
    } kParts[] = {
        {kSidePartTop, &side->top},
        {kSidePartMiddle, &side->middle},
        {kSidePartBottom, &side->bottom},
    };
    for (const auto &entry : kParts)
    {
        if (parts & entry.bit)
        {
            // Only scroll is written, not old_scroll, so the speed lasts if it is added before the
            // line's first advance stores the base.
            entry.part->scroll[0] += dx;
            entry.part->scroll[1] += dy;
        }
    }
}

// Must be called while the control sector's floor_move or ceil_move still points to the mover,
// since that is how the records are found. Displacement and plain records are passed over.
void SettleAccelScrollers(const plane_move_t *mover)
{
    for (SectorScroller &record : sector_scrollers)
    {
        if (!IsDrivenBy(record.control_sector, mover) || !IsAccel(record.line_type) ||
            record.source_line == nullptr || record.sector == nullptr)
            continue;
        const float distance = HeightSum(record.control_sector) - record.control_sector->orig_height;
        SettleSectorScroller(record, distance);
    }
    for (LineScroller &record : line_scrollers)
    {
        if (!IsDrivenBy(record.control_sector, mover) || !IsAccel(record.line_type) ||
            record.source_line == nullptr || record.line == nullptr)
            continue;
        const float distance = HeightSum(record.control_sector) - record.control_sector->orig_height;
        SettleLineScroller(record, distance);
    }
}

void ClearScrollers()
{
    line_scrollers.clear();
    sector_scrollers.clear();
    scrolling_lines.clear();
    scrolling_sectors.clear();
}

void ApplyLineScrollers()
{
    // With no line listed nothing would consume the net values, so none are added; last_height
    // stays as it was too.
    if (scrolling_lines.empty())
        return;
    for (LineScroller &record : line_scrollers)
    {
        if (record.line != nullptr)
            ApplyLineScroller(record);
    }
}

void AdvanceScrollingLines()
{
    for (line_t *line : scrolling_lines)
    {
        // One flag covers all parts of both sides, so it is read once before the loop and set only
        // after every part has been stored or restored.
        const bool stored = line->old_stored;
        ForEachImagedPartOfBothSides(
            line, [&](surface_t &part) { RestoreOrStoreBaseScroll(part, stored); });
        line->old_stored = true;
        ForEachImagedPartOfBothSides(line, AdvanceSurface);
    }
}

void ApplySectorScrollers()
{
    // Skipped for the same reason as the line records: only listed sectors have their net values
    // used and cleared.
    if (scrolling_sectors.empty())
        return;
    for (SectorScroller &record : sector_scrollers)
    {
        if (record.sector != nullptr)
            ApplySectorScroller(record);
    }
}

void AdvanceScrollingSectors()
{
    for (sector_t *sector : scrolling_sectors)
    {
        region_properties_t &props = sector->props;
        const bool stored = sector->old_stored;
        RestoreOrStoreBaseScroll(sector->floor, stored);
        RestoreOrStoreBaseScroll(sector->ceil, stored);
        // push is rebuilt from the base each tic. Without the restore, the net push added below
        // would pile up from tic to tic.
        for (int axis = 0; axis < 3; axis++)
        {
            if (stored)
                props.push[axis] = props.old_push[axis];
            else
                props.old_push[axis] = props.push[axis];
        }
        sector->old_stored = true;
        AdvanceSurface(sector->floor);
        AdvanceSurface(sector->ceil);
        // Only the horizontal axes take net push; the third keeps its base value, though its net
        // value is cleared with the others.
        props.push[0] += props.net_push[0];
        props.push[1] += props.net_push[1];
        for (float &value : props.net_push)
            value = 0;
    }
}
