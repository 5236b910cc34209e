// Levels: the container with its on-demand levels, the levels.ddf reader and the clean-up.

#include "ddf/level.h"

#include <strings.h>

#include <cctype>

#include "ddf/colourmap.h"
#include "ddf/command_table.h"
#include "ddf/game.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"

// Builds the level list from levels.ddf and from maps that have no entry there. The reader
// callbacks fill current_level, and the finish callback checks and reduces the result. FindByName
// does more than search: through the marker hook it can make a level on demand and give it a
// temporary episode owned by the container. DDFLevelCleanUp later ties levels to their games by
// episode name, so it must run once the games are read. Levels point at their episodes without
// owning them.
LevelDefinitionContainer level_definitions;

namespace
{
// Set by the start callback and cleared by the finish callback; the container owns the level.
LevelDefinition *current_level = nullptr;
// While this is null no map counts as present, so FindByName makes no levels on demand.
DDFLevelMarkerHook level_marker_hook = nullptr;

// A longer name cannot be a marker, as WAD lump names hold at most eight characters.
constexpr int kMaxMarkerName = 8;
constexpr const char *kTemporaryEpisodeName = "TEMPEPI";

// Shared by the finales before and after a level. The offsets are relative to a FinaleDefinition,
// which the *PRE and *END rows of kLevelCommands locate inside the level.
const DDFCommand kFinaleCommands[] = {
    {"TEXT", DDFMainGetString, DDF_MEMBER(FinaleDefinition, text_), nullptr},
    {"TEXT_GRAPHIC", DDFMainGetLumpName, DDF_MEMBER(FinaleDefinition, text_graphic_), nullptr},
    {"TEXT_FLAT", DDFMainGetLumpName, DDF_MEMBER(FinaleDefinition, text_flat_), nullptr},
    {"TEXT_SPEED", DDFMainGetFloat, DDF_MEMBER(FinaleDefinition, text_speed_), nullptr},
    {"TEXT_WAIT", DDFMainGetInteger, DDF_MEMBER(FinaleDefinition, text_wait_), nullptr},
    {"COLOURMAP", DDFMainGetColourmap, DDF_MEMBER(FinaleDefinition, text_colourmap_), nullptr},
    {"GRAPHIC", DDFLevelGetPicture, DDF_MEMBER(FinaleDefinition, pictures_), nullptr},
    {"GRAPHIC_WAIT", DDFMainGetTime, DDF_MEMBER(FinaleDefinition, picture_wait_), nullptr},
    {"MOVIE", DDFMainGetString, DDF_MEMBER(FinaleDefinition, movie_), nullptr},
    {"CAST", DDFMainGetBoolean, DDF_MEMBER(FinaleDefinition, cast_), nullptr},
    {"BUNNY", DDFMainGetBoolean, DDF_MEMBER(FinaleDefinition, bunny_), nullptr},
    {"MUSIC", DDFMainGetInteger, DDF_MEMBER(FinaleDefinition, music_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// TEMPLATE, LIGHTING and SPECIAL have no row because DDFLevelParseField deals with them before it
// looks here. SPECIAL, for one, changes two members, which a row for a single member cannot
// express.
const DDFCommand kLevelCommands[] = {
    {"*PRE", nullptr, DDF_MEMBER(LevelDefinition, pre_finale_), kFinaleCommands},
    {"*END", nullptr, DDF_MEMBER(LevelDefinition, end_finale_), kFinaleCommands},
    {"LUMPNAME", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, lump_), nullptr},
    {"DESCRIPTION", DDFMainGetString, DDF_MEMBER(LevelDefinition, description_), nullptr},
    {"AUTHOR", DDFMainGetString, DDF_MEMBER(LevelDefinition, author_), nullptr},
    {"NAME_GRAPHIC", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, name_graphic_), nullptr},
    {"SKY_TEXTURE", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, sky_), nullptr},
    {"SKY_STRETCH", DDFLevelGetSkyStretch, DDF_MEMBER(LevelDefinition, sky_stretch_), nullptr},
    {"SKY_SCROLL_X", DDFMainGetPercentAny, DDF_MEMBER(LevelDefinition, sky_scroll_x_), nullptr},
    {"SKY_SCROLL_Y", DDFMainGetPercentAny, DDF_MEMBER(LevelDefinition, sky_scroll_y_), nullptr},
    {"MUSIC_ENTRY", DDFMainGetInteger, DDF_MEMBER(LevelDefinition, music_), nullptr},
    {"SURROUND_FLAT", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, surround_), nullptr},
    {"NEXT_MAP", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, next_map_name_), nullptr},
    {"SECRET_MAP", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, secret_map_name_), nullptr},
    {"AUTOTAG", DDFMainGetInteger, DDF_MEMBER(LevelDefinition, autotag_), nullptr},
    {"PARTIME", DDFMainGetTime, DDF_MEMBER(LevelDefinition, par_time_), nullptr},
    {"EPISODE", DDFMainGetString, DDF_MEMBER(LevelDefinition, episode_name_), nullptr},
    {"STATS", DDFLevelGetWistyle, DDF_MEMBER(LevelDefinition, wistyle_), nullptr},
    {"LEAVING_BACKGROUND", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, leaving_background_),
     nullptr},
    {"ENTERING_BACKGROUND", DDFMainGetLumpName, DDF_MEMBER(LevelDefinition, entering_background_),
     nullptr},
    {"INDOOR_FOG_COLOR", DDFMainGetColourmap, DDF_MEMBER(LevelDefinition, indoor_fog_colourmap_),
     nullptr},
    {"INDOOR_FOG_DENSITY", DDFMainGetPercent, DDF_MEMBER(LevelDefinition, indoor_fog_density_),
     nullptr},
    {"OUTDOOR_FOG_COLOR", DDFMainGetColourmap, DDF_MEMBER(LevelDefinition, outdoor_fog_colourmap_),
     nullptr},
    {"OUTDOOR_FOG_DENSITY", DDFMainGetPercent, DDF_MEMBER(LevelDefinition, outdoor_fog_density_),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// A true in the last column makes the row negative: NORMAL_BLOOD turns off what MORE_BLOOD turns
// on, and TELEPORT_RESPAWN does the same to RESURRECT_RESPAWN. Some words are synonyms, such as
// AUTOAIM with AUTOAIM_FULL and AA_MLOOK with AUTOAIM_VERTICAL_SNAP.
const DDFSpecialFlag kLevelSpecials[] = {
    {"JUMPING", kLevelFeatureJumping, false},
    {"MLOOK", kLevelFeatureMlook, false},
    {"FREELOOK", kLevelFeatureMlook, false},
    {"CHEATS", kLevelFeatureCheats, false},
    {"ITEM_RESPAWN", kLevelFeatureItemRespawn, false},
    {"FAST_MONSTERS", kLevelFeatureFastMonsters, false},
    {"RESURRECT_RESPAWN", kLevelFeatureResurrectRespawn, false},
    {"TELEPORT_RESPAWN", kLevelFeatureResurrectRespawn, true},
    {"TRUE3D", kLevelFeatureTrue3D, false},
    {"ENEMY_STOMP", kLevelFeatureEnemyStomp, false},
    {"MORE_BLOOD", kLevelFeatureMoreBlood, false},
    {"NORMAL_BLOOD", kLevelFeatureMoreBlood, true},
    {"RESPAWN", kLevelFeatureRespawn, false},
    {"AUTOAIM", kLevelFeatureAutoaim, false},
    {"AUTOAIM_FULL", kLevelFeatureAutoaim, false},
    {"AA_MLOOK", kLevelFeatureAutoaimVerticalSnap, false},
    {"AUTOAIM_VERTICAL", kLevelFeatureAutoaimVertical, false},
    {"AUTOAIM_FULL_SNAP", kLevelFeatureAutoaimFullSnap, false},
    {"AUTOAIM_VERTICAL_SNAP", kLevelFeatureAutoaimVerticalSnap, false},
    {"EXTRAS", kLevelFeatureExtras, false},
    {"RESET_PLAYER", kLevelFeatureResetPlayer, false},
    {"LIMIT_ZOOM", kLevelFeatureLimitZoom, false},
    {"CROUCHING", kLevelFeatureCrouching, false},
    {"WEAPON_KICK", kLevelFeatureWeaponKick, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kIntermissionStyles[] = {
    {"DOOM", kIntermissionStyleDoom, false},
    {"NONE", kIntermissionStyleNone, false},
    {nullptr, 0, false},
};

struct SkyStretchWord
{
    const char *word;
    int32_t value;
};

constexpr SkyStretchWord kSkyStretchWords[] = {
    {"MIRROR", kSkyStretchMirror},
    {"REPEAT", kSkyStretchRepeat},
    {"STRETCH", kSkyStretchStretch},
    {"VANILLA", kSkyStretchVanilla},
};

// Every autoaim bit; a new mode must be added here and given a place in the order of
// ReduceAutoaimModes.
constexpr int32_t kAutoaimModes = kLevelFeatureAutoaim | kLevelFeatureAutoaimFullSnap |
                                  kLevelFeatureAutoaimVertical | kLevelFeatureAutoaimVerticalSnap;

// One autoaim mode at most is forced on; forcing any mode off forces autoaim off as a whole.
void ReduceAutoaimModes(LevelDefinition &level)
{
    // The order of the tests is the precedence: full snap, full, vertical snap, then vertical. An
    // entry with both AUTOAIM and AUTOAIM_VERTICAL keeps just AUTOAIM.
    if (level.force_on_ & kLevelFeatureAutoaimFullSnap)
        level.force_on_ &= ~(kLevelFeatureAutoaim | kLevelFeatureAutoaimVertical |
                             kLevelFeatureAutoaimVerticalSnap);
    else if (level.force_on_ & kLevelFeatureAutoaim)
        level.force_on_ &= ~(kLevelFeatureAutoaimVertical | kLevelFeatureAutoaimVerticalSnap);
    else if (level.force_on_ & kLevelFeatureAutoaimVerticalSnap)
        level.force_on_ &= ~kLevelFeatureAutoaimVertical;

    // Folds the forced-off modes into the one AUTOAIM bit, so forcing off just the vertical mode
    // ends with AUTOAIM forced off and the vertical bit clear.
    if (level.force_off_ & kAutoaimModes)
        level.force_off_ = (level.force_off_ & ~kAutoaimModes) | kLevelFeatureAutoaim;
}

// True when a loaded WAD holds a level marker of that name.
bool LevelMarkerExists(const char *name)
{
    if (level_marker_hook == nullptr)
        return false;
    std::string upper;
    // The hook is given an upper-case name. The cast to unsigned char is needed because toupper is
    // undefined for negative values other than EOF.
    for (const char *p = name; *p != 0; p++)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (upper.size() > kMaxMarkerName)
        return false;
    return level_marker_hook(upper.c_str());
}

void DDFLevelStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New level entry is missing a name!");
        name = "LEVEL_WITH_NO_NAME";
    }
    // A map that a loaded WAD holds without an entry is made here, so it can be extended.
    current_level = level_definitions.FindByName(name);
    if (extend)
    {
        if (current_level == nullptr)
            DDFError("Unknown level to extend: %s\n", name);
        // Keeps the values, including a temporary episode name from FindByName, so an extending
        // entry for a map without a definition may leave out EPISODE.
        return;
    }
    if (current_level != nullptr)
    {
        // Also wipes the temporary episode that FindByName may just have given, so a full entry
        // has to name its own EPISODE to pass the finish check.
        current_level->SetDefaults();
        return;
    }
    current_level = new LevelDefinition;
    current_level->name_ = name;
    level_definitions.Add(current_level);
}

void DDFLevelParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    // The copy replaces nearly the whole level, so commands placed before TEMPLATE in the entry
    // are lost and those after it override the template.
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        // This lookup can itself make a level, so a map that exists just as a WAD marker can serve
        // as a template.
        const LevelDefinition *other = level_definitions.FindByName(contents);
        if (other == nullptr || other == current_level)
            DDFError("Unknown level template: '%s'\n", contents);
        current_level->CopyDetail(*other);
        return;
    }
    // Accepted and ignored, without the report an unknown command gets.
    if (DDFLooseCompare(field, "LIGHTING") == 0)
        return;
    if (DDFLooseCompare(field, "SPECIAL") == 0)
    {
        // Passes the whole level, because the parser updates both force_on_ and force_off_.
        DDFLevelGetSpecials(contents, current_level);
        return;
    }
    if (!DDFParseCommand(kLevelCommands, field, contents, current_level))
        DDFReportProblem("Unknown levels.ddf command: %s\n", field);
}

