/*
 * Turns parsed map entries into changes of level definitions, playlist entries, language texts and
 * RTS scripts. ApplyUMAPINFO walks the data files; each source is parsed into the shared list
 * umapinfo_entries, applied entry by entry, and the list is emptied before the next source. An
 * EntryApplication carries one entry through the table kEntrySteps, whose first two steps fill in
 * the map numbers and the level pointer that later steps use. Texts go into the language under
 * keys built from map names, and the levels hold just those keys. The order of the steps matters,
 * since later ones read or overwrite fields that earlier ones set.
 */
#include "morv/convert/umapinfo_apply.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ddf/command_table.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/playlist.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/convert/umapinfo_reader.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data/wad_directory.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_thing_actions.h"

namespace
{

constexpr const char *kDefaultBackdrop = "FLOOR4_8";
constexpr int32_t kTextWait = 350;               // tics of an intermission text screen
constexpr int32_t kSecretTextWait = 700;         // tics of a secret text screen
constexpr int32_t kEndPictureWait = 2147483647;  // the end picture waits for a key

// The form of a map name and its numbers.
enum MapNameForm : uint8_t
{
    kMapNameMapNumber,  // MAPnn
    kMapNameEpisode,    // ExMy
};

// What the steps of one entry share.
struct EntryApplication
{
    // Refers to an element of umapinfo_entries, so that list must not grow, shrink or be freed
    // while the steps run.
    const UmapinfoEntry &entry;
    int entry_index;
    std::string map_name;  // upper-cased
    MapNameForm form = kMapNameMapNumber;
    // Stays 0 for a MAPnn name; for MAP07 map_number becomes 7, for E2M5 the two become 2 and 5.
    int episode_number = 0;
    int map_number = 0;
    // Null until FindOrCreateLevel has run; the later steps use it without a test.
    LevelDefinition *level = nullptr;
};

std::string UpperName(const char *name)
{
    std::string upper = name;
    for (char &character : upper)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return upper;
}

// Sets a definition's name field from an entry's name, upper-cased, when the entry gives one.
void SetUpperNameIfGiven(const char *name, std::string &field)
{
    if (name[0] != 0)
        field = UpperName(name);
}

// " text ": the form in which level names and texts are shown.
std::string Padded(const std::string &text)
{
    return " " + text + " ";
}

// Gives the number of the playlist entry for a music lump, adding an entry when no existing one
// names it. A second level with the same music finds the entry added for the first, so both share
// one number.
int32_t ObtainPlaylistNumber(const char *music)
{
    const int32_t found = ddf_playlists.FindNumberByInfo(music);
    if (found >= 0)
        return found;
    PlaylistEntry *added = new PlaylistEntry;
    added->number_ = ddf_playlists.NextFreeNumber();
    added->type_ = kMusicTypeUnknown;
    added->info_type_ = kMusicInfoLump;
    added->info_ = music;
    ddf_playlists.Add(added);
    return added->number_;
}

// Returns the level of that name or adds one whose map lump has the same name, so the result is
// not null.
LevelDefinition *ObtainLevel(const std::string &name)
{
    if (LevelDefinition *level = level_definitions.FindByName(name.c_str()))
        return level;
    LevelDefinition *level = new LevelDefinition;
    level->name_ = name;
    level->lump_ = name;
    level_definitions.Add(level);
    return level;
}

void EmptyFinaleText(FinaleDefinition &finale)
{
    finale.text_.clear();
    finale.text_flat_.clear();
}

// The stock text before MAP07, MAP21, MAP31 and MAP32 gives way to the add-on's texts.
void EmptyStockTextBefore(const std::string &next_map)
{
    static const char *const kStockTextMaps[] = {"MAP07", "MAP21", "MAP31", "MAP32"};
    for (const char *map : kStockTextMaps)
    {
        // With next MAP07 the row MAP07 matches and that level's own text goes, so it does not
        // follow the text of the entry; an empty or different name matches no row.
        if (CompareTextNoCase(next_map, map) != 0)
            continue;
        if (LevelDefinition *level = level_definitions.FindNewest(map))
            EmptyFinaleText(level->pre_finale_);
    }
}

// True when a lump of that name lies between the flat markers of a loaded WAD.
bool FlatLumpExists(const std::string &name)
{
    for (const LumpInfo &lump : lump_info)
    {
        if (lump.kind == kLumpFlat && name == lump.name)
            return true;
    }
    return false;
}

// The text screen's backdrop: the entry's interbackdrop as a flat or a graphic, else
// FLOOR4_8. This runs before the flats and textures are set up, so the lumps decide.
void ApplyBackdrop(const UmapinfoEntry &entry, FinaleDefinition &finale)
{
    if (entry.intermission_backdrop[0] == 0)
    {
        finale.text_flat_ = kDefaultBackdrop;
        return;
    }
    const std::string backdrop = UpperName(entry.intermission_backdrop);
    // A flat wins over a graphic of the same name, and a name found as neither falls back to the
    // default instead of being kept.
    if (FlatLumpExists(backdrop))
        finale.text_flat_ = backdrop;
    else if (CheckImageLumpNumberForName(backdrop) >= 0 ||
             CheckPatchLumpNumberForName(backdrop) >= 0)
        finale.text_graphic_ = backdrop;
    else
        finale.text_flat_ = kDefaultBackdrop;
}

void SetFinaleText(const UmapinfoEntry &entry, FinaleDefinition &finale,
                   const std::string &reference, int32_t wait)
{
    // text_ takes the language key, not the words; the caller has already stored the words under
    // that key.
    finale.text_ = reference;
    finale.picture_wait_ = wait;
    ApplyBackdrop(entry, finale);
}

// ---- the steps of one entry ---------------------------------------------------------------

void CheckMapName(EntryApplication &application)
{
    const std::string &name = application.map_name;
    bool is_well_formed = true;
    int read = 0;
    if (name.compare(0, 3, "MAP") == 0)
    {
        for (size_t index = 3; index < name.size(); index++)
            is_well_formed =
                is_well_formed && std::isdigit(static_cast<unsigned char>(name[index]));
        application.form = kMapNameMapNumber;
        // One number read counts as 2, so that both forms can share the test read != 2 below.
        if (is_well_formed)
            read = std::sscanf(name.c_str(), "MAP%d", &application.map_number) == 1 ? 2 : 0;
    }
    else
    {
        is_well_formed = !name.empty() && name[0] == 'E';
        // Starts at the fourth character, where E1M8 has its 8 and E12M3 its M. The loop ignores
        // the order of digits and M, so sscanf decides that: E1MM2 passes the loop but gives one
        // number and is refused.
        for (size_t index = 3; index < name.size(); index++)
        {
            const char character = name[index];
            is_well_formed =
                is_well_formed &&
                (std::isdigit(static_cast<unsigned char>(character)) || character == 'M');
        }
        application.form = kMapNameEpisode;
        if (is_well_formed)
            read = std::sscanf(name.c_str(), "E%dM%d", &application.episode_number,
                               &application.map_number);
    }
    if (!is_well_formed)
        ExitWithError("UMAPINFO: Bad map name: %s!\n", name.c_str());
    if (read != 2)
        ExitWithError("UMAPINFO: Error parsing map name: %s!\n", name.c_str());
}

// Sets the level that later steps change. Whether it is new must be asked before ObtainLevel,
// because afterwards the definitions hold it.
void FindOrCreateLevel(EntryApplication &application)
{
    // A level the definitions do not hold gets its sky from the default rule below, not the
    // SKY1 of the temporary episode that a lookup by marker gives it.
    const bool is_new = level_definitions.FindNewest(application.map_name.c_str()) == nullptr;
    application.level = ObtainLevel(application.map_name);
    if (is_new)
        application.level->sky_.clear();
}

void ApplyLevelPicture(EntryApplication &application)
{
    SetUpperNameIfGiven(application.entry.level_picture, application.level->name_graphic_);
}

void ApplySkyTexture(EntryApplication &application)
{
    SetUpperNameIfGiven(application.entry.sky_texture, application.level->sky_);
}

void ApplyLevelName(EntryApplication &application)
{
    if (!application.entry.level_name.has_value())
        return;
    // For MAP01 the key is MAP01Desc. A later source that names the map the same way writes to the
    // same key, so its text replaces the earlier one.
    const std::string reference = application.entry.map_name + "Desc";
    ddf_languages.SetOverride(reference.c_str(), Padded(*application.entry.level_name).c_str());
    application.level->description_ = reference;
}

void ApplyAuthor(EntryApplication &application)
{
    if (application.entry.author.has_value())
        application.level->author_ = *application.entry.author;
}

void ApplyMusic(EntryApplication &application)
{
    if (application.entry.music[0] != 0)
        application.level->music_ = ObtainPlaylistNumber(application.entry.music);
}

void ApplyNextMap(EntryApplication &application)
{
    SetUpperNameIfGiven(application.entry.next_map, application.level->next_map_name_);
}

void ApplyIntermissionText(EntryApplication &application)
{
    const UmapinfoEntry &entry = application.entry;
    if (!entry.intermission_text.has_value())
        return;
    LevelDefinition &level = *application.level;
    // Done before the test for clear, so a new text and clear both remove the stock text of the
    // next map.
    EmptyStockTextBefore(level.next_map_name_);
    if (CompareTextNoCase(*entry.intermission_text, "clear") == 0)
    {
        EmptyFinaleText(level.end_finale_);
        return;
    }
    const std::string reference = entry.map_name + "INTERTEXT";
    ddf_languages.SetOverride(reference.c_str(), Padded(*entry.intermission_text).c_str());
    SetFinaleText(entry, level.end_finale_, reference, kTextWait);
    // The text follows the normal exit only; the secret exit has its own.
    level.end_finale_.text_after_secret_exit_ = false;
}

void ApplyIntermissionMusic(EntryApplication &application)
{
    if (application.entry.intermission_music[0] != 0)
        application.level->end_finale_.music_ =
            ObtainPlaylistNumber(application.entry.intermission_music);
}

void ApplySecretMap(EntryApplication &application)
{
    const UmapinfoEntry &entry = application.entry;
    LevelDefinition &level = *application.level;
    SetUpperNameIfGiven(entry.secret_next_map, level.secret_map_name_);
    // The name tested is the level's, not the entry's, so a secret map set by the definitions or
    // an earlier source also receives the text.
    if (!entry.secret_intermission_text.has_value() || level.secret_map_name_.empty())
        return;
    // Must come before the new text is set, since it empties the same pre_finale_ that
    // SetFinaleText fills when the secret map is, say, MAP31.
    EmptyStockTextBefore(level.secret_map_name_);
    LevelDefinition &secret = *ObtainLevel(level.secret_map_name_);
    if (CompareTextNoCase(*entry.secret_intermission_text, "clear") == 0)
    {
        EmptyFinaleText(secret.pre_finale_);
        return;
    }
    const std::string reference = secret.name_ + "PRETEXT";
    ddf_languages.SetOverride(reference.c_str(), Padded(*entry.secret_intermission_text).c_str());
    // With next MAP16 and nextsecret MAP31 the text is keyed MAP31PRETEXT and goes to the
    // pre_finale_ of MAP31. With next MAP16 alone the reader copies it to nextsecret, the names
    // match, and the text goes to the end of this level instead.
    if (CompareTextNoCase(level.next_map_name_, level.secret_map_name_) != 0)
    {
        SetFinaleText(entry, secret.pre_finale_, reference, kSecretTextWait);
        if (level.end_finale_.music_ != 0)
            secret.pre_finale_.music_ = level.end_finale_.music_;
    }
    else
    {
        // Both exits lead to the same map: the secret text follows either.
        SetFinaleText(entry, level.end_finale_, reference, kSecretTextWait);
        level.end_finale_.text_after_secret_exit_ = true;
    }
}

void ApplyIntermissionPictures(EntryApplication &application)
{
    SetUpperNameIfGiven(application.entry.exit_picture, application.level->leaving_background_);
    SetUpperNameIfGiven(application.entry.enter_picture, application.level->entering_background_);
}

void ApplyEndPicture(EntryApplication &application)
{
    if (application.entry.end_picture[0] == 0)
        return;
    LevelDefinition &level = *application.level;
    level.next_map_name_.clear();
    level.end_finale_.pictures_.assign(1, UpperName(application.entry.end_picture));
    // The same field holds the wait of a text screen; this step runs after the text steps so that
    // its value stays.
    level.end_finale_.picture_wait_ = kEndPictureWait;
}

void ApplyEndSequences(EntryApplication &application)
{
    const UmapinfoEntry &entry = application.entry;
    LevelDefinition &level = *application.level;
    // A flag read as false acts like a missing one: it does not take back an ending that an
    // earlier source switched on.
    if (entry.end_bunny)
    {
        level.next_map_name_.clear();
        level.end_finale_.bunny_ = true;
    }
    if (entry.end_cast)
    {
        level.next_map_name_.clear();
        level.end_finale_.cast_ = true;
    }
    if (entry.end_game)
        level.next_map_name_.clear();
}

void ApplyParTime(EntryApplication &application)
{
    if (application.entry.par_time > 0)
        application.level->par_time_ = application.entry.par_time;
}

// Each boss action waits, anywhere on the map, for every thing of each definition with the
// action's editor number to die, then runs the line special with the tag.
std::string BossActionScripts(const UmapinfoEntry &entry)
{
    std::string text = "// UMAPINFO SCRIPTS\n\n";
    char line[256];
    for (const UmapinfoBossAction &action : entry.boss_actions)
    {
        for (int index = 0; index < mapobject_definitions.Size(); index++)
        {
            const MapObjectDefinition *thing = mapobject_definitions.At(index);
            // Several definitions may share one editor number; each gets a trigger of its own. For
            // BaronOfHell, 38, 666 the number is 3003, and a definition with it gives
            // ACTIVATE_LINETYPE 38 666.
            if (thing->number_ != action.thing_number)
                continue;
            text += "START_MAP " + entry.map_name + "\n";
            text += "  RADIUS_TRIGGER 0 0 -1\n";
            text += "    WAIT_UNTIL_DEAD " + thing->name_ + "\n";
            std::snprintf(line, sizeof(line), "    ACTIVATE_LINETYPE %d %d\n", action.line_special,
                          action.tag);
            text += line;
            text += "  END_RADIUS_TRIGGER\n";
            text += "END_MAP\n\n";
        }
    }
    return text;
}

void ApplyBossActions(EntryApplication &application)
{
    const UmapinfoEntry &entry = application.entry;
    // Without a bossaction key the map keeps its triggers. With clear they are reset and none are
    // added; with actions they are reset first, because the new ones are WAIT_UNTIL_DEAD triggers
    // of the same map.
    if (entry.boss_action_count == kUmapinfoBossActionsNone)
        return;
    RtsResetMapWaitUntilDead(entry.map_name.c_str());
    if (entry.boss_action_count > 0)
        RtsParseText(BossActionScripts(entry), "UMAPINFO");
}

// The last game that the map starts; null when none.
GameDefinition *GameStartingAt(const std::string &map_name)
{
    for (int index = game_definitions.Count() - 1; index >= 0; index--)
    {
        GameDefinition *game = game_definitions.At(index);
        if (CompareTextNoCase(game->first_map_, map_name) == 0)
            return game;
    }
    return nullptr;
}

GameDefinition *GameNamedExactly(const std::string &name)
{
    for (GameDefinition *game : game_definitions)
    {
        if (game->name_ == name)
            return game;
    }
    return nullptr;
}

void DesignateEpisode(LevelDefinition &level, GameDefinition *game)
{
    level.episode_name_ = game->name_;
    level.episode_ = game;
}

// The episode of the nearest level of the same naming form below this one that the
// definitions hold with a real episode (MAP32 for MAP33, E4M8 for E4M10).
bool TakeEpisodeOfLevelBelow(const EntryApplication &application)
{
    char name[32];
    // Counts down to 1 and skips numbers without a level. For E4M10 it tries E4M9 first, then
    // E4M8; a map numbered 1 has nothing below and gives false.
    for (int number = application.map_number - 1; number >= 1; number--)
    {
        if (application.form == kMapNameMapNumber)
            std::snprintf(name, sizeof(name), "MAP%02d", number);
        else
            std::snprintf(name, sizeof(name), "E%dM%d", application.episode_number, number);
        const LevelDefinition *below = level_definitions.FindNewest(name);
        if (below == nullptr)
            continue;
        GameDefinition *game = GameNamedExactly(below->episode_name_);
        if (game == nullptr)
            continue;
        PrintWarning("UMAPINFO: No valid episode found for level %s, using that of %s\n",
                     application.level->name_.c_str(), name);
        DesignateEpisode(*application.level, game);
        return true;
    }
    return false;
}

void ResolveEpisode(EntryApplication &application)
{
    LevelDefinition &level = *application.level;
    // The name is tested against the present games, since an episode = clear in the text may have
    // removed the game it names.
    if (GameNamedExactly(level.episode_name_) != nullptr)
        return;
    if (GameDefinition *game = GameStartingAt(level.name_))
    {
        DesignateEpisode(level, game);
        return;
    }
    // Takes the episode of the nearest entry above in the same text that starts one. If MAP01
    // starts an episode and MAP02 and MAP03 follow, MAP03 tries MAP02, then MAP01, and joins the
    // game of MAP01.
    for (int index = application.entry_index - 1; index >= 0; index--)
    {
        if (GameDefinition *game =
                GameStartingAt(UpperName(umapinfo_entries[index].map_name.c_str())))
        {
            DesignateEpisode(level, game);
            return;
        }
    }
    // Mended: a new level that starts no episode takes the one of the level below it.
    if (TakeEpisodeOfLevelBelow(application))
        return;
    ExitWithError("UMAPINFO: No valid episode found for level %s\n", level.name_.c_str());
}

void ApplyDefaultSky(EntryApplication &application)
{
    LevelDefinition &level = *application.level;
    if (!level.sky_.empty())
        return;
    // E2M5 gives SKY2, and episodes from 4 on give SKY4. MAP11 gives SKY1, MAP12 to MAP20 SKY2 and
    // MAP21 SKY3.
    const int episode = application.episode_number;
    const int map = application.map_number;
    if (application.form == kMapNameEpisode)
        level.sky_ = episode < 2 ? "SKY1" : episode == 2 ? "SKY2" : episode == 3 ? "SKY3" : "SKY4";
    else
        level.sky_ = map < 12 ? "SKY1" : map > 20 ? "SKY3" : "SKY2";
}

void EmptyTextBeforeEpisodeStart(EntryApplication &application)
{
    if (GameStartingAt(application.level->name_) != nullptr)
        EmptyFinaleText(application.level->pre_finale_);
}

// The steps of one entry, in order; each leaves alone what the entry does not give.
struct EntryStep
{
    void (*run)(EntryApplication &application);
};

// The order carries dependencies: numbers and level come first, next before the texts that read
// it, the intermission music before the secret map that borrows it, the end steps after next
// because they clear it, and the sky texture before the default sky.
const EntryStep kEntrySteps[] = {
    {CheckMapName},
    {FindOrCreateLevel},
    {ApplyLevelPicture},
    {ApplySkyTexture},
    {ApplyLevelName},
    {ApplyAuthor},
    {ApplyMusic},
    {ApplyNextMap},
    {ApplyIntermissionText},
    {ApplyIntermissionMusic},
    {ApplySecretMap},
    {ApplyIntermissionPictures},
    {ApplyEndPicture},
    {ApplyEndSequences},
    {ApplyParTime},
    {ApplyBossActions},
    {ResolveEpisode},
    {ApplyDefaultSky},
    {EmptyTextBeforeEpisodeStart},
};

std::string ReadPackText(PackFile *pack, const std::string &name)
{
    // The file returned belongs to this function, which deletes it after reading. A file that does
    // not open gives an empty text, which parses to no entries.
    File *file = PackOpenFile(pack, name);
    if (file == nullptr)
        return std::string();
    std::string text = file->LoadAsString();
    delete file;
    return text;
}

}  // namespace

