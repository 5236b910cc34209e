// The title sequence and the start-up screen.

#include "morv/program/title_sequence.h"

#include <memory>

#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/configuration.h"
#include "morv/core/game_settings.h"
#include "morv/core/program_seams.h"
#include "morv/core/program_variables.h"
#include "morv/core/startup_messages.h"
#include "morv/core/window.h"
#include "morv/data/wad_directory.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/movie/movie_state.h"
#include "morv/program/main_loop.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_text.h"
#include "morv/screens/menu_messages.h"
#include "morv/screens/title_picture.h"
#include "morv/sound/music_switch.h"

Image *startup_title_image = nullptr;
Image *title_image = nullptr;
int title_page = kTitlePageRestart;
int title_game = 0;
int title_countdown = 0;

namespace
{
constexpr int kBlackTitleTics = 35;
constexpr size_t kStartupLineLength = 32;
constexpr size_t kStartupLineShown = 29;

std::unique_ptr<Image> owned_backdrop;

GameDefinition *CurrentTitleGame()
{
    GameDefinition *g = (title_game >= 0 && title_game < game_definitions.Count())
                            ? game_definitions.At(title_game)
                            : nullptr;
    KRI_ASSERT(g);
    return g;
}

void MoveToNextTitleGame()
{
    title_page = 0;
    title_game = (title_game + 1) % game_definitions.Count();
}

// The lump that tells whether a game's maps are loaded: the first map's level lump, or with
// `level_lump` false the first map's name itself.
std::string FirstMapLump(const GameDefinition &g, bool level_lump)
{
    if (level_lump)
    {
        const LevelDefinition *level = level_definitions.FindByName(g.first_map_.c_str());
        if (level != nullptr)
            return level->lump_;
    }
    return g.first_map_;
}

// One step of the rule; the picture when the step found one, else null.
Image *TitleStep(bool level_lump)
{
    GameDefinition *g = CurrentTitleGame();
    if (title_page < 0 || title_page >= static_cast<int>(g->title_pictures_.size()))
    {
        MoveToNextTitleGame();
        return nullptr;
    }
    if (title_page == 0 && !g->first_map_.empty() &&
        CheckLumpNumberForName(FirstMapLump(*g, level_lump)) == -1)
    {
        MoveToNextTitleGame();
        return nullptr;
    }
    Image *picture = ImageLookup(g->title_pictures_[title_page].c_str(), kImageKindGraphic,
                                 kLookupNullIfMissing);
    if (picture == nullptr)
        title_page++;
    return picture;
}

void ResetTitleSteps()
{
    title_page = kTitlePageRestart;
    title_game = game_definitions.Count() - 1;
}

Image *SearchTitlePicture(bool level_lump)
{
    if (game_definitions.Count() == 0)
        return nullptr;  // nothing to step through (a data set without games)
    ResetTitleSteps();
    Image *found = nullptr;
    for (int step = 0; step < kTitleSteps && found == nullptr; step++)
        found = TitleStep(level_lump);
    ResetTitleSteps();
    return found;
}

// A grey twin of a picture sharing its source: the menus draw it behind their pages.
Image *MakeGreyCopy(const Image &picture)
{
    owned_backdrop.reset(NewImageRecordCopy(picture));
    owned_backdrop->grayscale_ = 1;
    return owned_backdrop.get();
}
}  // namespace

std::string StartupLineText(const std::string &line)
{
    if (line.size() <= kStartupLineLength)
        return line;
    return line.substr(0, kStartupLineShown) + "...";
}

void DrawStartupScreen(const std::list<std::string> &lines)
{
    // Before the window exists (and in tests without one) there is nothing to draw on.
    if (sdl_window == nullptr)
        return;
    StartFrame();
    BeginDrawFrame();
    if (startup_title_image != nullptr)
    {
        DrawTitlePicture(startup_title_image);
        DrawSolidBox(25, 25, 295, 175, 0x000000FF);  // alpha from the drawing state
    }
    int i = 0;
    for (const std::string &line : lines)
        DrawText(26, 26 + 10 * i++, StartupLineText(line).c_str());
    DrawVideoOverlay();
    DrawBrightnessQuad();
    FinishFrame();
}

namespace
{
// The routines behind the title sequence's seams (core/program_seams.h).
void FindStartupTitlePictureRoutine()
{
    startup_title_image = SearchTitlePicture(true);
}

void BeginTitleSequenceRoutine()
{
    title_countdown = 1;
    game_action = kGameActionNothing;
    game_state = kGameStateTitleScreen;
    paused = false;
    AdvanceTitlePage();
}

void TitleSequenceTickerRoutine()
{
    if (title_countdown <= 0)
        return;
    if (--title_countdown == 0)
        AdvanceTitlePage();
}
}  // namespace

void BindTitleSequenceSeams()
{
    program_seams.draw_startup_screen = DrawStartupScreen;
    program_seams.find_startup_title_picture = FindStartupTitlePictureRoutine;
    program_seams.begin_title_sequence = BeginTitleSequenceRoutine;
    program_seams.title_sequence_ticker = TitleSequenceTickerRoutine;
}

void MakeMenuBackdrop()
{
    Image *picture = SearchTitlePicture(false);
    if (picture == nullptr)
        picture = startup_title_image;
    menu_backdrop = picture != nullptr ? MakeGreyCopy(*picture) : nullptr;
    if (menu_backdrop == nullptr)
        owned_backdrop.reset();
}

void FindStartupTitlePictures()
{
    FindStartupTitlePictureRoutine();
    MakeMenuBackdrop();
}

void AdvanceTitlePage()
{
    title_page++;
    for (int pass = 0; pass < kTitleSteps && game_definitions.Count() > 0; pass++)
    {
        GameDefinition *g = CurrentTitleGame();
        if (!g->title_movie_.empty() && !g->movie_played_)
        {
            // Unless skip_intros is set the title movie plays; either way it counts as played.
            // The next page is chosen at once but waits, as its music does, until the movie
            // has ended.
            g->movie_played_ = true;
            if (skip_intros.value_ == 0)
                PlayMovie(g->title_movie_);
            continue;
        }
        if (config_outdated && startup_messages.empty())
        {
            ShowMenuMessage(ddf_languages.GetText("OldConfig"), nullptr, false);
            config_outdated = false;
        }
        Image *picture = TitleStep(true);
        if (picture == nullptr)
            continue;
        title_image = picture;
        // On a game's first page its title music starts, not looping.
        if (title_page == 0 && g->title_music_ > 0)
            ChangeMusic(g->title_music_, false);
        title_countdown = g->title_time_;
        return;
    }
    title_image = nullptr;
    title_countdown = kBlackTitleTics;
}
