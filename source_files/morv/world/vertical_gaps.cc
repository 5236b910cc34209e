/*
 * Computes where things fit vertically in a sector and across a two-sided line, by starting from
 * the floor-to-ceiling span and cutting slabs out of it. AttachExtrafloor must run first, since it
 * fills the ordered lists that the other functions walk; PropagateRegionProperties then needs
 * every extrafloor of the sector attached. The recalculation functions and PlaceInSectorGap share
 * one path: StartGaps, SubtractExtrafloors, SubtractFromGaps. They work in the file's global
 * vectors, whose size is only capacity, so the number of live gaps travels separately as a count
 * and nothing in the vectors outlives the call that filled it.
 */
#include "morv/world/vertical_gaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ddf/line_type.h"
#include "kri/message.h"
#include "morv/world/float_compare.h"
#include "morv/world/map_object.h"
#include "morv/world/slider_move.h"

namespace
{
// Work lists, kept between calls so that the gap work allocates only when a sector has more
// extrafloors than any before it.
std::vector<HeightGap> subtraction_work;
// The front and back lists are separate because RecalcLineGaps needs both sectors' gaps at once
// while it intersects them.
std::vector<HeightGap> front_work;
std::vector<HeightGap> back_work;
// Shared by RecalcLineGaps and PlaceInSectorGap, so neither may be called while the other is still
// using its list.
std::vector<HeightGap> placement_work;

int SectorIndex(const sector_t *sector)
{
    return static_cast<int>(sector - level_sectors);
}

// An extrafloor without a definition has no type bits, so it counts as neither see-through nor
// water.
int ExtrafloorType(const extrafloor_t *ef)
{
    return ef->definition != nullptr ? ef->definition->type_ : 0;
}

// Inserts the extrafloor into a list ordered by bottom height, before the first one whose
// bottom is higher (at the top when there is none).
void InsertByBottom(extrafloor_t *ef, extrafloor_t *&bottom, extrafloor_t *&top)
{
    extrafloor_t *higher = bottom;
    // Stepping past equal bottoms puts a new extrafloor above those already there, which keeps
    // attach order. With bottoms 0, 32 and 64 in the list, another 32 lands just before 64.
    while (higher != nullptr && higher->bottom_h <= ef->bottom_h)
        higher = higher->higher;
    ef->higher = higher;
    // With nothing higher, the new extrafloor goes on top and its lower neighbour is the old top,
    // which is null for an empty list; both end pointers are then set below.
    ef->lower = higher != nullptr ? higher->lower : top;
    if (ef->lower != nullptr)
        ef->lower->higher = ef;
    else
        bottom = ef;
    if (higher != nullptr)
        higher->lower = ef;
    else
        top = ef;
}

// The span [floor, ceiling] as a list (empty when floor >= ceiling), room for one more.
int StartGaps(std::vector<HeightGap> &gaps, float floor, float ceiling)
{
    if (gaps.size() < 2)
        gaps.resize(2);
    if (floor >= ceiling)
        return 0;
    gaps[0] = HeightGap{floor, ceiling};
    return 1;
}

// Movement gaps subtract every solid extrafloor, sight gaps skip the see-through ones, and a water
// walker's placement adds only the water among the liquids.
enum ExtrafloorChoice
{
    kEveryExtrafloor,
    kSkipSeeThrough,
    kOnlyWater,
};

bool IsChosen(const extrafloor_t *ef, ExtrafloorChoice choice)
{
    switch (choice)
    {
        case kSkipSeeThrough:
            return !(ExtrafloorType(ef) & kExtraFloorTypeSeeThrough);
        case kOnlyWater:
            return (ExtrafloorType(ef) & kExtraFloorTypeWater) != 0;
        default:
            return true;
    }
}

// Subtracts the chosen extrafloors of a list, from the bottom one up.
int SubtractExtrafloors(std::vector<HeightGap> &gaps, int count, const extrafloor_t *ef,
                        ExtrafloorChoice choice)
{
    for (; ef != nullptr; ef = ef->higher)
    {
        if (!IsChosen(ef, choice))
            continue;
        // The gaps don't overlap, so one slab can split at most one of them, and one spare slot
        // before each subtraction is enough.
        if (gaps.size() < static_cast<size_t>(count) + 1)
            gaps.resize(count + 1);
        count = SubtractFromGaps(gaps.data(), count, ef->bottom_h, ef->top_h);
    }
    return count;
}

// A sector's open spans for movement: its height range less its solid extrafloors.
int SolidGapsOfSector(const sector_t *sector, std::vector<HeightGap> &gaps)
{
    const int count = StartGaps(gaps, sector->f_h, sector->c_h);
    return SubtractExtrafloors(gaps, count, sector->bottom_ef, kEveryExtrafloor);
}

// Either sector having one of these keeps RecalcLineGaps from marking a line blocked on flat
// heights alone.
bool HasSlopeOrHeightSector(const sector_t *sector)
{
    return sector->floor_slope != nullptr || sector->ceil_slope != nullptr ||
           sector->heightsec != nullptr;
}

// A sliding door keeps its line closed until it is open far enough.
bool SlidingDoorCloses(const line_t *line)
{
    if (line->slide_door == nullptr)
        return false;
    const slider_move_t *const door = line->slider_move;
    if (door == nullptr)
        return true;
    if (door->direction >= 1 && door->opening < door->target * 0.5f)
        return true;
    if (door->direction < 0 && door->opening < door->target * 0.75f)
        return true;
    return false;
}

void StoreGaps(const std::vector<HeightGap> &work, int count, HeightGap *gaps, int16_t max_gaps,
               int16_t *gap_count)
{
    // The destination's slots were sized beforehand, so the count is checked before copying rather
    // than the array being grown.
    KRI_ASSERT(count <= max_gaps);
    if (count > 0)
        std::memcpy(gaps, work.data(), sizeof(HeightGap) * count);
    *gap_count = static_cast<int16_t>(count);
}
}  // namespace

