// WAD directories and lumps.
//
// Every WAD data file (IWAD, PWAD, node cache WAD, WAD inside a package) is read once by
// ProcessWad: its directory entries join the one global lump list (a lump's number is its
// place in lump_info), its namespaces and special lumps are recorded in a WadInfo hung on the
// DataFile, and the lumps that carry definitions or scripts are queued. Lookups by name go
// through a name-sorted index: among lumps of one name the newest data file wins, within it
// the higher lump kind, then the lump stored further into the file.
//
// Rules for callers:
// - Lump numbers never change once given; nothing is removed before the program ends.
// - Buffers from W_ReadLump are new arrays with a NUL after the data; free with delete[].
// - A directory that does not fit its file is fatal; entries pointing outside the file are
//   skipped with a warning, so no read ever leaves the file.
// Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddf/kinds.h"

class DataFile;
class File;

constexpr int kWadHeaderSize = 12;
constexpr int kWadDirectoryEntrySize = 16;
constexpr int kLumpNameLength = 8;

// How the WAD reader classified a lump.
enum LumpKind : int32_t
{
    kLumpNormal = 0,   // every other lump, and UMAPINFO
    kLumpMarker = 3,   // namespace markers and S_SKIN lumps
    kLumpWadTex = 6,   // PLAYPAL, PNAMES, TEXTURE1, TEXTURE2
    kLumpDDFRTS = 10,  // DDF and RTS lumps, DEHACKED, COALHUDS, LUAHUDS, ANIMATED, SWITCHES
    kLumpTx = 14,      // inside TX_START..TX_END
    kLumpColmap = 15,  // inside C_START..C_END
    kLumpFlat = 16,    // inside F_START..F_END
    kLumpSprite = 17,  // inside S_START..S_END
    kLumpPatch = 18,   // inside P_START..P_END
    kLumpHiRes = 19,   // inside HI_START..HI_END
    kLumpXGL = 20,     // inside XG_START..XG_END (node cache lumps)
};

struct LumpInfo
{
    char name[kLumpNameLength + 1];  // upper-cased (a-z only), NUL-terminated
    int32_t position;
    int32_t size;
    int32_t file;  // index in data_files
    LumpKind kind;
};

// One WAD's contents. Lists hold lump numbers in directory order; -1 marks an absent lump.
class WadInfo
{
public:
    WadInfo();

    std::vector<int> sprite_lumps_;  // sorted by LumpNameLess after reading
    std::vector<int> flat_lumps_;
    std::vector<int> patch_lumps_;
    std::vector<int> colormap_lumps_;
    std::vector<int> tx_lumps_;
    std::vector<int> hires_lumps_;
    std::vector<int> xgl_lumps_;
    std::vector<int> level_markers_;
    std::vector<int> skin_lumps_;
    int ddf_lumps_[kTotalDDFKinds];  // one per DDF kind number
    int palette_lump_;
    int pnames_lump_;
    int texture1_lump_;
    int texture2_lump_;
    std::vector<int> dehacked_lumps_;  // those of non-zero size
    int coal_huds_lump_;
    int lua_huds_lump_;
    int umapinfo_lump_;
    int animated_lump_;
    int switches_lump_;
    std::string md5_string_;  // MD5 of the raw directory, 32 lower-case hex digits
};

extern std::vector<LumpInfo> lump_info;
extern std::vector<int> sorted_lump_index;

// WAD reading. df->file_ must be open; file_index is df's place in data_files.
void ProcessWad(DataFile *df, int file_index);
void ProcessDehackedLumps(DataFile *df);
void FreeWadInfo(DataFile *df);

// Order of the name index: name, then newer file, then higher kind, then later position.
bool LumpNameLess(int a, int b);

// Lookups by name; a name over 8 characters is absent (after a debug line). -1 when absent.
int FindSortedLumpPosition(const char *name);  // name already upper case
int CheckLumpNumberForName(std::string_view name);
int CheckFileIndexForLumpName(std::string_view name);
int GetLumpNumberForName(std::string_view name);         // absent is fatal
int CheckImageLumpNumberForName(std::string_view name);  // newest of kind 0, 17 or 18
int CheckNodeLumpNumberForName(std::string_view name);   // newest of kind 20
int CheckLevelLumpNumberForName(std::string_view name);  // newest of any kind but 20
int CheckPatchLumpNumberForName(std::string_view name);  // takes up to 10 characters

// Lookups by number.
bool IsLumpIndexValid(int lump);
bool IsLumpNamed(int lump, const char *name);  // case counts
int GetLumpLength(int lump);                   // a bad number is fatal
LumpKind GetLumpKind(int lump);
int GetDataFileIndexForLump(int lump);
int FindPaletteLumpForLump(int lump);  // the newest PLAYPAL, -1 when none; lump must be valid
const char *GetLumpNameForNumber(int lump);

// Per data file: null when the data file has no WAD contents.
const std::vector<int> *GetSpriteLumpsOfFile(int file);
const std::vector<int> *GetFlatLumpsOfFile(int file);
const std::vector<int> *GetPatchLumpsOfFile(int file);
bool WadHasLevelMarker(const WadInfo *wad, const char *name);
// True when any loaded WAD holds a level marker of that name (upper case).
bool AnyWadHasLevelMarker(const char *name);

// Reading. A short read is fatal.
uint8_t *W_ReadLump(int lump, int *length = nullptr);
uint8_t *W_ReadLumpByName(std::string_view name, int *length = nullptr);
std::string LoadLumpAsString(int lump);
std::string LoadLumpAsStringByName(std::string_view name);
File *OpenLumpAsFile(int lump);  // a window on the WAD's file; the caller owns it
File *OpenLumpAsFileByName(std::string_view name);

// A 32-bit little-endian integer of a WAD header or directory entry.
int32_t ReadLittleInt32(const uint8_t *bytes);

// "LUMP in file.wad": how messages and queues name a lump of a data file.
std::string LumpSourceName(int lump, const DataFile *df);
