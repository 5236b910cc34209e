// The bot match host page: drawing, key handling and the start of the game.

#include "morv/screens/bot_match_menu.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ddf/command_table.h"
#include "ddf/font.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/game_flags.h"
#include "morv/core/input.h"
#include "morv/core/system.h"
#include "morv/core/test_plan_flag.h"
#include "morv/flow/game_flow.h"
#include "morv/rules/bots.h"
#include "morv/rules/damage.h"
#include "morv/rules/level_exits.h"
#include "morv/screens/hud_font.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/intermission.h"
#include "morv/screens/menu_drawing.h"
#include "morv/screens/menus.h"
#include "morv/screens/option_menu.h"

int network_game_menu_on = 0;
// Stays null until the first PrepareBotMatchParameters, which has to run before the page is drawn
// or a value is changed, since both dereference it.
NewGameParameters *bot_match_parameters = nullptr;
// Kept apart from the parameters while the page is open; StartBotMatch passes it on to them.
int bot_match_bot_count = 0;
int bot_match_cursor = kBotMatchEpisode;
HudStyle *network_game_host_style = nullptr;

namespace
{

// The count runs from 0 to 15, which makes sixteen states, so the Bots row wraps at kMaximumBots +
// 1.
constexpr int kMaximumBots = 15;
constexpr int kTotalModes = 3;   // co-operative, old deathmatch, new deathmatch
constexpr int kTotalSkills = 5;  // 0..4
constexpr int kHighestBotSkill = 4;
// An index into kResistanceTexts rather than a percentage: each step away from 9 is ten per cent,
// so 12 reads "+30%" and 0 reads "-90%".
constexpr int kHighestResistance = 18;  // 9 is "Normal"
// Labels end at x 150 and values begin at 170. The gap between them holds the cursor glyph,
// centred on 160.
constexpr int kLabelRight = 150;
constexpr int kValueX = 170;

// Indexed by the parameters' deathmatch_ value, so the order has to follow its numbering from 0.
const char *const kModeKeys[kTotalModes] = {"BotCoop", "BotOldDM", "BotNewDM"};
const char *const kSkillKeys[kTotalSkills] = {
    "MenuDifficulty1", "MenuDifficulty2", "MenuDifficulty3", "MenuDifficulty4", "MenuDifficulty5"};
const char *const kBotSkillKeys[kHighestBotSkill + 1] = {
    "BotDifficulty1", "BotDifficulty2", "BotDifficulty3", "BotDifficulty4", "BotDifficulty5"};
const char *const kResistanceTexts[kHighestResistance + 1] = {
    "-90%", "-80%", "-70%", "-60%", "-50%", "-40%", "-30%", "-20%", "-10%", "Normal",
    "+10%", "+20%", "+30%", "+40%", "+50%", "+60%", "+70%", "+80%", "+90%"};

// The remainder of a negative number is negative in C++, so count is added before the second
// remainder: Wrap(-1, 11) goes -1, 10, 10, and Wrap(11, 11) gives 0. The count must be above zero.
int Wrap(int value, int count)
{
    return (value % count + count) % count;
}

// Both ends are allowed values here, whereas Wrap takes a count that is one more than its highest
// result.
int Clamp(int value, int highest)
{
    return std::min(std::max(value, 0), highest);
}

// ---- Choosing the neighbour of a name ----------------------------------------------------

// The candidate nearest the current name in the direction (for 1 the smallest name after
// it, for -1 the largest before it) and the furthest, the extreme on the other side (for 1
// the smallest name before it, for -1 the largest after it); -1 when there is none. Names
// equal to the current one are skipped.
struct Neighbours
{
    // Indices into the list of names given to FindNeighbours, not into the definitions.
    int closest = -1;
    int furthest = -1;
};

// One pass without sorting, so the list may be in any order. With MAP01, MAP03, MAP05, MAP04, the
// current name MAP03 and dir 1, closest is index 3 (MAP04) and furthest is index 0 (MAP01).
// Callers take closest and fall back on furthest, which turns a step past the last name into a
// return to the first.
Neighbours FindNeighbours(const std::vector<const char *> &names, const char *current, int dir)
{
    Neighbours found;
    for (int index = 0; index < static_cast<int>(names.size()); index++)
    {
        const int order = DDFLooseCompare(names[index], current);
        if (order == 0)
            continue;
        // A positive order means the name sorts after the current one. Comparing it with the sign
        // of dir makes smaller names count as ahead when stepping backwards.
        const bool ahead = (order > 0) == (dir > 0);
        // A reference, so the assignment below writes straight into the chosen field of the
        // result.
        int &best = ahead ? found.closest : found.furthest;
        // Ahead the nearest wins, behind the furthest: for dir 1 the smallest name in both
        // cases, for dir -1 the largest.
        if (best < 0 || (DDFLooseCompare(names[index], names[best]) < 0) == (dir > 0))
            best = index;
    }
    return found;
}

const char *NameOrNone(const std::vector<const char *> &names, int index)
{
    // Spares the debug line in StepEpisode an access at -1 when one side has no name.
    return index >= 0 ? names[index] : "none";
}

// ---- Value changes -----------------------------------------------------------------------

const LevelDefinition *UsableFirstMap(const GameDefinition *game)
{
    // A game qualifies only if its first map is both defined and present. Null makes StepEpisode
    // leave the game out, so the page cannot move to an episode it could not start.
    const LevelDefinition *map = level_definitions.FindByName(game->first_map_.c_str());
    return map != nullptr && MapExists(map) ? map : nullptr;
}

// Steps through the usable games in name order and puts the level on the new episode's first map,
// dropping any level picked before. The map must not be null.
void StepEpisode(NewGameParameters *param, int dir)
{
    // The two vectors are filled in step, so an index found among the names also picks the game.
    // The name pointers borrow from the definitions and are used only during this call.
    std::vector<const GameDefinition *> games;
    std::vector<const char *> names;
    for (const GameDefinition *game : game_definitions)
    {
        if (UsableFirstMap(game) == nullptr)
            continue;
        games.push_back(game);
        names.push_back(game->name_.c_str());
    }
    const char *current = param->map_->episode_name_.c_str();
    const Neighbours found = FindNeighbours(names, current, dir);
    PrintDebug("DIR: %d  CURRENT: %s   CLOSEST: %s   FURTHEST: %s\n", dir, current,
               NameOrNone(names, found.closest), NameOrNone(names, found.furthest));
    // With the current game as the only usable one, both indices are -1 and the map stays as it
    // is.
    const int chosen = found.closest >= 0 ? found.closest : found.furthest;
    if (chosen < 0)
        return;
    // The same lookup already succeeded in UsableFirstMap for each game in the list, which is what
    // the assertion relies on.
    param->map_ = level_definitions.FindByName(games[chosen]->first_map_.c_str());
    KRI_ASSERT(param->map_);
}

// Only levels whose map exists are offered, so Start never loads a map without a lump.
void StepLevel(NewGameParameters *param, int dir)
{
    std::vector<const LevelDefinition *> levels;
    std::vector<const char *> names;
    for (const LevelDefinition *level : level_definitions)
    {
        // Levels belong together when they share the episode definition itself, not merely its
        // name, so stepping never leaves the episode chosen in the row above.
        if (level->episode_ != param->map_->episode_ || !MapExists(level))
            continue;
        levels.push_back(level);
        names.push_back(level->name_.c_str());
    }
    // The order is that of the level names, not of the definitions. Past the last name the step
    // goes round to the first, as with episodes.
    const Neighbours found = FindNeighbours(names, param->map_->name_.c_str(), dir);
    const int chosen = found.closest >= 0 ? found.closest : found.furthest;
    if (chosen >= 0)
        param->map_ = levels[chosen];
}

// bot_skill and the damage resistance move by one and stop at their ends.
// The step is clamped before it is set: a variable with limits would take a value past
// them for its default.
void StepClampedVariable(ConsoleVariable &variable, int dir, int highest)
{
    // Unlike the wrapping rows, this one stays put at an end: bot skill 4 stepped by 1 gives
    // Clamp(5, 4), which is 4 again.
    variable.SetInt(Clamp(variable.value_ + dir, highest));
    // The float is cut to a whole number and held to the same range before it is handed over: 4.7
    // with a highest of 4 goes in as 4.0.
    variable.SetFloat(static_cast<float>(Clamp(static_cast<int>(variable.float_value_), highest)));
}

// ON (neither flag), FAST (fast monsters), OFF (no monsters); forwards ON, FAST, OFF.
int MonstersState(const GameFlags &flags)
{
    // Tested first, so OFF wins should both flags be set.
    if (flags.no_monsters_)
        return 2;
    return flags.fast_monsters_ ? 1 : 0;
}

void StepMonsters(GameFlags &flags, int dir)
{
    // From OFF, a step forwards gives Wrap(3, 3), which is 0 or ON; from ON, a step back gives
    // Wrap(-1, 3), which is 2 or OFF. Both flags are then written from the one state, so they are
    // never left set together.
    const int state = Wrap(MonstersState(flags) + dir, 3);
    flags.no_monsters_ = state == 2;
    flags.fast_monsters_ = state == 1;
}

// Applies one step, 1 or -1, to the row under the cursor. The key handler plays the sound itself,
// whether or not a value moved.
void ChangeValue(int dir)
{
    NewGameParameters *param = bot_match_parameters;
    GameFlags &flags = *param->flags_;
    switch (bot_match_cursor)
    {
        case kBotMatchEpisode:
            // The map is null when no level has a map that exists, and both steppers read the
            // current map's names to find their place.
            if (param->map_ != nullptr)
                StepEpisode(param, dir);
            break;
        case kBotMatchLevel:
            if (param->map_ != nullptr)
                StepLevel(param, dir);
            break;
        case kBotMatchMode:
            param->deathmatch_ = Wrap(param->deathmatch_ + dir, kTotalModes);
            break;
        case kBotMatchSkill:
            param->skill_ = Wrap(param->skill_ + dir, kTotalSkills);
            break;
        case kBotMatchBots:
            bot_match_bot_count = Wrap(bot_match_bot_count + dir, kMaximumBots + 1);
            break;
        case kBotMatchBotSkill:
            // This row and the next write console variables directly instead of the parameters.
            // Their changes therefore hold even if the page is left without starting a game, and
            // PrepareBotMatchParameters does not reset them.
            StepClampedVariable(bot_skill, dir, kHighestBotSkill);
            break;
        case kBotMatchDamageResistance:
            StepClampedVariable(player_deathmatch_damage_resistance, dir, kHighestResistance);
            break;
        case kBotMatchMonsters:
            StepMonsters(flags, dir);
            break;
        case kBotMatchItemRespawn:
            // Two states only, so the direction makes no difference here or for team damage.
            flags.item_respawn_ = !flags.item_respawn_;
            break;
        case kBotMatchTeamDamage:
            flags.team_damage_ = !flags.team_damage_;
            break;
        // Reached by the left and right keys on Start, which has no value to change.
        default:
            break;
    }
}

// The caller has checked that the map is not null. The parameters are completed before the menus
// close and are handed over last.
void StartBotMatch()
{
    NewGameParameters *param = bot_match_parameters;
    param->SetLocalPlayerAndBots(bot_match_bot_count);
    param->level_skip_ = true;
    param->random_seed_ = ChooseNewGameSeed(static_cast<int64_t>(GetClockSeed()));
    PlayMenuSound(sound_menu_select);
    network_game_menu_on = 0;
    CloseAllMenus();
    IntermissionClear();
    DeferredNewGame(*param);
    PlayMenuSound(sound_menu_select);
}

// ---- Drawing -----------------------------------------------------------------------------


void DrawLabel(HudStyle *style, bool highlighted, int y, const char *label)
{
    // Right-aligned: a label 60 wide starts at 90 and ends at 150. The width is measured in the
    // plain text style even when the title style draws it, so the starting point does not move as
    // the cursor passes.
    const int x = static_cast<int>(kLabelRight - style->KindScaledWidth(kTextStyleText, label));
    style->WriteText(highlighted ? kTextStyleTitle : kTextStyleText, x, y, label);
}

void DrawBotMatchRow(HudStyle *style, int position, const char *label, const std::string &value,
                     int y)
{
    const bool selected = position == bot_match_cursor;
    DrawLabel(style, selected, y, label);
    style->WriteText(kTextStyleAlt, kValueX, y, value.c_str());
    if (!selected)
        return;
    const char *glyph = CursorGlyph(style, kTextStyleAlt);
    // Half the glyph's width goes to the left of 160, so a glyph 8 wide starts at 156.
    const int x = static_cast<int>(160 - StyleTextWidth(style, kTextStyleTitle, glyph) * 0.5f);
    style->WriteText(kTextStyleTitle, x, y, glyph);
}

std::string EpisodeText(const LevelDefinition *map)
{
    if (map == nullptr)
        return "";
    const GameDefinition *game = map->episode_;
    // The game's description is preferred. A level without a game, or a game without a
    // description, shows its episode name instead, and either one is looked up as a language key.
    if (game != nullptr && !game->description_.empty())
        return ddf_languages.GetText(game->description_.c_str());
    return ddf_languages.GetText(map->episode_name_.c_str());
}

std::string ListText(const char *const *keys, int count, int value)
{
    // The mode and skill are checked rather than clamped, so a value outside the table shows as
    // question marks instead of reading past its end.
    return value >= 0 && value < count ? ddf_languages.GetText(keys[value]) : "????";
}

const char *OnOff(bool value)
{
    return value ? "ON" : "OFF";
}

void DrawBotMatchHostPage()
{
    HudStyle *style = network_game_host_style;
    KRI_ASSERT(network_game_host_style);
    style->FillBackground();
    const NewGameParameters &param = *bot_match_parameters;
    const GameFlags &flags = *param.flags_;

    const char *title = "Bot Match Settings";
    style->WriteText(kTextStyleHeader,
                     static_cast<int>(160 - style->KindScaledWidth(kTextStyleHeader, title) * 0.5f), 25,
                     title);

    HudFont *font = StyleFont(style, kTextStyleText);
    const float cell = font != nullptr ? font->GetCellHeight() : 0;
    // The distance between rows. A cell height of 8 at scale 1 with no entry spacing gives 10;
    // without a font the rows still stand 2 plus the spacing apart.
    const int g = static_cast<int>(cell * style->KindScale(kTextStyleText) + 2 +
                                   style->definition_->entry_spacing_);
    // The remaining rows start half a row lower than even spacing would put them, setting Episode
    // and Level apart. With g at 10, Level is at 50, Mode at 65 and Start at 165.
    const int m = 40 + 2 * g + g / 2;

    static const char *const kMonsters[] = {"ON", "FAST", "OFF"};
    DrawBotMatchRow(style, kBotMatchEpisode, "Episode", EpisodeText(param.map_), 40);
    DrawBotMatchRow(style, kBotMatchLevel, "Level", param.map_ != nullptr ? param.map_->name_ : "",
                    40 + g);
    DrawBotMatchRow(style, kBotMatchMode, "Mode",
                    ListText(kModeKeys, kTotalModes, param.deathmatch_), m);
    DrawBotMatchRow(style, kBotMatchSkill, "Skill",
                    ListText(kSkillKeys, kTotalSkills, param.skill_), m + g);
    DrawBotMatchRow(style, kBotMatchBots, "Bots", std::to_string(bot_match_bot_count), m + 2 * g);
    // The variable can also be changed outside this page, so the index is clamped before it
    // reaches the table; the resistance row does the same.
    DrawBotMatchRow(style, kBotMatchBotSkill, "Bot Skill",
                    ddf_languages.GetText(kBotSkillKeys[Clamp(bot_skill.value_, kHighestBotSkill)]),
                    m + 3 * g);
    DrawBotMatchRow(
        style, kBotMatchDamageResistance, "Player Damage Resistance",
        kResistanceTexts[Clamp(player_deathmatch_damage_resistance.value_, kHighestResistance)],
        m + 4 * g);
    // A second line for the resistance row: it lights up with that row but has no cursor position
    // of its own. It takes up a row's height, which is why Monsters follows at 6 * g.
    DrawLabel(style, bot_match_cursor == kBotMatchDamageResistance, m + 5 * g, "(Deathmatch Only)");
    DrawBotMatchRow(style, kBotMatchMonsters, "Monsters", kMonsters[MonstersState(flags)],
                    m + 6 * g);
    DrawBotMatchRow(style, kBotMatchItemRespawn, "Item Respawn", OnOff(flags.item_respawn_),
                    m + 7 * g);
    DrawBotMatchRow(style, kBotMatchTeamDamage, "Team Damage", OnOff(flags.team_damage_),
                    m + 8 * g);

    const char *start = "Start";
    const int kind = bot_match_cursor == kBotMatchStart ? kTextStyleHelp : kTextStyleText;
    // Measured in the text style whichever style draws it, so the word keeps its left edge when
    // selected.
    style->WriteText(kind, static_cast<int>(160 - style->KindScaledWidth(kTextStyleText, start) * 0.5f),
                     m + 10 * g, start);
}

HudStyle *FindHostStyle()
{
    // Falls back step by step: the page's own style, the option menu's, the first one defined and
    // finally the built-in default.
    StyleDefinition *definition = style_definitions.FindByName("HOST NETGAME");
    if (definition == nullptr)
        definition = style_definitions.FindByName("OPTIONS");
    if (definition == nullptr)
        definition = style_definitions.Count() > 0 ? style_definitions.At(0)
                                                   : style_definitions.default_style_;
    return hud_styles.Lookup(definition);
}
}  // namespace

