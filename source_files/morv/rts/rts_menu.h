// The menus that trigger scripts show: a title and up to nine options, at most one menu at a
// time. While one is open no trigger runs and a single-player level stands still; the
// player's pick (1 to the option count, 0 for "none") goes to the trigger that opened it,
// whose JUMP_ON branches on it.
//
// The game responder offers every event to RtsMenuKeyEvent before the automap and the cheat
// keys; the frame draws the menu over the tips (RtsDrawOverlay); the level set-up, the end
// of a level and the deletion of the triggers close it. The menu is not saved.
//
// Main thread only.

#pragma once

#include "morv/core/game_settings.h"  // rts_menu_active: an RTS menu is open

struct InputEvent;
struct RtsParameters;
struct ShowMenuParameters;
struct rad_trigger_t;

// Opens a menu for the trigger; one must not be open already.
void RtsStartMenu(rad_trigger_t *trigger, const ShowMenuParameters &parameters);
// Closes the menu with the choice; nothing when none is open or the choice is negative, and
// a choice above the option count leaves it open.
void RtsCloseMenu(int choice);
// Closes an open menu without giving its trigger a choice (the trigger is going away).
void RtsDropMenu();
// A trigger that goes away while its menu is open: the menu stays, its choice goes nowhere.
void RtsMenuForgetTrigger(const rad_trigger_t *trigger);
// True when the event closed the menu.
bool RtsMenuKeyEvent(const InputEvent &event);
void RtsDrawMenu();

// What the open menu shows (for the autopilot's dumps); null title and 0 options when none.
const char *RtsMenuTitle();
int RtsMenuOptionCount();
const char *RtsMenuOption(int index);
int RtsMenuCurrent();

// SHOW_MENU, SHOW_MENU_LDF, MENU_STYLE and JUMP_ON.
void RtsActionShowMenu(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionMenuStyle(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionJumpOn(rad_trigger_t *trigger, RtsParameters *parameters);
