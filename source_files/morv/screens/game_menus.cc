/*
 * Runs the menu path that starts a new game, the prompt that ends one, and the titles and help
 * pictures of those pages. OpenNewGamePages builds the episode rows from the game definitions when
 * there are none yet, then shows the episode page, or passes over it when there is just one row.
 * The chosen row is kept in selected_episode while the skill page and its prompt are open.
 * StartGameAtSkill finally turns the row's text back into a game definition, finds its first map
 * and requests the game.
 */
#include "morv/screens/game_menus.h"

#include <cstdint>
#include <string>
#include <vector>

#include "ddf/command_table.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/style.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/system.h"
#include "morv/core/test_plan_flag.h"
#include "morv/data/wad_directory.h"
#include "morv/flow/game_flow.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/replacement_queries.h"
#include "morv/rules/level_exits.h"
#include "morv/screens/bot_match_menu.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_style.h"
#include "morv/screens/intermission.h"
#include "morv/screens/menu_drawing.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/menus.h"
#include "morv/screens/option_menu.h"
#include "morv/world/sound_effects.h"

// An index into the episode rows, not into the game definitions, since games without a loaded
// first map get no row.
int selected_episode = 0;

namespace
{
constexpr int kDefaultSkill = 2;
constexpr int kNightmareSkill = 4;
constexpr int kKeyYes = 'y';

// The episode page holds a plain pointer into this vector, so whatever resizes or clears it must
// set the page's pointer and count again.
std::vector<MenuPageItem> episode_rows;
// Runs parallel to episode_rows: 1 where the game goes without the skill page.
std::vector<uint8_t> episode_skips_skill;

// The game's first map is a loaded map lump (through its level entry's lump when it has one).
bool FirstMapIsLoaded(const GameDefinition &game)
{
    const LevelDefinition *level = level_definitions.FindByName(game.first_map_.c_str());
    const std::string &lump = level != nullptr ? level->lump_ : game.first_map_;
    return CheckLumpNumberForName(lump) >= 0;
}

// One row per game whose first map is loaded, keyed "1", "2", ... in the rows' order.
void BuildEpisodeRows()
{
    const int games = game_definitions.Count();
    if (games == 0)
        ExitWithError("No defined episodes !\n");
    // One row is reserved for each definition, although some may stay unused. The page sees only
    // the first n, because item_count_ is set to n at the end.
    episode_rows.assign(games, MenuPageItem{});
    episode_skips_skill.assign(games, 0);
    int n = 0;
    for (int index = 0; index < games; index++)
    {
        const GameDefinition *game = game_definitions.At(index);
        if (game == nullptr || game->first_map_.empty() || !FirstMapIsLoaded(*game))
            continue;
        MenuPageItem &row = episode_rows[n];
        row.status_ = kMenuRowSelectable;
        row.routine_ = PickEpisode;
        row.alpha_key_ = '1' + n;
        episode_skips_skill[n] = game->no_skill_menu_ ? 1 : 0;
        row.image_name_ = game->name_graphic_.substr(0, 8);
        // This text is also the key by which FindEpisodeGame finds the game again, so both places
        // must derive it in the same way.
        row.text_ = game->description_.empty() ? game->name_
                                               : ddf_languages.GetText(game->description_.c_str());
        if (!row.image_name_.empty())
            row.image_ = ImageLookup(row.image_name_.c_str(), kImageKindGraphic, 0);
        n++;
    }
    if (n == 0)
        ExitWithError("No available episodes !\n");
    episode_menu_page.items_ = episode_rows.data();
    episode_menu_page.item_count_ = n;
}

// The game whose description text (or, without one, its name) is the chosen row's text.
GameDefinition *FindEpisodeGame(const std::string &name)
{
    // The first match wins, so the shown texts should differ between games. The text is looked up
    // anew here, while the row keeps the one from when it was built.
    for (int index = 0; index < game_definitions.Count(); index++)
    {
        GameDefinition *game = game_definitions.At(index);
        const std::string shown =
            game->description_.empty() ? game->name_
                                       : ddf_languages.GetText(game->description_.c_str());
        if (DDFLooseCompare(shown.c_str(), name.c_str()) == 0)
            return game;
    }
    return nullptr;
}

// The text kind of a page title: HEADER when the style has a font for it, else TITLE.
int TitleKind(const HudStyle *style)
{
    return style->fonts_[kTextStyleHeader] != nullptr ? kTextStyleHeader : kTextStyleTitle;
}

bool IsCentred(const HudStyle *style)
{
    return style->definition_->entry_alignment_ == kStyleAlignCenter;
}

// A title picture at y in a text kind's scale and colourmap.
void DrawTitleImage(Image *image, float x, float y, const TextStyleDefinition &kind)
{
    DrawStretchedImage(x, y, image->width_ * image->scale_x_ * kind.scale_,
                       image->height_ * image->scale_y_ * kind.scale_, image, 0, 0,
                       kind.colourmap_);
}

// x of a title picture centred in a kind's scale, or the fallback when it is not centred.
float CentredImageX(const Image *image, const TextStyleDefinition &kind, bool centre,
                    float fallback)
{
    // A picture with an x offset of its own is taken as already placed and is not centred. Without
    // one, a width of 100 at scale 1 and no X_OFFSET gives 160 - 50 = 110.
    if (!centre || image->offset_x_ != 0)
        return fallback;
    return static_cast<int>(160 - image->width_ * image->scale_x_ * kind.scale_ * 0.5f +
                            kind.x_offset_);
}

// A title text: b is 160 less half its width plus the kind's X_OFFSET when centred, else the
// fallback, and it is written at b plus X_OFFSET once more.
void WriteTitleText(HudStyle *style, int kind, const char *text, bool centre, int fallback,
                    int y)
{
    const TextStyleDefinition &k = style->definition_->text_[kind];
    int b = fallback;
    // With a text width of 80, a scale of 1 and an X_OFFSET of 5, b is 160 - 40 + 5 = 125 and the
    // text is written at 130.
    if (centre)
        b = static_cast<int>(160 - StyleTextWidth(style, kind, text) * k.scale_ * 0.5f +
                             k.x_offset_);
    style->WriteText(kind, b + k.x_offset_, k.y_offset_ + y, text, 1);
}

void DrawHelpPicture(const std::string &name)
{
    if (name.empty())
        return;
    // A help picture that does not exist gives null and leaves the page without a picture.
    Image *picture = ImageLookup(name.c_str(), kImageKindGraphic, kLookupNullIfMissing);
    if (picture != nullptr)
        DrawImageFillHeight(picture);
}
}  // namespace

