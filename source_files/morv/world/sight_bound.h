// The visibility bound: which sectors no straight line from a target's sector can reach,
// worked out from the GL nodes, so that a line-of-sight check from a looker in such a sector
// answers at once without a walk.
//
// The bound looks at the flat map only and treats every seg that lies between two different
// sectors and is not a one-sided wall as an opening, whatever its heights, flags or doors: a
// door may open and a lift may move, and no opening is ever counted shut. From the target's
// sector it follows the chains of openings that one straight line can pass, narrowing the
// line's reach at each one by the two lines that join the ends of the first opening to the
// ends of the last; every sector such a chain enters is marked seen. The level load collects
// the openings; each sector's row is made when a check first asks about a target there (a
// crowd asks about few). A sector whose search grows past a budget is seen from every
// sector, as is every sector once the level's searches together have run past theirs, or once
// most of the first sectors searched ran past their own, so that a big open map costs
// little. The bound errs only towards "may see": the walk then decides.
//
// A pair is answered blind only when both points also lie inside the convex outline of their
// own subsector (subsector_outlines.h; an object standing in the void part of its subsector's
// cell is left to the walk). Main thread only.

#pragma once

#include <cstddef>
#include <cstdint>

struct Subsector;

// What one build of the bound cost; printed in the developer log at level load.
struct SightBoundFigures
{
    int sectors = 0;
    int openings = 0;
    size_t bytes = 0;
    double milliseconds = 0;
};

// What the rows made since the level load cost (printed in the developer log when the level
// is freed).
struct SightBoundRowFigures
{
    int rows = 0;
    int rows_past_budget = 0;  // held to be seen from every sector
    double milliseconds = 0;
};

// Builds the bound for the level whose nodes, lines and sectors are in (the level set-up does
// it once the nodes are read), replacing any earlier one: the openings, and room for a row
// of each sector, made when a check first asks about a target there.
SightBoundFigures BuildSightBound();
void FreeSightBound();

// True when no sight line can join the point (x0, y0) of subsector `from` and the point
// (x1, y1) of subsector `to`: the walk would find the view shut whatever the heights. False
// when the bound is not built for the level in, or cannot tell.
bool SightBoundShutsView(const Subsector *from, float x0, float y0, const Subsector *to, float x1,
                         float y1);

// Whether the bound holds that a looker in one sector may see a target in the other (by their
// index in level_sectors); true when the bound is not built.
bool SightBoundMaySee(int looker_sector, int target_sector);
SightBoundRowFigures CountSightBoundRows();

// How many checks the bound answered since the count was reset (for the benchmark).
int64_t CountSightBoundAnswers();
void ResetSightBoundAnswerCount();