// The ceiling is tested before the floor and the floor before the extrafloors, so a range with
// several conflicts reports the first. Touching is not overlap: against a slab from 64 to 80, the
// range 32 to 64 is free and 32 to 65 is not.
int ClassifyZRangeInSector(const sector_t *sector, float bottom_z, float top_z)
{
    if (top_z > sector->c_h)
        return kZRangeAboveCeiling;
    if (bottom_z < sector->f_h)
        return kZRangeBelowFloor;
    for (const extrafloor_t *ef = sector->bottom_ef; ef != nullptr; ef = ef->higher)
    {
        const float top = ef->top_h;
        const float bottom = ef->bottom_h;
        KRI_ASSERT(top >= bottom);
        if (top_z > bottom && bottom_z < top)
            return kZRangeInExtrafloor;
    }
    return kZRangeFree;
}

// Takes the next of the sector's preallocated slots and links it into the solid or the liquid
// list. The lists hold pointers into that slot array, so it must not move afterwards, and running
// out of slots is a fatal error.
void AttachExtrafloor(sector_t *sector, line_t *line)
{
    KRI_ASSERT(line->special);
    KRI_ASSERT(line->special->ef_.type_ & kExtraFloorTypePresent);
    KRI_ASSERT(sector->extrafloor_used <= sector->extrafloor_maximum);
    if (sector->extrafloor_used == sector->extrafloor_maximum)
        ExitWithError("INTERNAL ERROR: extrafloor overflow in sector %d\n", SectorIndex(sector));

    sector_t *const control = line->front_sector;
    const ExtraFloorDefinition *const definition = &line->special->ef_;
    const int type = definition->type_;

    extrafloor_t *const ef = sector->extrafloor_first + sector->extrafloor_used;
    sector->extrafloor_used++;
    *ef = extrafloor_t{};

    // Heights are copied from the control sector, while surfaces and properties below are pointers
    // into it. A later change of the control sector's heights therefore doesn't reach bottom_h and
    // top_h by itself.
    ef->bottom_h = control->f_h;
    const bool thick = (type & kExtraFloorTypeThick) != 0;
    if (thick)
    {
        ef->top_h = control->c_h;
        if (ef->bottom_h > ef->top_h)
            ExitWithError("Bad Extrafloor in sector #%d: z range is %1.0f / %1.0f\n",
                          SectorIndex(sector), ef->bottom_h, ef->top_h);
    }
    else
        ef->top_h = ef->bottom_h;

    if (type & kExtraFloorTypeBoomTex)
    {
        ef->bottom = &control->ceil;
        ef->top = &sector->floor;
    }
    else
    {
        ef->bottom = &control->floor;
        ef->top = thick ? &control->ceil : &control->floor;
    }

    ef->p = &control->props;
    ef->sector = sector;
    ef->definition = definition;
    ef->ef_line = line;
    // Pushed at the head, so the control sector's chain runs from the latest attached extrafloor
    // to the earliest.
    ef->ctrl_next = control->control_floors;
    control->control_floors = ef;

    // Liquids may overlap solids and each other, so they leave before the overlap check.
    if (type & kExtraFloorTypeLiquid)
    {
        InsertByBottom(ef, sector->bottom_liq, sector->top_liq);
        return;
    }

    // Classified before the insertion, since a slab already in the list would be found overlapping
    // itself. A conflict only prints a warning; the extrafloor is linked in all the same.
    switch (ClassifyZRangeInSector(sector, ef->bottom_h, ef->top_h))
    {
        case kZRangeAboveCeiling:
            PrintWarning(
                "Extrafloor with z range of %1.0f / %1.0f is stuck in sector #%d's ceiling.\n",
                ef->bottom_h, ef->top_h, SectorIndex(sector));
            break;
        case kZRangeBelowFloor:
            PrintWarning(
                "Extrafloor with z range of %1.0f / %1.0f is stuck in sector #%d's floor.\n",
                ef->bottom_h, ef->top_h, SectorIndex(sector));
            break;
        case kZRangeInExtrafloor:
            PrintWarning(
                "Extrafloor with z range of %1.0f / %1.0f is stuck in sector #%d in another "
                "extrafloor.\n",
                ef->bottom_h, ef->top_h, SectorIndex(sector));
            break;
        default:
            break;
    }
    InsertByBottom(ef, sector->bottom_ef, sector->top_ef);
}