void SetupBotMatchMenus()
{
    network_game_menu_on = 0;
    bot_match_cursor = kBotMatchEpisode;
    network_game_host_style = FindHostStyle();
}

void PrepareBotMatchParameters()
{
    bot_match_cursor = kBotMatchEpisode;
    // Frees the set from an earlier visit, so a pointer kept to the old parameters is no longer
    // valid. The first time it is null, which delete accepts.
    delete bot_match_parameters;
    bot_match_parameters = new NewGameParameters();
    bot_match_parameters->CopyFlags(&user_game_flags);
    const LevelDefinition *map = FindMap("1");
    if (map == nullptr)
    {
        for (const LevelDefinition *level : level_definitions)
        {
            if (MapExists(level))
            {
                map = level;
                break;
            }
        }
    }
    // May still be null when no level has a map that exists. Episode and Level then show empty
    // values and do not step, and Start is refused.
    bot_match_parameters->map_ = map;
    bot_match_bot_count = 0;
}

void DrawBotMatchMenu()
{
    // Drawing while the page is closed means the menus' routing has gone wrong, so it ends the
    // program rather than drawing a page without a valid state.
    if (network_game_menu_on != 1)
        ExitWithError("INTERNAL ERROR: network_game_menu_on=%d\n", network_game_menu_on);
    DrawBotMatchHostPage();
}

