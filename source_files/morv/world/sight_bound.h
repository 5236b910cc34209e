// The visibility bound: which pairs of sectors no sight line can ever join, worked out once at
// level load from the GL nodes, so that a line-of-sight check between two such sectors answers
// at once without a walk.
//
// The bound looks at the flat map only and treats every seg that lies between two different
// sectors and is not a one-sided wall as an opening, whatever its heights, flags or doors: a
// door may open and a lift may move, and no opening is ever counted shut. From each sector it
// follows the chains of openings that one straight line can pass, narrowing the line's reach
// at each one by the two lines that join the ends of the first opening to the ends of the
// last; every sector such a chain enters is marked seen. A sector whose search grows past a
// budget sees every sector, as does every sector left once the level's whole search has run
// past its own budget, or once most of the first sectors searched ran past theirs, so that
// the load of a big open map stays short. The matrix is made symmetric, so a pair counts
// blind only when neither side can see the other. The bound errs only towards "may see": the
// walk then decides.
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
    int sectors_past_budget = 0;
    size_t bytes = 0;
    double milliseconds = 0;
};

// Builds the bound for the level whose nodes, lines and sectors are in (the level set-up does
// it once the nodes are read), replacing any earlier one.
SightBoundFigures BuildSightBound();
void FreeSightBound();

// True when no sight line can join the point (x0, y0) of subsector `from` and the point
// (x1, y1) of subsector `to`: the walk would find the view shut whatever the heights. False
// when the bound is not built for the level in, or cannot tell.
bool SightBoundShutsView(const Subsector *from, float x0, float y0, const Subsector *to, float x1,
                         float y1);

// Whether the bound holds the two sectors (by their index in level_sectors) as able to see
// each other; true when the bound is not built.
bool SightBoundMaySee(int sector_a, int sector_b);

// How many checks the bound answered since the count was reset (for the benchmark).
int64_t CountSightBoundAnswers();
void ResetSightBoundAnswerCount();
