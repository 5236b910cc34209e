// Levels: one definition per playable map, with its names, music, sky, exits and finales.
//
// levels.ddf texts (kind Levels, lump DDFLEVL) fill level_definitions, after games (a level
// names its game as EPISODE). The game flow finds maps with FindByName, which can also make
// a definition on demand for a map that a loaded WAD holds but no text describes: the data
// layer tells it through the hook set with DDFSetLevelMarkerHook. An entry may extend such a
// map or copy it as its TEMPLATE. Such levels, and levels whose episode is missing, get a
// temporary "TEMPEPI" episode owned by the container.
//
// Levels live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddf/definition_list.h"
#include "kri/colour.h"

class Colourmap;
class GameDefinition;

// A text screen, picture sequence or movie shown before or after a level.
class FinaleDefinition
{
public:
    void SetDefaults() { *this = FinaleDefinition(); }
    void CopyDetail(const FinaleDefinition &other) { *this = other; }

    std::string text_;
    std::string text_graphic_;
    std::string text_flat_;
    float text_speed_ = 3.0f;
    int32_t text_wait_ = 250;
    const Colourmap *text_colourmap_ = nullptr;
    std::string movie_;
    std::vector<std::string> pictures_;
    int32_t picture_wait_ = 0;  // tics
    bool cast_ = false;
    bool bunny_ = false;
    int32_t music_ = 0;
    // False for a level's END text that belongs to its normal exit (a map-info intermission
    // text): leaving by the secret exit plays the finale without it.
    bool text_after_secret_exit_ = true;
};

// The gameplay features a level forces on or off (force_on_ / force_off_ bits).
enum LevelFeature : int32_t
{
    kLevelFeatureJumping = 0x00001,
    kLevelFeatureMlook = 0x00002,
    kLevelFeatureCheats = 0x00004,
    kLevelFeatureItemRespawn = 0x00008,
    kLevelFeatureFastMonsters = 0x00010,
    kLevelFeatureResurrectRespawn = 0x00020,
    kLevelFeatureTrue3D = 0x00040,
    kLevelFeatureEnemyStomp = 0x00080,
    kLevelFeatureMoreBlood = 0x00100,
    kLevelFeatureRespawn = 0x00200,
    kLevelFeatureAutoaim = 0x00400,
    kLevelFeatureAutoaimFullSnap = 0x00800,
    kLevelFeatureAutoaimVertical = 0x01000,
    kLevelFeatureAutoaimVerticalSnap = 0x02000,
    kLevelFeatureResetPlayer = 0x04000,
    kLevelFeatureExtras = 0x08000,
    kLevelFeatureLimitZoom = 0x10000,
    kLevelFeatureCrouching = 0x20000,
    kLevelFeatureWeaponKick = 0x40000,
};

enum IntermissionStyle : int32_t
{
    kIntermissionStyleDoom = 0,
    kIntermissionStyleNone = 1,
};

enum SkyStretch : int32_t
{
    kSkyStretchNotGiven = -1,
    kSkyStretchMirror = 0,
    kSkyStretchRepeat = 1,
    kSkyStretchStretch = 2,
    kSkyStretchVanilla = 3,
};

class LevelDefinition
{
public:
    void SetDefaults();                             // every member but the name
    void CopyDetail(const LevelDefinition &other);  // every member but the name and episode_

    std::string name_;
    std::string description_;
    std::string name_graphic_;
    std::string leaving_background_;
    std::string entering_background_;
    std::string lump_;
    std::string sky_;
    std::string surround_;
    int32_t music_ = 0;
    int32_t par_time_ = 0;  // tics
    GameDefinition *episode_ = nullptr;
    std::string episode_name_;
    int32_t force_on_ = 0;   // LevelFeature bits
    int32_t force_off_ = 0;  // LevelFeature bits
    std::string next_map_name_;
    std::string secret_map_name_;
    int32_t autotag_ = 0;
    int32_t wistyle_ = kIntermissionStyleDoom;
    FinaleDefinition pre_finale_;
    FinaleDefinition end_finale_;
    std::string author_;
    int32_t sky_stretch_ = kSkyStretchNotGiven;
    float sky_scroll_x_ = 0.0f;
    float sky_scroll_y_ = 0.0f;
    const Colourmap *indoor_fog_colourmap_ = nullptr;
    PackedColour indoor_fog_colour_ = kPackedColourNone;
    float indoor_fog_density_ = 0.0f;
    const Colourmap *outdoor_fog_colourmap_ = nullptr;
    PackedColour outdoor_fog_colour_ = kPackedColourNone;
    float outdoor_fog_density_ = 0.0f;
};

class LevelDefinitionContainer : public DDFDefinitionList<LevelDefinition>
{
public:
    // The newest level of that name (given a temporary episode when it names none); when
    // none and a loaded WAD holds a level marker of that name, a new level made on demand.
    // Null for a null or empty name or no such map.
    LevelDefinition *FindByName(const char *name);

    // Gives the level a temporary episode, and the sky SKY1 when it has none. With
    // keep_name the level keeps its episode name (used when the named game is missing).
    void GiveTemporaryEpisode(LevelDefinition *level, bool keep_name = false);
    bool IsTemporaryEpisode(const GameDefinition *episode) const;

    void ClearAll();  // deletes every level and every temporary episode

private:
    std::vector<std::unique_ptr<GameDefinition>> temporary_episodes_;
};

extern LevelDefinitionContainer level_definitions;

// Tells whether a loaded WAD holds a level marker of that name (upper case, up to 8
// characters). Set by the data layer; without it no level is made on demand.
using DDFLevelMarkerHook = bool (*)(const char *name);
void DDFSetLevelMarkerHook(DDFLevelMarkerHook hook);

void DDFReadLevels(const std::string &text);
void DDFLevelInit();     // deletes every level
void DDFLevelCleanUp();  // fatal without levels; links every level to its game

// Value parsers: SKY_STRETCH (int32_t SkyStretch), STATS (int32_t IntermissionStyle),
// SPECIAL (the entry's force_on_/force_off_; storage is the LevelDefinition) and a finale
// GRAPHIC (appended to a std::vector<std::string>).
void DDFLevelGetSkyStretch(const char *contents, void *storage);
void DDFLevelGetWistyle(const char *contents, void *storage);
void DDFLevelGetSpecials(const char *contents, void *storage);
void DDFLevelGetPicture(const char *contents, void *storage);
