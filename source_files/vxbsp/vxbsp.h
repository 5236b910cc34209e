// VXBSP, the node builder: its entry points for the data-file code, and the rule that binds
// linedef side numbers to sidedefs, shared with the level loader.
//
// The data-file code drives a build in this order: InitBuildSettings, OpenInputWad (or
// OpenInputWadFromMemory), CreateNodeCacheWad, the level builds for every level number
// below CountInputLevels, FinishNodeCacheWad, CloseNodeWads. Every failure is fatal with a
// message beginning "VXBSP: ". One build runs at a time, on the main thread.
//
// The builder cannot call the program, so the program registers the start-up screen's
// message list (SetNodeBuilderStartupMessageHook) before the first build.

#pragma once

class File;

// Resets the settings: compression on, split cost factor 11.
void InitBuildSettings();
// Opens the source WAD at the path; fatal "VXBSP: Cannot open file: %s\n".
void OpenInputWad(const char *path);
// Opens the source WAD over an open File (a WAD inside a package), which stays the
// caller's; fatal "VXBSP: Cannot open file from memory: %s\n".
void OpenInputWadFromMemory(const char *path, File *file);
// Creates the node file at the path holding the empty lump "XG_START";
// fatal "VXBSP: Cannot create file: %s\n".
void CreateNodeCacheWad(const char *path);
// Levels of the open source WAD; 0 when none is open.
int CountInputLevels();
// The level build (load the level, build its tree, save its node lump, free its records)
// joins here together with the partition search.
// Adds the empty lump "XG_END" to the node file.
void FinishNodeCacheWad();
// Closes and deletes the source and the node file objects.
void CloseNodeWads();

// Receives each "Building nodes for %s\n" line; null drops them.
using NodeBuilderStartupMessageHook = void (*)(const char *text);
void SetNodeBuilderStartupMessageHook(NodeBuilderStartupMessageHook hook);

// ---- Binding linedef side numbers ---------------------------------------------------------

// The side number that stands for "no sidedef" (0xFFFF in Doom-format LINEDEFS).
constexpr int kNoSideNumber = -1;

// How a side number was bound; the level loader warns for the last two.
enum LinedefSideBinding
{
    kSideAsNumbered,    // the number names a sidedef
    kSideAbsent,        // a left side given as none: the linedef has no back side
    kSideMissingRight,  // a right side given as none: bound to sidedef 0
    kSideOutOfRange,    // a number outside the sidedefs: bound to the last sidedef
};

struct BoundSide
{
    int sidedef;  // index into the level's sidedefs, -1 for none
    LinedefSideBinding binding;
};

// The one rule by which both the level loader and the node builder turn a linedef's side
// number into a sidedef, so that the nodes never name a side the loader lacks: a missing
// right side becomes sidedef 0, a number outside the sidedefs the last sidedef, and a
// missing left side none. With no sidedefs at all nothing can be bound (-1).
BoundSide BindLinedefSide(int number, bool is_right, int sidedef_count);
