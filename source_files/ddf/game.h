// Games: one definition per episode, with its intermission screen and title sequence.
//
// games.ddf texts (kind Games, lump DDFGAME) fill game_definitions; they are read after
// anims and before levels, so levels can name their episode. The intermission screens draw
// from the animations, map positions and pictures; the title sequence from the title
// pictures, movie, music and time; the game flow starts an episode at its first map.
//
// Games live for the run and never move in memory: levels keep pointers to them.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddf/definition_list.h"
#include "kri/colour.h"

struct SoundEffect;

// One picture of an intermission animation.
struct IntermissionFrame
{
    std::string pic_;
    int32_t tics_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
};

enum IntermissionAnimationType : int32_t
{
    kIntermissionAnimationPlain = 0,
    kIntermissionAnimationLevel = 1,  // shown only with the level named by level_
};

struct IntermissionAnimation
{
    int32_t type_ = kIntermissionAnimationPlain;
    std::string level_;
    std::vector<IntermissionFrame> frames_;
};

// Where a map lies on the intermission background.
struct IntermissionMapPosition
{
    std::string name_;
    int32_t x_ = 0;
    int32_t y_ = 0;
};

enum GameLighting : int32_t
{
    kGameLightingNotGiven = -1,
    kGameLightingDoom = 0,
    kGameLightingDoomish = 1,
    kGameLightingFlat = 2,
};

class GameDefinition
{
public:
    void SetDefaults();                          // every member but the name
    void CopyFrom(const GameDefinition &other);  // every member but the name and movie_played_

    std::string name_;
    std::vector<IntermissionAnimation> animations_;
    std::vector<IntermissionMapPosition> map_positions_;
    std::string background_;
    std::string splat_graphic_;
    std::string you_are_here_[2];
    std::string background_camera_;
    int32_t intermission_music_ = 0;
    bool no_skill_menu_ = false;
    const SoundEffect *percent_sfx_ = nullptr;
    const SoundEffect *done_sfx_ = nullptr;
    const SoundEffect *end_map_sfx_ = nullptr;
    const SoundEffect *next_map_sfx_ = nullptr;
    const SoundEffect *accel_sfx_ = nullptr;
    const SoundEffect *frag_sfx_ = nullptr;
    std::string first_map_;
    std::string name_graphic_;
    std::string title_movie_;
    bool movie_played_ = false;  // set by the title sequence once the movie has started
    std::vector<std::string> title_pictures_;
    int32_t title_music_ = 0;
    int32_t title_time_ = 140;  // tics
    int32_t special_music_ = 0;
    int32_t lighting_ = kGameLightingNotGiven;
    std::string description_;
    PackedColour default_damage_flash_ = 0xFF0000FF;
};

class GameDefinitionContainer : public DDFDefinitionList<GameDefinition>
{
public:
    // The oldest game of that name; null for a null or empty name or none.
    GameDefinition *FindByName(const char *name) const { return FindOldest(name); }
};

extern GameDefinitionContainer game_definitions;

void DDFReadGames(const std::string &text);
void DDFGameInit();     // deletes every game
void DDFGameCleanUp();  // fatal when no game is defined

// Value parser of LIGHTING (int32_t GameLighting).
void DDFGameGetLighting(const char *contents, void *storage);
