// Scrolling wall textures and floor and ceiling flats, and conveyor pushes, including the
// scrollers a control sector drives by moving: a displacement scroller follows the control
// sector's height change since the last tic, an accelerative one its change since level
// load.
//
// The line and sector effects and the specials at level start make the records and fill
// the scrolling lists; the specials ticker runs the four scroller steps once a tic
// (ApplyLineScrollers, AdvanceScrollingLines, ApplySectorScrollers,
// AdvanceScrollingSectors). The scrolling lists name the lines and sectors whose surface
// offsets advance each tic; each holds a line or sector at most once. Everything here is
// emptied when a level's specials are prepared (ClearScrollers). Main thread only.

#pragma once

#include <vector>

class LineType;
struct line_t;
struct plane_move_t;
struct sector_t;
struct side_t;

// A scroll speed per tic becomes this much push per tic.
constexpr float kScrollPushFactor = 3.0f / 32.0f;

// Made by a line effect; a null control sector makes a plain scroller.
struct LineScroller
{
    line_t *line = nullptr;
    sector_t *control_sector = nullptr;
    const LineType *line_type = nullptr;
    line_t *source_line = nullptr;
    float right_x = 0, left_x = 0, right_y = 0, left_y = 0;  // per tic
    float offset_factor_x = 0, offset_factor_y = 0;  // a controlled offset scroller
    float vector_factor_x = 0, vector_factor_y = 0;  // a controlled vector scroller
    float last_height = 0;  // the control sector's floor + ceiling at the last tic
};

// Made by a sector effect or a sector type's flat scrolling.
struct SectorScroller
{
    sector_t *sector = nullptr;
    sector_t *control_sector = nullptr;
    const LineType *line_type = nullptr;
    line_t *source_line = nullptr;
    float floor_x = 0, floor_y = 0, ceiling_x = 0, ceiling_y = 0;  // per tic
    float push_x = 0, push_y = 0;                                  // per tic
    float last_height = 0;
};

extern std::vector<LineScroller> line_scrollers;
extern std::vector<SectorScroller> sector_scrollers;
extern std::vector<line_t *> scrolling_lines;
extern std::vector<sector_t *> scrolling_sectors;

// Appended when not yet present (also by the savegame loader).
void AddScrollingLine(line_t *line);
void AddScrollingSector(sector_t *sector);
// Adds (dx, dy) to the base scroll of the side's parts: 0 all three, else the bits 1 top,
// 2 middle, 4 bottom. Nothing without a side.
void AddSideScroll(side_t *side, int parts, float dx, float dy);
// Whether a vector scroller of these LINE_PARTS moves the right (side 0) or left (side 1)
// side of its line: the side's bits, or every side for 0.
bool VectorScrollMovesSide(int parts, int side);
// When a MOVE or BUILDSTAIRS mover completes: the accelerative scrollers it drove keep the
// speed of the distance the control sector has come since level load.
void SettleAccelScrollers(const plane_move_t *mover);

// Empties both record lists and both scrolling lists.
void ClearScrollers();

// The steps of the specials ticker, in their order.
void ApplyLineScrollers();
void AdvanceScrollingLines();
void ApplySectorScrollers();
void AdvanceScrollingSectors();
