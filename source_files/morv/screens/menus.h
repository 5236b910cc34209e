// The menus: the pages, option menus and message boxes shown over the game.
//
// For now it holds the open flag alone, which the level ticker reads (a single-player level
// stands still while a menu is up); the menus keep it once they are built. Main thread only.

#pragma once

extern bool menu_active;  // a page, the option menus or a message box is up
