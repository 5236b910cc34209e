// The menus that trigger scripts show.
//
// For now it holds the shown flag alone, which the level ticker reads (a single-player level
// stands still while one is up); it stays false until the trigger runtime shows menus.
// Main thread only.

#pragma once

extern bool rts_menu_active;  // an RTS menu is shown