void DDFLevelFinishEntry()
{
    LevelDefinition &level = *current_level;
    // A template or an extended level can supply the name, so the check waits until all fields are
    // in.
    if (level.episode_name_.empty())
        DDFError("Level entry must have an EPISODE name!\n");
    // Copies the colour out of the colourmap once the fields are read; without a colourmap the fog
    // colour stays as it was.
    if (level.indoor_fog_colourmap_ != nullptr)
        level.indoor_fog_colour_ = level.indoor_fog_colourmap_->gl_color_;
    if (level.outdoor_fog_colourmap_ != nullptr)
        level.outdoor_fog_colour_ = level.outdoor_fog_colourmap_->gl_color_;
    ReduceAutoaimModes(level);
    current_level = nullptr;
}

void DDFLevelClearAll()
{
    level_definitions.ClearAll();
    current_level = nullptr;
}
}  // namespace

// Resets in place, so pointers to the level remain valid; the name is saved first because the
// assignment overwrites it.
void LevelDefinition::SetDefaults()
{
    const std::string name = name_;
    *this = LevelDefinition();
    name_ = name;
}

// Copies everything but the name and the episode pointer. The episode name does come across, and
// DDFLevelCleanUp resolves the pointer from it.
void LevelDefinition::CopyDetail(const LevelDefinition &other)
{
    if (this == &other)
        return;
    const std::string name = name_;
    GameDefinition *const episode = episode_;
    *this = other;
    name_ = name;
    episode_ = episode;
}