// True means the key was used. Keys the page does not know return false and change nothing.
bool HandleBotMatchMenuInput(const InputEvent &, int key)
{
    switch (key)
    {
        case kKeyEscape:
        case kKeyMouse2:
        case kKeyMouse3:
        case kKeyGamepadB:
            // Leaving keeps the edited parameters in memory until the next
            // PrepareBotMatchParameters replaces them.
            network_game_menu_on = 0;
            CloseAllMenus();
            PlayMenuSound(sound_menu_select);
            return true;
        case kKeyUpArrow:
        case kKeyDPadUp:
        case kKeyWheelUp:
            // Up from Episode, position 0, wraps to 10, which is Start.
            bot_match_cursor = Wrap(bot_match_cursor - 1, kBotMatchPositions);
            PlayMenuSound(sound_menu_move);
            return true;
        case kKeyDownArrow:
        case kKeyDPadDown:
        case kKeyWheelDown:
            bot_match_cursor = Wrap(bot_match_cursor + 1, kBotMatchPositions);
            PlayMenuSound(sound_menu_move);
            return true;
        case kKeyEnter:
        case kKeyGamepadA:
        case kKeyMouse1:
            if (bot_match_cursor == kBotMatchStart)
            {
                // Without any map that exists there is nothing to start.
                if (bot_match_parameters->map_ == nullptr)
                    PlayMenuSound(sound_menu_refused);
                else
                    StartBotMatch();
                return true;
            }
            // On every row but Start, the confirming keys act like the right arrow.
            ChangeValue(1);
            PlayMenuSound(sound_menu_slider);
            return true;
        case kKeyRightArrow:
        case kKeyDPadRight:
            ChangeValue(1);
            PlayMenuSound(sound_menu_slider);
            return true;
        case kKeyLeftArrow:
        case kKeyDPadLeft:
            ChangeValue(-1);
            PlayMenuSound(sound_menu_slider);
            return true;
        default:
            return false;
    }
}

// Nothing on the page changes with time, so there is no work for a tic.
void TickBotMatchMenu() {}