// Walks down the sector and gives each extrafloor its region properties. A flooder uses its own
// and hands them to everything beneath it until the next flooder; a no-shade extrafloor copies the
// one directly above; the rest take the current flood, or their own if there is none. With a
// flooder at 96 and a plain slab at 32, the slab gets the flooder's properties.
void PropagateRegionProperties(sector_t *sector)
{
    sector->p = &sector->props;

    // From the top down, both lists merged by bottom height (a liquid first on equal bottoms).
    region_properties_t *flood = nullptr;
    region_properties_t *above = nullptr;
    extrafloor_t *solid = sector->top_ef;
    extrafloor_t *liquid = sector->top_liq;
    while (solid != nullptr || liquid != nullptr)
    {
        extrafloor_t *ef;
        if (solid == nullptr || (liquid != nullptr && liquid->bottom_h >= solid->bottom_h))
        {
            ef = liquid;
            liquid = liquid->lower;
        }
        else
        {
            ef = solid;
            solid = solid->lower;
        }

        region_properties_t *const own = &ef->ef_line->front_sector->props;
        const int type = ExtrafloorType(ef);
        if (type & kExtraFloorTypeFlooder)
        {
            ef->p = own;
            flood = own;
            // A flooding liquid whose bottom is at or over the ceiling fills the whole sector, so
            // it replaces the sector's own properties too. The walk goes down, so the lowest such
            // liquid wins.
            if ((type & kExtraFloorTypeLiquid) && ef->bottom_h >= sector->c_h)
                sector->p = own;
        }
        else if (type & kExtraFloorTypeNoShade)
            ef->p = above != nullptr ? above : own;
        else
            ef->p = flood != nullptr ? flood : own;
        above = ef->p;
    }
}

// Each gap is dropped, kept, trimmed or split. Removing 32 to 48 from the gap 0 to 128 leaves 0 to
// 32 and 48 to 128; a thin plane at 64 splits it into 0 to 64 and 64 to 128.
int SubtractFromGaps(HeightGap *gaps, int count, float bottom, float top)
{
    // The result is built apart because a split writes two gaps for one read, which in place would
    // overwrite the next gap before it is read.
    if (subtraction_work.size() < static_cast<size_t>(count) + 1)
        subtraction_work.resize(count + 1);
    int result = 0;
    for (int i = 0; i < count; i++)
    {
        const float lo = gaps[i].floor;
        const float hi = gaps[i].ceiling;
        if (lo >= hi)
            continue;
        if (bottom <= lo && top >= hi)
            continue;
        if (bottom >= hi || top <= lo)
        {
            subtraction_work[result++] = gaps[i];
            continue;
        }
        if (bottom > lo)
            subtraction_work[result++] = HeightGap{lo, bottom};
        if (top < hi)
            subtraction_work[result++] = HeightGap{top, hi};
    }
    if (result > 0)
        std::memcpy(gaps, subtraction_work.data(), sizeof(HeightGap) * result);
    return result;
}

