// The DDF kinds: what each kind of definition text is called and who reads it, in reading
// order, and the fixed orders of the kinds' start-up and finishing passes.
//
// ddf_kinds is the one place a kind plugs in: its row names the lump, the file name, the
// print name and the reader of its texts (null until the kind is built; its queued sources
// are then passed over). ddf_startup_passes and ddf_finish_passes list every unit's
// initialisation and finishing pass in the order DDFStartup and DDFFinishAll run them; a
// unit without a pass (or not built yet) has a null function there.
//
// The data-file layer asks DDFKindFromLumpName / DDFKindFromFileName what a lump or a file
// is before it queues the text (ddf/sources.h).

#pragma once

#include <cstdint>
#include <string>

// A kind of DDF source. The numbers follow the alphabetical order of the kinds.
enum DDFKind : int32_t
{
    kDDFKindNone = -1,
    kDDFKindAnims = 0,
    kDDFKindAttacks = 1,
    kDDFKindColourMaps = 2,
    kDDFKindFlats = 3,
    kDDFKindFonts = 4,
    kDDFKindGames = 5,
    kDDFKindImages = 6,
    kDDFKindLanguages = 7,
    kDDFKindLevels = 8,
    kDDFKindLines = 9,
    kDDFKindMovies = 10,
    kDDFKindPlaylists = 11,
    kDDFKindReverbs = 12,
    kDDFKindSounds = 13,
    kDDFKindSectors = 14,
    kDDFKindStyles = 15,
    kDDFKindSwitches = 16,
    kDDFKindThings = 17,
    kDDFKindWeapons = 18,
    kDDFKindRadTrig = 19,  // RTS scripts, read by the game's RTS parser
    kTotalDDFKinds = 20,
};

// Reads one whole text of a kind (the kind builds its DDFReadInfo and calls DDFReadText).
using DDFTextReader = void (*)(const std::string &text);

struct DDFKindInfo
{
    DDFKind kind;
    const char *lump_name;   // "DDFTHING"
    const char *file_name;   // "things.ddf"
    const char *print_name;  // "Things", in "Parsing %s from: %s"
    DDFTextReader read;      // null for RTS (see DDFSetRtsReader) and for kinds not built yet
};

// One step of the start-up or the finishing order.
struct DDFPass
{
    const char *unit;  // the unit it belongs to, for people reading the table
    void (*run)();     // null: the unit has no such pass (yet)
};

// The kinds in reading order, which is their dependency order.
extern const DDFKindInfo ddf_kinds[kTotalDDFKinds];
// Both end with a row whose unit is null.
extern const DDFPass ddf_startup_passes[];
extern const DDFPass ddf_finish_passes[];

// The kind whose lump name equals the name upper-cased; kDDFKindNone when none.
DDFKind DDFKindFromLumpName(const std::string &name);
// ".rts" files are RTS; otherwise the file name or the stem (as a lump name) of the path,
// without regard to case; kDDFKindNone when neither names a kind.
DDFKind DDFKindFromFileName(const std::string &path);
// The row of a kind (kind must be a valid kind number).
const DDFKindInfo &DDFKindRow(DDFKind kind);
