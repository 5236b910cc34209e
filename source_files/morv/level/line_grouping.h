// Line grouping and vertex sector lists: the passes of the level set-up that complete the
// level records once the GL nodes are loaded.
//
// GroupLines gives every miniseg its sectors, every sector the list of its lines (in
// level_line_buffer) and its sound origin, and, on UDMF maps, the planes of three- and
// four-sided sectors sloped by vertex heights. BuildVertexSectorLists runs after the things
// are spawned: every vertex where three or more line ends meet lists the sectors (and the
// extrafloor control sectors) that touch it, at most 11, and every seg gets the lists of
// its two vertices. Main thread only.

#pragma once

// Fatal "GroupLines: miscounted" when a sector's lines differ from its count.
void GroupLines();
void BuildVertexSectorLists();