// A line can end up unblocked and still have no gaps, as with a closed sliding door or a sloped
// sector, so blocked and gap_count must be read separately.
void RecalcLineGaps(line_t *line)
{
    line->blocked = true;
    line->gap_count = 0;
    const sector_t *const front = line->front_sector;
    const sector_t *const back = line->back_sector;
    if (back == nullptr)
        return;

    if (front->f_h >= back->c_h || back->f_h >= front->c_h)
    {
        if (HasSlopeOrHeightSector(front) || HasSlopeOrHeightSector(back))
            line->blocked = false;
        return;
    }

    line->blocked = false;
    if (SlidingDoorCloses(line))
        return;

    const int front_count = SolidGapsOfSector(front, front_work);
    const int back_count = SolidGapsOfSector(back, back_work);
    std::vector<HeightGap> &work = placement_work;
    // Two ordered lists of m and n gaps overlap in at most m + n - 1 places, so this is room
    // enough; the minimum of 1 covers two empty lists.
    work.resize(std::max(1, front_count + back_count));
    int count = 0;
    // Both lists ascend, so the overlaps come out in order without sorting. Front gaps 0 to 64 and
    // 80 to 128 against a back gap 32 to 96 give 32 to 64 and 80 to 96.
    for (int b = 0; b < back_count; b++)
    {
        for (int f = 0; f < front_count; f++)
        {
            const float floor = std::max(front_work[f].floor, back_work[b].floor);
            const float ceiling = std::min(front_work[f].ceiling, back_work[b].ceiling);
            if (floor < ceiling)
                work[count++] = HeightGap{floor, ceiling};
        }
    }
    StoreGaps(work, count, line->gaps, line->max_gaps, &line->gap_count);
}

void RecalcSectorGaps(sector_t *sector)
{
    for (int i = 0; i < sector->line_count; i++)
        RecalcLineGaps(sector->lines[i]);

    // The lines come first because RecalcLineGaps overwrites front_work, which is reused from here
    // on.
    std::vector<HeightGap> &work = front_work;
    int count = StartGaps(work, sector->f_h, sector->c_h);
    count = SubtractExtrafloors(work, count, sector->bottom_ef, kSkipSeeThrough);
    count = SubtractExtrafloors(work, count, sector->bottom_liq, kSkipSeeThrough);
    StoreGaps(work, count, sector->gaps, sector->max_gaps, &sector->gap_count);
}

int PickGapForSpan(const HeightGap *gaps, int count, float bottom, float top)
{
    if (count == 0)
        return -1;
    // A single gap is returned even if the object doesn't fit in it, so a caller can't take the
    // answer as proof of a fit.
    if (count == 1)
        return 0;
    for (int i = 0; i < count; i++)
    {
        if (gaps[i].floor <= bottom && top <= gaps[i].ceiling)
            return i;
    }

    // None holds the span: the nearest tall enough gap, else the nearest of all; the lower
    // gap wins ties.
    int nearest = -1, nearest_tall = -1, tall_count = 0;
    for (int i = 0; i < count; i++)
    {
        // Nearness is measured from the object's bottom to the gap's floor. For gaps 0 to 40 and
        // 100 to 200, an object from 20 to 76 is nearer the first, but needs 56 units and so gets
        // the second.
        const float distance = std::fabs(bottom - gaps[i].floor);
        if (nearest < 0 || distance < std::fabs(bottom - gaps[nearest].floor))
            nearest = i;
        if (gaps[i].ceiling - gaps[i].floor >= top - bottom)
        {
            tall_count++;
            if (nearest_tall < 0 || distance < std::fabs(bottom - gaps[nearest_tall].floor))
                nearest_tall = i;
        }
    }
    return tall_count > 0 ? nearest_tall : nearest;
}

// The returned z is the requested or resolved height and isn't clamped to the chosen gap; fitting
// the object between the written floor and ceiling is left to the caller.
float PlaceInSectorGap(const MapObject *mo, const sector_t *sector, float z, float *floor,
                       float *ceiling, float floor_offset, float ceiling_offset)
{
    const float height = mo->height;
    std::vector<HeightGap> &gaps = placement_work;
    int count = 0;
    if (sector->f_h < sector->c_h)
    {
        // The offsets may close the span at the object's position; it is still the one gap.
        if (gaps.size() < 2)
            gaps.resize(2);
        gaps[0] = HeightGap{sector->f_h + floor_offset, sector->c_h - ceiling_offset};
        count = 1;
        count = SubtractExtrafloors(gaps, count, sector->bottom_ef, kEveryExtrafloor);
        if (mo->extendedflags & kExtendedFlagWaterWalker)
            count = SubtractExtrafloors(gaps, count, sector->bottom_liq, kOnlyWater);
    }

    if (AlmostEquals(z, kOnFloorZ))
        z = sector->f_h;
    else if (AlmostEquals(z, kOnCeilingZ))
        z = sector->c_h - height;

    const int chosen = PickGapForSpan(gaps.data(), count, z, z + height);
    if (chosen < 0)
    {
        *floor = sector->f_h;
        *ceiling = sector->f_h;
        return sector->f_h;
    }
    *floor = gaps[chosen].floor;
    *ceiling = gaps[chosen].ceiling;
    return z;
}
