/*
 * Keeps one count per type number for the whole program, and lets that count alone decide what is
 * printed.
 */
#include "morv/level/unknown_things.h"

#include "kri/message.h"

namespace
{
// Things of one type named with their position before the closing warning.
constexpr int kNamedUnknownThings = 2;

std::map<int, int> unknown_thing_counts;
}  // namespace

void ReportUnknownThing(int type, float x, float y)
{
    // A type not seen before starts at 0, so its first thing counts as 1.
    const int count = ++unknown_thing_counts[type];
    if (count <= kNamedUnknownThings)
        PrintWarning("Unknown thing type %i at (%1.0f, %1.0f)\n", type, x, y);
    else if (count == kNamedUnknownThings + 1)
        PrintWarning("More unknown things of type %i found...\n", type);
}

void ClearUnknownThings()
{
    unknown_thing_counts.clear();
}

// The reference is to the live map, so later reports and clears show through it.
const std::map<int, int> &UnknownThingCounts()
{
    return unknown_thing_counts;
}
