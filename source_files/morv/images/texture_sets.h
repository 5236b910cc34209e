// Texture sets: the wall textures of every WAD's PNAMES and TEXTURE1/TEXTURE2 lumps.
//
// InitializeTextures runs once at start-up after the flats: it reads one TextureSetRecord
// per WAD that has texture lumps (TEXTURE1's records, then TEXTURE2's) and hands the newest
// definition of each name to the image code, which composes the pixels when a texture is
// first drawn. Every record and patch list is checked against its lump before it is read, so
// no damaged directory is read outside the lump. The animation set-up finds FIRST..LAST
// texture ranges in the sets. The definitions live until FreeTextureSets (the full image
// flush); the image records point at them. Main thread only.

#pragma once

#include <vector>

struct TextureDefinition;

// The textures of one WAD, in lump order.
struct TextureSetRecord
{
    std::vector<TextureDefinition *> textures_;  // owned; a slot may be null
    int total_textures_ = 0;
};

// In data-file order; an entry is null once FreeTextureSets has freed it.
extern std::vector<TextureSetRecord *> texture_sets;

// The lumps a WAD's textures are read from; -1 when absent.
struct WadTextureLumps
{
    int palette = -1;
    int pnames = -1;
    int texture1 = -1;
    int texture2 = -1;
};

// "Initializing Textures..."; with no texture at all a warning and "MORVTEX". A directory
// entry outside its lump ("InitializeTextures: bad texture directory entry ...") and a
// texture of a size the pixel code cannot draw are refused with a warning naming them and
// their lump, the lump's good entries kept; a zero width is fatal.
void InitializeTextures();

// Leaves `lumps` untouched for a data file without WAD contents. A WAD with texture lumps
// but no PNAMES (or PLAYPAL) takes the one of the nearest earlier WAD that has it.
void GetTextureLumpsForWad(int file, WadTextureLumps *lumps);

// The newest set holding `start` and, after it, `end` (case-blind), with their positions in
// it; -1 when no set holds the range.
int FindTextureSequence(const char *start, const char *end, int *start_offset, int *end_offset);
const char *GetTextureNameInSet(int set, int offset);

// Frees every definition and set; the list keeps its (now null) entries.
void FreeTextureSets();

// The TX_ lumps as standalone textures, then the HI_ lumps and the packages' hires folders
// as replacements, data file by data file.
void AddStandaloneAndHiresTextures();
