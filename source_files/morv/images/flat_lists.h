// Flat lists: one flat image per flat name of every WAD, and the flat ranges of animations.
//
// InitializeFlats runs once at start-up after every data file is processed: it gathers the
// F_START..F_END lumps of all WADs and makes one image per name, the newest data file (and
// within one WAD the later lump) winning. FindFlatSequence serves the animation set-up,
// which looks a FIRST..LAST range up in one WAD's own flat list. Main thread only.

#pragma once

#include <vector>

// "InitializeFlats..."; with no flat at all a warning and the fallback flat "MORVFLAT".
void InitializeFlats();

// The lump numbers of every data file's flats, in data-file order, with every lump but the
// last of each name (sorted by name, then lump number) replaced by -1.
std::vector<int> GatherNewestFlatLumps();

// The index of the newest data file whose flat list holds `start` and, after it, `end`
// (first 8 characters, case-blind); their positions in that list go to start_offset and
// end_offset. -1 when no data file holds the range.
int FindFlatSequence(const char *start, const char *end, int *start_offset, int *end_offset);
