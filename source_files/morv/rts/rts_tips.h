// The 45 tip slots of the RTS: short texts or pictures that trigger scripts put on the screen
// for a while, each slot with its own place, alignment, colour and translucency, which
// scripts change and fade.
//
// RtsStartup and RtsClearTipSlots (trigger deletion, before a savegame's slots are read)
// reset every slot from the default style of its index modulo 15; the game ticker counts the
// slots down once a tic (RtsTickTipSlots); the frame draws them over the level after the HUD
// (RtsDrawOverlay, which also draws an open RTS menu). A slot owns its text; its colour text
// points into the default styles or a script's record, which live for the run.
//
// Main thread only.

#pragma once

#include <cstdint>

#include "kri/colour.h"

class Image;
struct RtsParameters;
struct rad_trigger_t;

constexpr int kMaximumTipSlots = 45;

// The look of a slot, as the tip-property commands set it.
struct TipProperties
{
    int32_t slot_num = 0;  // the slot's own index
    float x_pos = 0.5f;    // fractions of the 320 x 200 frame
    float y_pos = 0.5f;
    int32_t left_just = 0;          // non-zero: left-aligned at x; 0: centred on x
    const char *colour = nullptr;   // "#RRGGBB" or a colourmap name; empty for none
    float translucency = 1.0f;      // the alpha now
    int32_t fade_time = 0;          // of the record; slots do not read it
};

struct drawtip_t
{
    TipProperties p;
    int32_t delay = -1;  // tics left to show; -1: the slot is off
    bool dirty = false;  // changed by a script: the next drawing derives the colour again
    char *tip_text = nullptr;        // owned
    Image *tip_graphic = nullptr;    // drawn instead of the text
    bool playsound = false;          // the tip sound at the next drawing
    float scale = 0.0f;
    PackedColour color = kPackedColourNone;
    int32_t fade_time = 0;  // tics left of a translucency fade
    float fade_target = 0.0f;
};

extern drawtip_t tip_slots[kMaximumTipSlots];

void RtsResetTipSlots();  // the start-up reset; texts are not released
void RtsClearTipSlots();  // releases every text, then resets
void RtsTickTipSlots();   // once a game tic in a level
void RtsDrawTipSlots();
// The frame's RTS layer: the tips unless the automap is shown, then an open menu.
void RtsDrawOverlay();

// TIP, TIP_LDF, TIP_GRAPHIC and the tip-property commands.
void RtsActionTip(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionTipProperties(rad_trigger_t *trigger, RtsParameters *parameters);

// In a game of more than one player, whether the console player helped fire the trigger
// (tips and menus of triggers fired only by others are not shown).
bool RtsConsolePlayerFired(const rad_trigger_t *trigger);
