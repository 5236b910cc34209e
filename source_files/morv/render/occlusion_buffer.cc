// The occlusion buffer: which directions of the current view solid walls and mirrors already
// hide.

#include "morv/render/occlusion_buffer.h"

#include "kri/message.h"

namespace
{

// One hidden span of angles, both ends included, with low not above high. The list is kept
// ascending and without overlaps; the early exits of the searches depend on that.
struct OcclusionRange
{
    BAMAngle low, high;
    OcclusionRange *next, *previous;
};

// Head and tail are either both null or both set.
OcclusionRange *range_head = nullptr;
OcclusionRange *range_tail = nullptr;
OcclusionRange *free_ranges = nullptr;  // singly linked through next
// Counts nodes created with new, not nodes in use; recycling leaves it unchanged.
int nodes_allocated = 0;

OcclusionRange *TakeRange(BAMAngle low, BAMAngle high)
{
    OcclusionRange *range = free_ranges;
    if (range != nullptr)
    {
        free_ranges = range->next;
    }
    else
    {
        range = new OcclusionRange;
        nodes_allocated++;
    }
    range->low = low;
    range->high = high;
    range->next = range->previous = nullptr;
    return range;
}

// The range must be unlinked first, because its next pointer is reused for the free list here.
void FreeRange(OcclusionRange *range)
{
    range->next = free_ranges;
    free_ranges = range;
}

void UnlinkRange(OcclusionRange *range)
{
    if (range->previous != nullptr)
        range->previous->next = range->next;
    else
        range_head = range->next;
    if (range->next != nullptr)
        range->next->previous = range->previous;
    else
        range_tail = range->previous;
}

void LinkRangeBefore(OcclusionRange *range, OcclusionRange *place)
{
    range->next = place;
    range->previous = place->previous;
    if (place->previous != nullptr)
        place->previous->next = range;
    else
        range_head = range;
    place->previous = range;
}

void AppendRange(OcclusionRange *range)
{
    range->previous = range_tail;
    range->next = nullptr;
    if (range_tail != nullptr)
        range_tail->next = range;
    else
        range_head = range;
    range_tail = range;
}

}  // namespace

// Moves the whole list to the free list in one step by joining its tail to the old free head,
// whatever its length. The stale previous pointers do no harm, as TakeRange resets both links.
void ClearOcclusion()
{
    if (range_head == nullptr)
        return;
    range_tail->next = free_ranges;
    free_ranges = range_head;
    range_head = range_tail = nullptr;
}

void InsertOcclusionRange(BAMAngle low, BAMAngle high)
{
    for (OcclusionRange *range = range_head; range != nullptr; range = range->next)
    {
        // The order is ascending, so the first range starting beyond high marks the place for the
        // new one.
        if (high < range->low)
        {
            LinkRangeBefore(TakeRange(low, high), range);
            return;
        }
        if (range->high < low)
            continue;

        // Overlap or contact: widen this range and swallow every following one it reaches.
        if (low < range->low)
            range->low = low;
        if (high > range->high)
            range->high = high;
        // Sharing a single angle is enough to merge, but ranges that merely adjoin, such as 10..19
        // and 20..29, stay separate.
        while (range->next != nullptr && range->high >= range->next->low)
        {
            OcclusionRange *swallowed = range->next;
            if (swallowed->high > range->high)
                range->high = swallowed->high;
            UnlinkRange(swallowed);
            FreeRange(swallowed);
        }
        return;
    }
    // Reached when the list is empty or every range ends before low.
    AppendRange(TakeRange(low, high));
}

void OccludeAngleRange(BAMAngle low, BAMAngle high)
{
    // The unsigned difference gives the span even across 0: from 0xF0000000 to 0x10000000 it is
    // 0x20000000.
    KRI_ASSERT((BAMAngle)(high - low) < kBAMAngle180);
    if (high >= low)
    {
        InsertOcclusionRange(low, high);
        return;
    }
    // A span through 0 is stored as two ranges, one ending at the top of the circle and one
    // starting at 0, so no stored range ever wraps.
    InsertOcclusionRange(low, 0xFFFFFFFFu);
    InsertOcclusionRange(0, high);
}

bool IsAngleRangeOccluded(BAMAngle low, BAMAngle high)
{
    KRI_ASSERT((BAMAngle)(high - low) < kBAMAngle180);
    if (low <= high)
    {
        for (const OcclusionRange *range = range_head; range != nullptr; range = range->next)
        {
            // One range has to cover the whole span, since stored ranges never overlap.
            if (range->low <= low && range->high >= high)
                return true;
            // This range ends beyond low without covering the span, and all later ones start even
            // further on, so the search can stop.
            if (low < range->high)
                return false;
        }
        return false;
    }

    // Wrapping through 0: the part up to the top of the circle and the part from 0.
    for (const OcclusionRange *range = range_head; range != nullptr; range = range->next)
    {
        // The upper part is hidden only by a range that reaches the very top of the circle; the
        // lower part then needs a range starting at exactly 0.
        if (range->low <= low && range->high == 0xFFFFFFFFu)
        {
            for (const OcclusionRange *first = range_head; first != nullptr; first = first->next)
            {
                if (first->low != 0)
                    return false;
                if (first->high >= high)
                    return true;
                if (first->high != 0)
                    return false;
            }
            return false;
        }
        if (low < range->high)
            return false;
    }
    return false;
}

int OcclusionRangeCount()
{
    int count = 0;
    for (const OcclusionRange *range = range_head; range != nullptr; range = range->next)
        count++;
    return count;
}

int OcclusionNodesAllocated()
{
    return nodes_allocated;
}

// Positions count from 0 in ascending order of angle. Past the end the result is false and both
// outputs keep their values.
bool GetOcclusionRange(int position, BAMAngle *low, BAMAngle *high)
{
    const OcclusionRange *range = range_head;
    for (; range != nullptr && position > 0; range = range->next)
        position--;
    if (range == nullptr)
        return false;
    *low = range->low;
    *high = range->high;
    return true;
}