void ApplyUMAPINFOEntries()
{
    for (int index = 0; index < static_cast<int>(umapinfo_entries.size()); index++)
    {
        EntryApplication application{umapinfo_entries[index], index,
                                     UpperName(umapinfo_entries[index].map_name.c_str())};
        for (const EntryStep &step : kEntrySteps)
            step.run(application);
    }
    // Without this the next source would apply these entries again on top of its own.
    FreeUMAPINFOMaps();
}

void ApplyUMAPINFOText(std::string_view text, std::string_view source)
{
    // The whole text is read before the first entry is applied, so the games made by episode keys
    // further down already exist when ResolveEpisode searches them.
    ParseUMAPINFOText(text, source);
    ApplyUMAPINFOEntries();
}

void ApplyUMAPINFO()
{
    static const std::string kFileName = "UMAPINFO.txt";
    for (DataFile *df : data_files)
    {
        if (IsWadKind(df->kind_) && df->wad_ != nullptr && df->wad_->umapinfo_lump_ >= 0)
        {
            PrintDebug("Parsing UMAPINFO lump in %s\n", df->name_.c_str());
            ApplyUMAPINFOText(LoadLumpAsString(df->wad_->umapinfo_lump_),
                              LumpSourceName(df->wad_->umapinfo_lump_, df));
        }
        else if (IsPackageKind(df->kind_) && df->pack_ != nullptr &&
                 PackHasFile(df->pack_, kFileName))
        {
            PrintDebug("Parsing UMAPINFO.txt in %s\n", df->name_.c_str());
            ApplyUMAPINFOText(ReadPackText(df->pack_, kFileName),
                              std::string(kFileName) + " in " + PathFileName(df->name_));
        }
    }
}
