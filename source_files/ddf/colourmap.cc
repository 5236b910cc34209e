// Colourmaps: the container, the colmap.ddf reader and the raw lump converter.

#include "ddf/colourmap.h"

#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/lump_text.h"
#include "ddf/reader.h"
#include "ddf/sources.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Holds the colourmap list and fills it from colmap.ddf text. DDFReadText drives the entry
// callbacks in the order start, fields, finish, and they share current_colmap, which is set by the
// start and cleared by the finish. Raw lumps take a detour: they are converted into a small
// colmap.ddf text and queued as a source, so they follow the same syntax and the same checks as
// written entries.
ColourmapContainer colourmaps;

namespace
{
// Raw lumps of this size or more hold the 32 tables of a Doom COLORMAP (and maybe more).
constexpr int kRawColourmapLimit = 8192;
constexpr int kRawColourmapTables = 32;

Colourmap *current_colmap = nullptr;

// The number of tables a raw lump of that size gives.
int RawColourmapTables(int size)
{
    // A 1000-byte lump gives 3 tables, with the last 232 bytes unused, and one of 8704 bytes gives
    // 32 although 34 would fit. Sizes under 256 would give 0, which the converter rules out
    // beforehand.
    return (size < kRawColourmapLimit) ? size / kColourmapTableSize : kRawColourmapTables;
}

// Each parser writes through an untyped pointer, so it must suit the type of the member beside it.
// The null row ends the walk in DDFParseCommand.
const DDFCommand kColmapCommands[] = {
    {"LUMP", DDFMainGetLumpName, DDF_MEMBER(Colourmap, lump_), nullptr},
    {"LUMP_INDEX", DDFMainGetInteger, DDF_MEMBER(Colourmap, lump_index_), nullptr},
    {"PACK", DDFMainGetString, DDF_MEMBER(Colourmap, pack_name_), nullptr},
    {"START", DDFMainGetInteger, DDF_MEMBER(Colourmap, start_), nullptr},
    {"LENGTH", DDFMainGetInteger, DDF_MEMBER(Colourmap, length_), nullptr},
    {"SPECIAL", DDFColmapGetSpecial, DDF_MEMBER(Colourmap, special_), nullptr},
    {"GL_COLOUR", DDFMainGetRGB, DDF_MEMBER(Colourmap, gl_color_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// 0x1 is the no-flash bit, so FLASH clears it and NO_FLASH sets it.
const DDFSpecialFlag kColmapSpecials[] = {
    {"FLASH", kColourSpecialNoFlash, true},
    {"WHITEN", kColourSpecialWhiten, false},
    {"SKY", 0, false},  // accepted, no effect
    {nullptr, 0, false},
};

// Text colourmaps are whitened unless they say otherwise.
void ApplyNameDefaults(Colourmap &colmap)
{
    // Only the first four letters count, so "text_red" qualifies too. This assigns the whole
    // value, so it has to run before the entry's own SPECIAL field is read.
    if (CompareTextNoCaseN(colmap.name_, "TEXT", 4) == 0)
        colmap.special_ = kColourSpecialWhiten;
}

void DDFColmapStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New colormap entry is missing a name!");
        name = "COLORMAP_WITH_NO_NAME";
    }
    // A redefined colourmap is reset in place instead of replaced, so pointers stored by
    // DDFMainGetColourmap stay good. When extending, the old values remain and the new fields are
    // laid over them.
    current_colmap = colourmaps.FindByName(name);
    if (current_colmap != nullptr)
    {
        if (!extend)
        {
            current_colmap->SetDefaults();
            ApplyNameDefaults(*current_colmap);
        }
        return;
    }
    if (extend)
        DDFError("Unknown colormap to extend: %s\n", name);
    current_colmap = new Colourmap;
    current_colmap->name_ = name;
    ApplyNameDefaults(*current_colmap);
    colourmaps.Add(current_colmap);
}

void DDFColmapParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    // PRIORITY is accepted without effect, so it does not trigger the unknown-command report.
    if (DDFLooseCompare(field, "PRIORITY") == 0)
        return;
    if (!DDFParseCommand(kColmapCommands, field, contents, current_colmap))
        DDFReportProblem("Unknown colmap.ddf command: %s\n", field);
}

void DDFColmapFinishEntry()
{
    // The reference keeps the entry reachable for the checks below while the shared pointer is
    // already cleared; a field arriving outside an entry would then hit the assertion in
    // DDFParseCommand.
    Colourmap &colmap = *current_colmap;
    current_colmap = nullptr;
    if (colmap.start_ < 0)
    {
        DDFReportProblem("Bad START value for colmap: %d\n", colmap.start_);
        colmap.start_ = 0;
    }
    const bool has_source =
        !colmap.lump_.empty() || !colmap.pack_name_.empty() || colmap.lump_index_ != -1;
    // An entry with just a GL_COLOUR may keep length 0, since it has no tables to count; one with
    // a source needs at least 1.
    if (has_source && colmap.length_ <= 0)
    {
        DDFReportProblem("Bad LENGTH value for colmap: %d\n", colmap.length_);
        colmap.length_ = 1;
    }
    if (!has_source && colmap.gl_color_ == kPackedColourNone)
    {
        DDFReportProblem("Colourmap entry missing LUMP, PACK, LUMP_INDEX or GL_COLOUR.\n");
        // The name is copied because the removal takes out the very entry that owns the string.
        // colmap must not be used after this call.
        const std::string name = colmap.name_;
        colourmaps.RemoveAllNamed(name.c_str());
    }
}

void DDFColmapClearAll()
{
    // No entry is deleted, so colourmaps already referenced by other definitions remain valid.
    PrintWarning("Ignoring #CLEARALL in colormap.ddf\n");
}
}  // namespace

