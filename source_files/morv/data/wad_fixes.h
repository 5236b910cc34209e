// WAD fixes: repair packages for published WADs with known faults.
//
// A WAD is recognised by the MD5 of its directory through the WAD fix definitions read from
// the program's own package (ddf/wad_fix_definitions.h); the Doom II BFG Edition IWAD by its
// lumps MAP33 and DMENUPIC. The fix is an MPK package in the folder "morv_fixes" of the game
// folder, queued as a pending data file so that it is processed right after the WAD and its
// lumps and files win over the WAD's. A missing package is a warning; the WAD is then used
// unrepaired.
//
// The data-file processing calls ApplyWadFixes once for every WAD, right after its directory
// is read.

#pragma once

class DataFile;

// df must have its WAD contents; queues at most one fix package.
void ApplyWadFixes(DataFile *df);
