// The 45 tip slots of the RTS: short texts or pictures that trigger scripts put on the screen
// for a while, each slot with its own place, alignment, colour and translucency, which
// scripts change and fade.
//
// RtsStartup and RtsClearTipSlots (trigger deletion, before a savegame's slots are read)
// reset every slot from the default style of its index modulo 15; the game ticker counts the
// slots down once a tic (RtsTickTipSlots); the frame draws them over the level after the HUD
// (RtsDrawOverlay, which also draws an open RTS menu). A slot owns its text; its colour text
// points into the default styles or a script's record, which live for the run. The slot
// records (drawtip_t, tip_slots) are in level/rts_records.h, where the savegame reads them.
//
// Main thread only.

#pragma once

#include "morv/level/rts_records.h"

struct RtsParameters;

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
