// Level loading for the node builder: the geometry of one level of the source WAD read into
// the builder's records (from Doom-format lumps or a UDMF TEXTMAP), then cleaned up.
//
// LoadBuilderLevel runs the whole sequence for the level number given; the steps are
// exposed for the build stages and tests. The current level (bsp_misc.h) must be set before
// any reader runs; the records live until FreeBuilderLevel. Bad data is fatal ("VXBSP: ..."),
// missing Doom lumps are not (the level is then empty or partial).

#pragma once

#include "vxbsp/bsp_records.h"

namespace vxbsp
{
// Makes level `level_number` of cur_wad the current level and loads it: the readers, the
// "Loaded" debug line, then pruning, overlap detection and the line tips.
void LoadBuilderLevel(int level_number);

// Doom-format readers, in the order they must run.
void LoadDoomVertices();
void LoadDoomSectors();
void LoadDoomSidedefs();
void LoadDoomLinedefs();

// The TEXTMAP subset: vertices, sectors, sidedefs and linedefs.
void LoadUDMFLevel();

// Shared by both formats: the sidedef a linedef's side number binds to (kNoSideNumber for
// none; see BindLinedefSide), and the linedef fields that follow from its ends and sides
// (used vertices, zero length, sided_line_count, self-reference).
BuilderSidedef *BindBuilderSidedef(int number, bool is_right);
void FinishBuilderLinedef(BuilderLinedef *line);

// Clean-up steps, in this order.
void PruneVerticesAtEnd();
void DetectOverlappingVertices();
void DetectOverlappingLines();
// Sets level_lines_meet (bsp_misc.h).
void DetectMeetingLines();
// Sets each sector's faces_void_.
void MarkSectorsFacingVoid();
void BuildLineTips();

// A map vertex near `first`, moved in steps of one unit towards `second` until it rounds to
// another whole-unit position.
BuilderVertex *NewVertexDegenerate(const BuilderVertex *first, const BuilderVertex *second);

}  // namespace vxbsp
