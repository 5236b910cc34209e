// The kinds table and the fixed pass orders: where every DDF kind plugs in.

#include "ddf/kinds.h"

#include "ddf/animation.h"
#include "ddf/attack.h"
#include "ddf/colourmap.h"
#include "ddf/flat.h"
#include "ddf/font.h"
#include "ddf/game.h"
#include "ddf/image.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/movie.h"
#include "ddf/playlist.h"
#include "ddf/reverb.h"
#include "ddf/sector_type.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/style.h"
#include "ddf/switches.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/wad_fix_definitions.h"
#include "ddf/weapon.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// A kind whose reader is still null is not built yet: its queued sources are passed over.
const DDFKindInfo ddf_kinds[kTotalDDFKinds] = {
    {kDDFKindLanguages, "DDFLANG", "language.ldf", "Languages", DDFReadLanguages},
    {kDDFKindSounds, "DDFSFX", "sounds.ddf", "Sounds", DDFReadSounds},
    {kDDFKindColourMaps, "DDFCOLM", "colmap.ddf", "ColourMaps", DDFReadColourmaps},
    {kDDFKindImages, "DDFIMAGE", "images.ddf", "Images", DDFReadImages},
    {kDDFKindFonts, "DDFFONT", "fonts.ddf", "Fonts", DDFReadFonts},
    {kDDFKindStyles, "DDFSTYLE", "styles.ddf", "Styles", DDFReadStyles},
    {kDDFKindAttacks, "DDFATK", "attacks.ddf", "Attacks", DDFReadAttacks},
    {kDDFKindWeapons, "DDFWEAP", "weapons.ddf", "Weapons", DDFReadWeapons},
    {kDDFKindThings, "DDFTHING", "things.ddf", "Things", DDFReadThings},
    {kDDFKindPlaylists, "DDFPLAY", "playlist.ddf", "Playlists", DDFReadPlaylists},
    {kDDFKindLines, "DDFLINE", "lines.ddf", "Lines", DDFReadLines},
    {kDDFKindReverbs, "DDFVERB", "reverbs.ddf", "Reverbs", DDFReadReverbs},
    {kDDFKindSectors, "DDFSECT", "sectors.ddf", "Sectors", DDFReadSectors},
    {kDDFKindSwitches, "DDFSWTH", "switch.ddf", "Switches", DDFReadSwitches},
    {kDDFKindAnims, "DDFANIM", "anims.ddf", "Anims", DDFReadAnims},
    {kDDFKindGames, "DDFGAME", "games.ddf", "Games", DDFReadGames},
    {kDDFKindLevels, "DDFLEVL", "levels.ddf", "Levels", DDFReadLevels},
    {kDDFKindFlats, "DDFFLAT", "flats.ddf", "Flats", DDFReadFlats},
    {kDDFKindMovies, "DDFMOVIE", "movies.ddf", "Movies", DDFReadMovies},
    {kDDFKindRadTrig, "RSCRIPT", "rscript.rts", "RadTrig", nullptr},  // DDFSetRtsReader
};

// Initialisation of every unit, in the order DDFStartup runs them. Languages and reverbs
// have none.
// clang-format off
const DDFPass ddf_startup_passes[] = {
    {"states", DDFStatesStartup},  // the state table with its null state
    {"sounds", DDFSoundInit},
    {"colourmaps", DDFColmapInit},
    {"images", DDFImageInit},
    {"fonts", DDFFontInit},
    {"styles", DDFStyleInit},
    {"attacks", DDFAtkInit},
    {"weapons", DDFWeaponInit},
    {"things", DDFMobjInit},
    {"lines", DDFLinetypeInit},
    {"sectors", DDFSectorInit},
    {"switches", DDFSwitchInit},
    {"anims", DDFAnimInit},
    {"games", DDFGameInit},
    {"levels", DDFLevelInit},
    {"playlists", DDFPlaylistInit},
    {"flats", DDFFlatInit},
    {"WAD fixes", DDFFixInit},
    {"movies", DDFMovieInit},
    {nullptr, nullptr},
};
// clang-format on

// Finishing passes, in the order DDFFinishAll runs them: things before attacks, so attack
// references to things resolve against a complete thing list.
const DDFPass ddf_finish_passes[] = {
    {"languages", DDFLanguageCleanUp},
    {"images", DDFImageCleanUp},
    {"fonts", DDFFontCleanUp},
    {"styles", DDFStyleCleanUp},
    {"things", DDFMobjCleanUp},
    {"attacks", DDFAtkCleanUp},
    {"states", nullptr},
    {"lines", DDFLinetypeCleanUp},
    {"sounds", DDFSoundCleanUp},
    {"colourmaps", nullptr},
    {"weapons", DDFWeaponCleanUp},
    {"sectors", DDFSectorCleanUp},
    {"switches", nullptr},
    {"anims", DDFAnimCleanUp},
    {"games", DDFGameCleanUp},
    {"levels", DDFLevelCleanUp},
    {"playlists", DDFPlaylistCleanUp},
    {"flats", DDFFlatCleanUp},
    {"WAD fixes", DDFFixCleanUp},
    {"movies", DDFMovieCleanUp},
    {nullptr, nullptr},
};

// Works on an upper-case copy because the lump names in the table are upper case and the
// comparison is exact: "ddfthing" becomes "DDFTHING" and gives kDDFKindThings. The whole name must
// match, so "DDFTHING2" gives kDDFKindNone.
DDFKind DDFKindFromLumpName(const std::string &name)
{
    std::string upper = name;
    MakeUpperCase(upper);
    for (const DDFKindInfo &row : ddf_kinds)
    {
        if (upper == row.lump_name)
            return row.kind;
    }
    return kDDFKindNone;
}

// Tries the extension first, then the table. "Things.DDF" matches by its file name and
// "ddfthing.txt" by its stem, while "things.txt" matches neither and gives kDDFKindNone.
DDFKind DDFKindFromFileName(const std::string &path)
{
    // Decided before the table is searched, so a script may have any stem; even "things.rts" is a
    // script and not a Things text.
    if (CompareTextNoCase(PathExtension(path), ".rts") == 0)
        return kDDFKindRadTrig;
    const std::string file_name = PathFileName(path);
    const std::string stem = PathStem(path);
    for (const DDFKindInfo &row : ddf_kinds)
    {
        // The file name is compared with its extension but the lump name with the stem alone, so
        // the extension matters just for the first test. A stem of RSCRIPT still reaches the
        // RadTrig row here, whatever the extension.
        if (CompareTextNoCase(file_name, row.file_name) == 0 ||
            CompareTextNoCase(stem, row.lump_name) == 0)
            return row.kind;
    }
    // The caller has to handle this value before it asks for a row, since DDFKindRow ends the
    // program on it.
    return kDDFKindNone;
}

// Finds the row by its kind field. The returned reference is to the constant table, so it stays
// valid for the whole run.
const DDFKindInfo &DDFKindRow(DDFKind kind)
{
    // The kind number cannot be used as an index, because the rows stand in reading order and the
    // numbers in another: Languages is row 0 but has number 7, and row 7 is Weapons.
    for (const DDFKindInfo &row : ddf_kinds)
    {
        if (row.kind == kind)
            return row;
    }
    // Reached for kDDFKindNone and kTotalDDFKinds, which have no row. There is no reference to
    // return here, so the function depends on ExitWithError not coming back.
    ExitWithError("DDFKindRow: bad kind %d\n", kind);
}
