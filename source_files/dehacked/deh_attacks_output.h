// The attacks lump of a conversion (DDF kind 1): the close-combat attacks frame actions made
// (A_Scratch), an entry for every changed thing the base definitions hold as an attack (a
// name beginning with '*'), the player's copy of the cyberdemon's missile, and the pain
// elemental's two spawner attacks when the lost soul can no longer fly at its target.

#pragma once

// The attacks writer DehackedConvert calls after the things.
void WriteAttacks();
