// The menus: the pages, option menus and message boxes shown over the game.
//
// For now it holds the open flag, which the level ticker reads (a single-player level stands
// still while a menu is up), and the quit without a question that the console's "quit now"
// uses; the pages and message boxes join here once they are built. Main thread only.

#pragma once

extern bool menu_active;  // a page, the option menus or a message box is up

// "Saving system defaults...", the configuration file written, "Exiting...", and the
// application state becomes the quit request alone (the main loop ends).
void QuitImmediately();
