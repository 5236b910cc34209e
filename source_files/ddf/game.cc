// Games: the container, the games.ddf reader with its ANIM and MAP forms, and the clean-up.

#include "ddf/game.h"

#include <cstdio>
#include <cstring>

#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"

// Reads games.ddf text into game_definitions. Simple fields go through kGameCommands, while the
// field callback itself handles TEMPLATE, which copies another game, and the TITLE_GRAPHIC, MAP
// and ANIM fields, which append to lists. An animation spans several ANIM fields, so its frames
// collect in animation_buffer and reach current_game only at #END. Field order therefore matters
// within an entry, both for ANIM and for TEMPLATE. DDFGameCleanUp exits when no game was defined.
GameDefinitionContainer game_definitions;

namespace
{
GameDefinition *current_game = nullptr;

// The animation being built from ANIM fields, until its #END.
IntermissionAnimation animation_buffer;

// DDF_MEMBER on the array yields the address of its first string, which serves YAH1_GRAPHIC; the
// second string needs this locator.
void *LocateSecondYouAreHere(void *entry)
{
    return &static_cast<GameDefinition *>(entry)->you_are_here_[1];
}

const DDFCommand kGameCommands[] = {
    {"INTERMISSION_GRAPHIC", DDFMainGetLumpName, DDF_MEMBER(GameDefinition, background_), nullptr},
    {"INTERMISSION_CAMERA", DDFMainGetString, DDF_MEMBER(GameDefinition, background_camera_),
     nullptr},
    {"INTERMISSION_MUSIC", DDFMainGetInteger, DDF_MEMBER(GameDefinition, intermission_music_),
     nullptr},
    {"SPLAT_GRAPHIC", DDFMainGetLumpName, DDF_MEMBER(GameDefinition, splat_graphic_), nullptr},
    {"YAH1_GRAPHIC", DDFMainGetLumpName, DDF_MEMBER(GameDefinition, you_are_here_), nullptr},
    {"YAH2_GRAPHIC", DDFMainGetLumpName, LocateSecondYouAreHere, nullptr},
    {"PERCENT_SOUND", DDFMainLookupSound, DDF_MEMBER(GameDefinition, percent_sfx_), nullptr},
    {"DONE_SOUND", DDFMainLookupSound, DDF_MEMBER(GameDefinition, done_sfx_), nullptr},
    {"ENDMAP_SOUND", DDFMainLookupSound, DDF_MEMBER(GameDefinition, end_map_sfx_), nullptr},
    {"NEXTMAP_SOUND", DDFMainLookupSound, DDF_MEMBER(GameDefinition, next_map_sfx_), nullptr},
    {"ACCEL_SOUND", DDFMainLookupSound, DDF_MEMBER(GameDefinition, accel_sfx_), nullptr},
    {"FRAG_SOUND", DDFMainLookupSound, DDF_MEMBER(GameDefinition, frag_sfx_), nullptr},
    {"FIRSTMAP", DDFMainGetLumpName, DDF_MEMBER(GameDefinition, first_map_), nullptr},
    {"NAME_GRAPHIC", DDFMainGetLumpName, DDF_MEMBER(GameDefinition, name_graphic_), nullptr},
    {"TITLE_MOVIE", DDFMainGetString, DDF_MEMBER(GameDefinition, title_movie_), nullptr},
    {"TITLE_MUSIC", DDFMainGetInteger, DDF_MEMBER(GameDefinition, title_music_), nullptr},
    {"TITLE_TIME", DDFMainGetTime, DDF_MEMBER(GameDefinition, title_time_), nullptr},
    {"SPECIAL_MUSIC", DDFMainGetInteger, DDF_MEMBER(GameDefinition, special_music_), nullptr},
    {"LIGHTING", DDFGameGetLighting, DDF_MEMBER(GameDefinition, lighting_), nullptr},
    {"DESCRIPTION", DDFMainGetString, DDF_MEMBER(GameDefinition, description_), nullptr},
    {"NO_SKILL_MENU", DDFMainGetBoolean, DDF_MEMBER(GameDefinition, no_skill_menu_), nullptr},
    {"DEFAULT_DAMAGE_FLASH", DDFMainGetRGB, DDF_MEMBER(GameDefinition, default_damage_flash_),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The second column holds GameLighting numbers, not bits; DOOM is 0, so a value of 0 does not mean
// "not found".
const DDFSpecialFlag kLightingModels[] = {
    {"DOOM", kGameLightingDoom, false},
    {"DOOMISH", kGameLightingDoomish, false},
    {"FLAT", kGameLightingFlat, false},
    {nullptr, 0, false},
};

// PIC:TICS:X:Y appended to the animation being built.
void ParseFrame(const char *contents)
{
    // The name is cut at the first colon by hand, and only the numbers are left to sscanf.
    // "WIA00900:11:5:8" gives the picture WIA00900, 11 tics, x 5 and y 8.
    const char *colon = std::strchr(contents, ':');
    if (colon == nullptr || colon == contents)
        DDFError("Bad frame def: '%s' (missing pic name)\n", contents);
    IntermissionFrame frame;
    frame.pic_.assign(contents, colon - contents);
    // The blanks in the format let spaces surround each number. Fewer than three numbers is fatal.
    if (std::sscanf(colon + 1, " %d : %d : %d ", &frame.tics_, &frame.x_, &frame.y_) != 3)
        DDFError("Bad frame definition: '%s'\n", contents);
    animation_buffer.frames_.push_back(frame);
}

void ParseAnimation(const char *contents)
{
    // This test comes before the one for '#', since #END would otherwise be taken for a level
    // name.
    if (DDFLooseCompare(contents, "#END") == 0)
    {
        // Only a #LEVEL field sets level_, so an empty one marks a plain animation.
        animation_buffer.type_ = animation_buffer.level_.empty() ? kIntermissionAnimationPlain
                                                                 : kIntermissionAnimationLevel;
        current_game->animations_.push_back(animation_buffer);
        // A fresh buffer keeps the frames and level of this animation out of the next one.
        animation_buffer = IntermissionAnimation();
        return;
    }
    if (contents[0] != '#')
    {
        ParseFrame(contents);
        return;
    }
    // #LEVEL:PIC:TICS:X:Y opens an animation tied to a level.
    const char *colon = std::strchr(contents, ':');
    // The level belongs to the whole animation, so it is accepted only before the first frame. A
    // colon right after the '#' would mean an empty level name.
    if (!animation_buffer.frames_.empty() || colon == nullptr || colon == contents + 1)
        DDFError("Invalid # command: '%s'\n", contents);
    // The length leaves out the '#': in "#E2M1:WIA10000:11:128:136" the colon is at index 5, so 5
    // - 1 = 4 characters, E2M1, are taken. The rest is an ordinary frame.
    animation_buffer.level_.assign(contents + 1, colon - contents - 1);
    ParseFrame(colon + 1);
}

// NAME:X:Y appended to the map positions.
void ParseMapPosition(const char *contents)
{
    const char *colon = std::strchr(contents, ':');
    if (colon == nullptr || colon == contents)
        DDFError("Bad map def: '%s' (missing level name)\n", contents);
    IntermissionMapPosition position;
    position.name_.assign(contents, colon - contents);
    // "E1M1:185:164" gives the name E1M1, x 185 and y 164; both numbers are required.
    if (std::sscanf(colon + 1, " %d : %d ", &position.x_, &position.y_) != 2)
        DDFError("Bad map definition: '%s'\n", contents);
    current_game->map_positions_.push_back(position);
}

void DDFGameStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New game entry is missing a name!");
        name = "GAME_WITH_NO_NAME";
    }
    // Drops an animation the previous entry left without #END, so its frames can't slip into this
    // game.
    animation_buffer = IntermissionAnimation();
    current_game = game_definitions.FindByName(name);
    if (current_game != nullptr)
    {
        // An extended game keeps its lists, so further ANIM, MAP and TITLE_GRAPHIC fields add to
        // them; a redefined one starts with empty lists.
        if (!extend)
            current_game->SetDefaults();
        return;
    }
    if (extend)
        DDFError("Unknown game to extend: %s\n", name);
    current_game = new GameDefinition;
    current_game->name_ = name;
    game_definitions.Add(current_game);
}

void DDFGameParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        const GameDefinition *other = game_definitions.FindByName(contents);
        // The current game is already in the list, so naming itself would find it; that is refused
        // like an unknown name.
        if (other == nullptr || other == current_game)
            DDFError("Unknown game template: '%s'\n", contents);
        // The copy replaces the lists and plain members alike, so fields read before TEMPLATE in
        // the same entry are lost and those after it override the template.
        current_game->CopyFrom(*other);
        return;
    }
    if (DDFLooseCompare(field, "TITLE_GRAPHIC") == 0)
    {
        current_game->title_pictures_.push_back(contents);
        return;
    }
    if (DDFLooseCompare(field, "MAP") == 0)
    {
        ParseMapPosition(contents);
        return;
    }
    if (DDFLooseCompare(field, "ANIM") == 0)
    {
        ParseAnimation(contents);
        return;
    }
    if (!DDFParseCommand(kGameCommands, field, contents, current_game))
        DDFReportProblem("Unknown games.ddf command: %s\n", field);
}

