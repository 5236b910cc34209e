// The automap's state and everything that changes it: the top-down line map of the current
// level, open or closed, with its position, zoom, mode switches, marks and colours.
//
// Level loading sets the map up for each level (PrepareAutomapForLevel); the game flow offers
// a level's input events to HandleAutomapInput, runs TickAutomap once per game tic and resets
// the map between levels (ResetAutomap). HUD scripts change colours and modes through
// SetAutomapColor, QueryAutomapState, ApplyAutomapState and SetAutomapArrowStyle. Drawing is
// automap_drawing.h. Map coordinates are the level's own units, x east and y north.
// Main thread only.

#pragma once

#include <cstdint>

#include "morv/core/console_variable.h"
#include "morv/core/screen_flags.h"
#include "morv/core/screen_seams.h"
#include "morv/flow/automap_state.h"
#include "morv/screens/cheats.h"

struct InputEvent;

constexpr float kAutomapSmallestZoom = 0.5f;
constexpr float kAutomapLargestZoom = 100.0f;

// Indexes of AutomapState::colours.
enum AutomapColour : int
{
    kAutomapColourGrid = 0,
    kAutomapColourPlain = 1,        // all-map power lines, cheat lines without a height change
    kAutomapColourWall = 2,         // one-sided walls, secret lines
    kAutomapColourStep = 3,         // floor change up to 24 units
    kAutomapColourHighStep = 4,     // floor change over 24 units, extrafloor differences
    kAutomapColourCeiling = 5,      // ceiling change, sliding doors
    kAutomapColourSecret = 6,       // secret lines while the cheat shows all lines
    kAutomapColourPlayer = 7,       // player arrows
    kAutomapColourMonster = 8,      // live monsters
    kAutomapColourDeadMonster = 9,  // dead monsters
    kAutomapColourItem = 10,        // things with the SPECIAL flag
    kAutomapColourMissile = 11,
    kAutomapColourThing = 12,  // every other thing
};

// Bits of QueryAutomapState and ApplyAutomapState (hud.automap_option n is bit n - 1).
enum AutomapModeBit : int
{
    kAutomapModeGrid = 1,
    kAutomapModeAllMap = 2,  // unseen lines as with the all-map power; never reported
    kAutomapModeShowAllLines = 4,
    kAutomapModeShowAllThings = 8,
    kAutomapModeFollow = 16,
    kAutomapModeRotate = 32,
    kAutomapModeHideLines = 64,
};

extern CheatSequence automap_cheat_sequence;  // "wosk"

extern ConsoleVariable automap_gridsize;          // 16..1024; at least 4 is used
extern ConsoleVariable automap_keydoor_text;      // 0 none, 1 text labels, 2+ key sprites
extern ConsoleVariable automap_debug_collisions;  // things drawn as their collision boxes

// Binds PrepareAutomapForLevel and ResetAutomap (screen_seams.h).
// PrepareAutomapForLevel: level loading after each level is built, and the first opening
// after ResetAutomap: marks emptied, bounds and centre from the level's vertices (none: centre
// 0, 0 and a negative size), line lists reserved, zoom 2 when it is 0. Reads the "wosk"
// sequence the first time.
// ResetAutomap: closes the map; the next opening re-reads the level's bounds.
// With the ones above, by one call:
void BindAutomapSeams();
// Binds TickAutomap (once per game tic in a level; only while open) and HandleAutomapInput
// (screen_seams.h): true when the event was used; key ups and unused keys go on to other
// handlers.

// hud.automap_color: index 0..12, anything else an internal error.
void SetAutomapColor(int index, uint32_t colour);
void SetAutomapArrowStyle(int style);  // 0 or 1; other values ignored
// Every switch but the all-map effect, and the zoom.
void QueryAutomapState(int *bits, float *zoom);
// All seven switches from the bits, and the zoom.
void ApplyAutomapState(int bits, float zoom);