bool IsMenuYesKey(int key)
{
    // Whatever is not one of these three keys counts as a no in the prompts below.
    return key == kKeyYes || key == kKeyGamepadA || key == kKeyMouse1;
}

void ClearEpisodeRows()
{
    episode_rows.clear();
    episode_skips_skill.clear();
    // The page must not keep pointing into the emptied vector. The next OpenNewGamePages finds no
    // rows and builds them again.
    episode_menu_page.items_ = nullptr;
    episode_menu_page.item_count_ = 0;
    selected_episode = 0;
}

void OpenNewGamePages(int)
{
    // In a network game the player only gets a message, with no answer routine behind it.
    if (network_game)
    {
        ShowMenuMessage(ddf_languages.GetText("NewNetGame"), nullptr, false);
        return;
    }
    // The rows are kept between visits to the menu until ClearEpisodeRows drops them.
    if (episode_rows.empty())
        BuildEpisodeRows();
    // With a single row there is nothing to choose, so this does what PickEpisode would do for row
    // 0.
    if (episode_menu_page.item_count_ == 1)
    {
        selected_episode = 0;
        if (episode_skips_skill[0])
            StartGameAtSkill(kDefaultSkill);
        else
            ShowMenuPage(&skill_menu_page);
        return;
    }
    ShowMenuPage(&episode_menu_page);
}

void PickEpisode(int row)
{
    selected_episode = row;
    if (episode_skips_skill[row])
        StartGameAtSkill(kDefaultSkill);
    else
        ShowMenuPage(&skill_menu_page);
}

void PickSkill(int row)
{
    // The row number is the skill number, counted from 0. Only the fifth row asks first; its
    // prompt then starts the game in place of this method.
    if (row == kNightmareSkill)
    {
        ShowMenuMessage(ddf_languages.GetText("NightMareCheck"), AnswerNightmarePrompt, true);
        return;
    }
    StartGameAtSkill(row);
}

void AnswerNightmarePrompt(int key)
{
    if (IsMenuYesKey(key))
        StartGameAtSkill(kNightmareSkill);
}

void StartGameAtSkill(int skill)
{
    IntermissionClear();
    // The skill page and the prompt pass on only the skill, so the episode comes from the row
    // remembered in selected_episode.
    const std::string name = episode_rows.empty() ? "" : episode_rows[selected_episode].text_;
    const GameDefinition *game = FindEpisodeGame(name);
    // Both failures, here and for the map below, end the same way: a warning, closed menus and no
    // request for a new game.
    if (game == nullptr)
    {
        PrintWarning("Internal Error: no episode for '%s'.\n", name.c_str());
        CloseAllMenus();
        return;
    }
    const LevelDefinition *map = FindMap(game->first_map_.c_str());
    if (map == nullptr)
    {
        PrintWarning("Cannot find map for '%s' (episode %s)\n", game->first_map_.c_str(),
                     name.c_str());
        CloseAllMenus();
        return;
    }
    NewGameParameters params;
    params.skill_ = skill;
    params.deathmatch_ = 0;
    params.random_seed_ = ChooseNewGameSeed(static_cast<int64_t>(GetClockSeed()));
    params.SetLocalPlayerAndBots(0);
    params.map_ = map;
    // The new game needs a map that exists and belongs to a game, so both are checked before the
    // request is made.
    KRI_ASSERT(MapExists(params.map_));
    KRI_ASSERT(params.map_->episode_);
    DeferredNewGame(params);
    CloseAllMenus();
}

