// GL node loading: the level's XGL3 or ZGL3 node lump (written by the node builder into the
// WAD's node cache file) read into level_gl_vertexes, level_segs, level_subsectors and
// level_nodes, with every seg and subsector completed, a sector for every subsector and the
// root set; after line grouping, the subsectors bounded only by self-referencing lines get
// the sector seen through them.
//
// The map's vertices, sectors, sides and lines must exist. Every count and index of the
// lump is checked against the lump's size and against its array: a lump that does not fit
// ends the load with a fatal "LoadXGL3Nodes: ..." or "Bad GWA file: ..." message, never a
// read or write outside the lump or the arrays. Progress lines go to the debug file. Main
// thread only.

#pragma once

#include <cstdint>

// Reads the node lump (the level's lump in the node-file namespace).
void LoadXGL3Nodes(int lump);
// The same from the lump's bytes (magic included); the bytes are not kept.
void LoadXGL3NodesFromBytes(const uint8_t *data, int length);

// After GroupLines: deep-water subsectors (step 14 of the set-up).
void ResolveDeepWaterSubsectors();