void LevelDefinitionContainer::GiveTemporaryEpisode(LevelDefinition *level, bool keep_name)
{
    // Each episode is a separate heap object, so growth of the list does not move it and the
    // pointers held by levels stay good.
    temporary_episodes_.push_back(std::make_unique<GameDefinition>());
    GameDefinition *episode = temporary_episodes_.back().get();
    episode->name_ = kTemporaryEpisodeName;
    // With keep_name the level still shows the episode name it asked for, although it points at a
    // temporary one.
    if (!keep_name)
        level->episode_name_ = kTemporaryEpisodeName;
    level->episode_ = episode;
    if (level->sky_.empty())
        level->sky_ = "SKY1";
}

// Callers should expect a side effect: a lookup can add a level to the list or give an episode to
// one without an episode name. Null comes back for a null or empty name, or when there is neither
// a definition nor a marker.
LevelDefinition *LevelDefinitionContainer::FindByName(const char *name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    LevelDefinition *level = FindNewest(name);
    if (level != nullptr)
    {
        if (level->episode_name_.empty())
            GiveTemporaryEpisode(level);
        return level;
    }
    // A map that a WAD holds without a levels.ddf entry (a PWAD's own maps) is made playable.
    if (!LevelMarkerExists(name))
        return nullptr;
    // A request for "MAP45" with a marker but no entry yields a level whose name, description and
    // lump are all "MAP45". It is added to the list, so the next lookup finds it instead of making
    // another.
    level = new LevelDefinition;
    level->name_ = name;
    level->description_ = name;
    level->lump_ = name;
    GiveTemporaryEpisode(level);
    Add(level);
    return level;
}