void RequestEndGame(int)
{
    // There is a game to end only while a level is running; elsewhere the player just hears the
    // refusal.
    if (game_state != kGameStateLevel)
    {
        PlayMenuSound(sound_menu_refused);
        return;
    }
    // The option and network menus are switched off first, so that the message is not shown
    // together with them.
    option_menu_on = false;
    network_game_menu_on = 0;
    if (network_game)
        ShowMenuMessage(ddf_languages.GetText("EndNetGame"), nullptr, false);
    else
        ShowMenuMessage(ddf_languages.GetText("EndGameCheck"), AnswerEndGamePrompt, true);
}

void AnswerEndGamePrompt(int key)
{
    if (!IsMenuYesKey(key))
        return;
    DeferredEndGame();
    // The cursor row is stored in the page before the menus are closed.
    current_menu_page->last_item_ = item_on;
    CloseAllMenus();
}

void ShowFirstHelpPage(int)
{
    ShowMenuPage(&first_help_page);
}

void ShowSecondHelpPage(int)
{
    ShowMenuPage(&second_help_page);
}

void ReturnToMainPage(int)
{
    ShowMenuPage(&main_menu_page);
}

void DrawMainPageTitle()
{
    Image *title = menu_image_title;
    if (title == nullptr)
        return;
    // A picture without an x offset is centred: a width of 124 at scale 1 gives 160 - 62 = 98. One
    // with an offset starts at the page's own x.
    const float x = title->offset_x_ == 0
                        ? static_cast<int>(160 - title->width_ * title->scale_x_ * 0.5f)
                        : static_cast<float>(main_menu_page.x_);
    DrawImage(x, 2, title);
}

void DrawEpisodePageTitle()
{
    HudStyle *style = episode_style;
    const int kind = TitleKind(style);
    const TextStyleDefinition &k = style->definition_->text_[kind];
    // The title uses its style's translucency. The former alpha is put back at the end so that the
    // rest of the menu is not drawn with it.
    const float alpha = GetDrawAlpha();
    SetDrawAlpha(k.translucency_);
    // The picture is used only when it is marked as custom and really there; otherwise the title
    // is written as text at the same height.
    if (custom_menu_episode && menu_image_episode != nullptr)
    {
        Image *image = menu_image_episode;
        DrawTitleImage(image, CentredImageX(image, k, IsCentred(style), 54), k.y_offset_ + 18,
                       k);
    }
    else
    {
        WriteTitleText(style, kind, ddf_languages.GetText("MenuWhichEpisode"),
                       IsCentred(style), 54, 18);
    }
    SetDrawAlpha(alpha);
}

void DrawSkillPageTitles()
{
    HudStyle *style = skill_style;
    // Only the upper title can be in the HEADER kind. The lower one is always drawn in the TITLE
    // kind, with that kind's own scale, offsets and translucency.
    const int kind = TitleKind(style);
    const TextStyleDefinition &k = style->definition_->text_[kind];
    const TextStyleDefinition &title = style->definition_->text_[kTextStyleTitle];
    const float alpha = GetDrawAlpha();
    // Either both titles are pictures or both are text: if one picture is missing, the other is
    // not used either.
    if (custom_menu_difficulty && menu_image_new_game != nullptr && menu_image_skill != nullptr)
    {
        SetDrawAlpha(k.translucency_);
        // The New Game picture is centred whatever the alignment.
        DrawTitleImage(menu_image_new_game,
                       CentredImageX(menu_image_new_game, k, true, main_menu_page.x_),
                       k.y_offset_ + 14, k);
        SetDrawAlpha(title.translucency_);
        DrawTitleImage(menu_image_skill,
                       CentredImageX(menu_image_skill, title, IsCentred(style), 54),
                       title.y_offset_ + 38, title);
    }
    else
    {
        SetDrawAlpha(k.translucency_);
        WriteTitleText(style, kind, ddf_languages.GetText("MainNewGame"), IsCentred(style), 94,
                       14);
        SetDrawAlpha(title.translucency_);
        WriteTitleText(style, kTextStyleTitle, ddf_languages.GetText("MenuSkill"),
                       IsCentred(style), 54, 38);
    }
    SetDrawAlpha(alpha);
}

void DrawFirstHelpPage()
{
    DrawHelpPicture(help_picture_names[0]);
}

void DrawSecondHelpPage()
{
    DrawHelpPicture(help_picture_names[1]);
}
