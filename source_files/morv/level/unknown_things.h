// The report of map things whose type no thing definition has.
//
// The thing loaders call ReportUnknownThing for every such thing; the first two of a type are
// named with their position, the third gets one closing warning and later ones are only
// counted, so a map full of one stray type does not flood the log. The level set-up empties
// the counts at every set-up before the things are placed. Main thread only.

#pragma once

#include <map>

// Counts one unknown thing of the type and warns as described above.
void ReportUnknownThing(int type, float x, float y);
// Forgets every count (the level set-up, before the things).
void ClearUnknownThings();
// Type number to the number of unknown things of it met since the last clear.
const std::map<int, int> &UnknownThingCounts();