bool LevelDefinitionContainer::IsTemporaryEpisode(const GameDefinition *episode) const
{
    // Compares addresses, because the temporary episodes all share one name.
    for (const std::unique_ptr<GameDefinition> &temporary : temporary_episodes_)
    {
        if (temporary.get() == episode)
            return true;
    }
    return false;
}

void LevelDefinitionContainer::ClearAll()
{
    // The levels go first, as they may point at the temporary episodes destroyed next.
    Clear();
    temporary_episodes_.clear();
}

void DDFSetLevelMarkerHook(DDFLevelMarkerHook hook)
{
    level_marker_hook = hook;
}

void DDFLevelGetSkyStretch(const char *contents, void *storage)
{
    // A word that matches no row stores this value without a report, replacing whatever the member
    // held before.
    int32_t value = kSkyStretchNotGiven;
    for (const SkyStretchWord &word : kSkyStretchWords)
    {
        if (strcasecmp(contents, word.word) == 0)
            value = word.value;
    }
    *static_cast<int32_t *>(storage) = value;
}

void DDFLevelGetWistyle(const char *contents, void *storage)
{
    uint32_t value = 0;
    // On an unknown word the member is not written, so an earlier or default style survives.
    if (DDFLookupSpecialFlag(contents, kIntermissionStyles, &value, false, false) == kFlagPositive)
    {
        *static_cast<int32_t *>(storage) = static_cast<int32_t>(value);
        return;
    }
    DDFReportProblem("DDFLevelGetWistyle: Unknown stats: %s", contents);
}