void Colourmap::SetDefaults()
{
    lump_.clear();
    lump_index_ = -1;
    pack_name_.clear();
    start_ = 0;
    length_ = 0;
    special_ = 0;
    gl_color_ = kPackedColourNone;
    colour_ = kPackedColourNone;
    // Swapping with an empty vector releases the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(cache_);
    shader_ = nullptr;
}

void DDFColmapGetSpecial(const char *contents, void *storage)
{
    if (!DDFApplyKeywordBits(contents, kColmapSpecials, static_cast<int32_t *>(storage), true))
        DDFReportProblem("DDFColmapGetSpecial: Unknown Special: %s", contents);
}

// Stores a pointer to the listed colourmap, not a copy, so the storage must be a const Colourmap
// pointer and later changes to the entry show through it.
void DDFMainGetColourmap(const char *contents, void *storage)
{
    const Colourmap *colmap = colourmaps.FindByName(contents);
    if (colmap == nullptr)
        DDFError("DDFMainGetColourmap: No such colourmap '%s'\n", contents);
    *static_cast<const Colourmap **>(storage) = colmap;
}

void DDFReadColourmaps(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFCOLM",           "COLOURMAPS",         DDFColmapStartEntry,
        DDFColmapParseField, DDFColmapFinishEntry, DDFColmapClearAll,
    };
    DDFReadText(info, text);
}

void DDFColmapInit()
{
    // The shared pointer is reset as well, since it could still refer to an entry deleted here.
    colourmaps.Clear();
    current_colmap = nullptr;
}

bool DDFConvertColourmapLump(const std::string &name, int size, const char *package_path,
                             int lump_number, std::string &text)
{
    // Cleared before any check, so a false return never leaves text from an earlier call.
    text.clear();
    if (size < kColourmapTableSize)
    {
        PrintWarning("WAD Colourmap '%s' too small (%d < %d)\n", DDFPrintableName(name).c_str(),
                     size, kColourmapTableSize);
        return false;
    }
    // The name is checked even for a package file, because it always becomes the entry's bracketed
    // heading.
    if (name.empty() || !DDFIsWritableName(name) ||
        (package_path != nullptr && !DDFIsWritablePath(package_path)))
    {
        PrintWarning("Colourmap '%s' skipped: its name holds characters DDF cannot hold\n",
                     DDFPrintableName(package_path != nullptr ? package_path : name).c_str());
        return false;
    }

    text = "<COLOURMAPS>\n\n";
    text += "[" + name + "]\n";
    // Exactly one source line is written: the package path if there is one, else the lump number,
    // else the name. A 8704-byte lump with number 12 and no path gives "lump_index = 12;" and
    // "length = 32;".
    if (package_path != nullptr)
        text += "pack   = \"" + DDFEscapeString(package_path) + "\";\n";
    else if (lump_number >= 0)
        text += FormatText("lump_index = %d;\n", lump_number);
    else
        text += "lump   = \"" + name + "\";\n";
    text += "start  = 0;\n";
    text += FormatText("length = %d;\n", RawColourmapTables(size));
    return true;
}

void DDFTranslateColourmapLump(const std::string &name, int size, const char *package_path,
                               int lump_number)
{
    std::string text;
    // A rejected lump has already been warned about, so nothing is dumped or queued. On success
    // only text is queued; no Colourmap is created here.
    if (!DDFConvertColourmapLump(name, size, package_path, lump_number, text))
        return;
    DDFDumpText(text);
    DDFQueueSource(kDDFKindColourMaps, text, package_path != nullptr ? package_path : name);
    PrintDebug("- Added RAW colormap '%s' start=0 length=%s\n", name.c_str(),
               std::to_string(RawColourmapTables(size)).c_str());
}