void DDFGameFinishEntry() {}

void DDFGameClearAll()
{
    game_definitions.Clear();
    current_game = nullptr;
}
}  // namespace

void GameDefinition::SetDefaults()
{
    // The name is saved because assigning a new object resets every member, including lists and
    // movie_played_. Members added later are covered as long as they have an initialiser.
    const std::string name = name_;
    *this = GameDefinition();
    name_ = name;
}

void GameDefinition::CopyFrom(const GameDefinition &other)
{
    if (this == &other)
        return;
    const std::string name = name_;
    // movie_played_ records what has happened to this game in play, not part of its description,
    // so the template's value must not replace it.
    const bool movie_played = movie_played_;
    *this = other;
    name_ = name;
    movie_played_ = movie_played;
}

void DDFGameGetLighting(const char *contents, void *storage)
{
    uint32_t value = 0;
    // Prefixes and USER_ words are switched off, so only the plain model names match. On an
    // unknown word the member keeps its earlier value, kGameLightingNotGiven for a new game.
    if (DDFLookupSpecialFlag(contents, kLightingModels, &value, false, false) == kFlagPositive)
    {
        *static_cast<int32_t *>(storage) = static_cast<int32_t>(value);
        return;
    }
    DDFReportProblem("GAMES.DDF LIGHTING: Unknown model: %s", contents);
}

void DDFReadGames(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFGAME",          "GAMES",         DDFGameStartEntry, DDFGameParseField,
        DDFGameFinishEntry, DDFGameClearAll,
    };
    DDFReadText(info, text);
}

void DDFGameInit()
{
    game_definitions.Clear();
    current_game = nullptr;
    // The buffer lives outside the games, so clearing the list alone would leave a half-built
    // animation behind.
    animation_buffer = IntermissionAnimation();
}

void DDFGameCleanUp()
{
    if (game_definitions.Count() == 0)
        ExitWithError("There are no games defined in DDF !\n");
}
