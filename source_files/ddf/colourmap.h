// Colourmaps: named sets of 256-byte palette-index tables, or a plain GL colour.
//
// colmap.ddf texts (kind ColourMaps, lump DDFCOLM) fill `colourmaps`; the raw colourmap lumps
// of a WAD and the colourmap files of packages become colmap.ddf text through
// DDFTranslateColourmapLump, which the data-file layer calls with each lump's name and size.
// Sectors, lines, levels, fonts, styles and things name colourmaps (DDFMainGetColourmap);
// the renderer reads the tables lazily into cache_ and computes colour_.
//
// Colourmaps live for the run and never move in memory; level loading may add its own.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddf/definition_list.h"
#include "kri/colour.h"

class ColourmapShader;

enum ColourmapSpecial : int32_t
{
    kColourSpecialNoFlash = 0x1,  // not brightened by the light amplification effect
    kColourSpecialWhiten = 0x2,   // text colourmaps: the source is whitened first
};

constexpr int kColourmapTableSize = 256;  // bytes of one table

class Colourmap
{
public:
    void SetDefaults();  // every member but the name; the tables are freed

    std::string name_;
    std::string lump_;
    int32_t lump_index_ = -1;  // -1 none
    std::string pack_name_;    // a package file path
    int32_t start_ = 0;        // first table used
    int32_t length_ = 0;       // number of tables
    int32_t special_ = 0;      // ColourmapSpecial bits
    PackedColour gl_color_ = kPackedColourNone;
    PackedColour colour_ = kPackedColourNone;  // computed by the renderer on first use
    // length_ x 256 bytes from byte start_ x 256 of the source, filled by the renderer.
    std::vector<uint8_t> cache_;
    ColourmapShader *shader_ = nullptr;  // made by the renderer
};

class ColourmapContainer : public DDFDefinitionList<Colourmap>
{
public:
    // The oldest colourmap of that name; null for a null or empty name or none.
    Colourmap *FindByName(const char *name) const { return FindOldest(name); }
};

extern ColourmapContainer colourmaps;

void DDFReadColourmaps(const std::string &text);
void DDFColmapInit();  // deletes every colourmap

// Value parsers: SPECIAL (int32_t ColourmapSpecial bits) and a colourmap name as used by
// other kinds (const Colourmap *; an unknown name is fatal).
void DDFColmapGetSpecial(const char *contents, void *storage);
void DDFMainGetColourmap(const char *contents, void *storage);

// Turns one raw colourmap lump or package file into colmap.ddf text; false (and no text)
// when it is too small or its name or path cannot be written into DDF (both with a warning).
// package_path is null for a lump; lump_number is -1 for a package file.
bool DDFConvertColourmapLump(const std::string &name, int size, const char *package_path,
                             int lump_number, std::string &text);
// Converts, writes the text to the debug file and queues it under the package path (or the
// name when there is none).
void DDFTranslateColourmapLump(const std::string &name, int size, const char *package_path,
                               int lump_number);
