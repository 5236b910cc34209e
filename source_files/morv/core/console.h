// The console: the text window over the game that takes typed commands.
//
// For now it holds the open flag alone, which the level ticker reads (the level stands still
// while the console is open); the console itself keeps it once it is built. Main thread only.

#pragma once

extern int console_visible;  // 0 closed, 1 open