void DDFLevelGetSpecials(const char *contents, void *storage)
{
    LevelDefinition &level = *static_cast<LevelDefinition *>(storage);
    // Caught before the lookup because the table has no such keyword; it has no effect beyond the
    // warning.
    if (DDFLooseCompare(contents, "TRANSLUCENCY") == 0)
    {
        DDFReportWarning("Level special '%s' is deprecated.\n", contents);
        return;
    }
    uint32_t flags = 0;
    // Keeps a feature in at most one of the two sets. JUMPING sets its bit in force_on_, a later
    // NO_JUMPING moves it to force_off_, and a user result clears it from both, so the level
    // forces neither.
    switch (DDFLookupSpecialFlag(contents, kLevelSpecials, &flags, true, true))
    {
        case kFlagPositive:
            level.force_on_ |= static_cast<int32_t>(flags);
            level.force_off_ &= ~static_cast<int32_t>(flags);
            break;
        case kFlagNegative:
            level.force_off_ |= static_cast<int32_t>(flags);
            level.force_on_ &= ~static_cast<int32_t>(flags);
            break;
        case kFlagUser:
            level.force_on_ &= ~static_cast<int32_t>(flags);
            level.force_off_ &= ~static_cast<int32_t>(flags);
            break;
        case kFlagNotFound:
            DDFReportProblem("DDFLevelGetSpecials: Unknown level special: %s", contents);
            break;
    }
}

void DDFLevelGetPicture(const char *contents, void *storage)
{
    // Appends, so repeated GRAPHIC commands build the sequence in order, and an extending entry or
    // a template user adds to the pictures already there.
    static_cast<std::vector<std::string> *>(storage)->push_back(contents);
}

void DDFReadLevels(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFLEVL",           "LEVELS",         DDFLevelStartEntry, DDFLevelParseField,
        DDFLevelFinishEntry, DDFLevelClearAll,
    };
    DDFReadText(info, text);
}

void DDFLevelInit()
{
    level_definitions.ClearAll();
    current_level = nullptr;
}

// Resolves episode names into game pointers. The games pass comes before this one in
// ddf_finish_passes, so the lookups see a finished game list.
void DDFLevelCleanUp()
{
    if (level_definitions.Count() == 0)
        ExitWithError("There are no levels defined in DDF !\n");
    for (int index = level_definitions.Count() - 1; index >= 0; index--)
    {
        LevelDefinition *level = level_definitions.At(index);
        // Saved because the next line overwrites the pointer, and a level made on demand needs its
        // own temporary episode back.
        GameDefinition *const previous = level->episode_;
        level->episode_ = game_definitions.FindByName(level->episode_name_.c_str());
        if (level->episode_name_.empty())
        {
            PrintMessage("WARNING: Cannot find episode name for map entry [%s]\n",
                         level->name_.c_str());
            continue;
        }
        if (level->episode_ != nullptr)
            continue;
        // A map made on demand (or one copied from it) keeps its temporary episode quietly.
        if (level->episode_name_ == kTemporaryEpisodeName)
        {
            // A level copied by TEMPLATE from one made on demand has the temporary name but not
            // the pointer, so it gets a new episode in the other branch.
            if (previous != nullptr && level_definitions.IsTemporaryEpisode(previous))
                level->episode_ = previous;
            else
                level_definitions.GiveTemporaryEpisode(level, true);
            continue;
        }
        // A level whose game is missing would start with no episode: say so, and keep it
        // playable with a temporary one.
        PrintWarning("Cannot find episode '%s' for map entry [%s]\n", level->episode_name_.c_str(),
                     level->name_.c_str());
        // Passing true leaves the missing game's name in the level.
        level_definitions.GiveTemporaryEpisode(level, true);
    }
}
