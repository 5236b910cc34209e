// The trigger scripts' side of the RTS seams (level/rts_seams.h).

#pragma once

// Puts the reader's, the runner's, the menu's and the tip slots' routines behind the RTS
// seams. RtsStartup runs it; tests that drive the game's lower layers with the trigger
// scripts present run it too.
void BindRtsSeams();
