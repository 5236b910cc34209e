// The main loop and the frame display.

#include "morv/program/main_loop.h"

#include <algorithm>

#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/controllers.h"
#include "morv/core/frame_requests.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/program_seams.h"
#include "morv/core/program_variables.h"
#include "morv/core/settings.h"
#include "morv/core/system.h"
#include "morv/core/window.h"
#include "morv/data/script_sources.h"
#include "morv/flow/game_flow.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/movie/movie_state.h"
#include "morv/program/test_plan.h"
#include "morv/program/tic_loop.h"
#include "morv/program/title_sequence.h"
#include "morv/render/colourmaps.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/screen_wipe.h"
#include "morv/render/screenshots.h"
#include "morv/rts/rts_tips.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/screens/console_drawing.h"
#include "morv/screens/finale_draw.h"
#include "morv/screens/hud_draw.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/intermission_draw.h"
#include "morv/screens/menu_drawing.h"
#include "morv/screens/menus.h"
#include "morv/screens/save_pages.h"
#include "morv/screens/title_picture.h"
#include "morv/script/coal_vm.h"
#include "morv/script/compat/lua_compat.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/music_switch.h"
#include "morv/world/sound_effects.h"

bool screen_wipe_pending = false;
bool screen_wipe_active = false;

namespace
{
constexpr int kInactiveSleepMilliseconds = 5;

// Commands keep being built during a long run of tics.
void PollTicCommandsStep()
{
    PollTicCommands();
}
}  // namespace

// Order of a tic: the game ticker, the movie ticker, the console ticker, the menu ticker,
// the sound listener update and the music ticker, then the command poll. While a movie plays
// only the movie ticker, the music ticker and the poll do anything.
const TicStep kTicSteps[] = {
    {"GameTicker", GameTicker},
    {"MovieTicker", MovieTicker},
    {"ConsoleTicker", ConsoleTicker},
    {"TickMenus", TickMenus},
    {"TickSavePages", TickSavePages},
    {"UpdateSoundListener", UpdateSoundListener},
    {"UpdateMusicPlayback", UpdateMusicPlayback},
    {"PollTicCommands", PollTicCommandsStep},
};
const int kTicStepCount = static_cast<int>(sizeof(kTicSteps) / sizeof(kTicSteps[0]));

void RunTics(int count)
{
    for (int tic = 0; tic < count; tic++)
    {
        for (int step = 0; step < kTicStepCount; step++)
            kTicSteps[step].run();
    }
}

Image *pause_image = nullptr;

namespace
{
void RecordLayer(const char *name)
{
    if (frame_layer_trace != nullptr)
        frame_layer_trace->push_back(name);
}

// ---- The screen of the game state ------------------------------------------------------

bool draw_menus_this_frame = false;

void DrawTitleScreen()
{
    if (title_image != nullptr)
    {
        DrawTitlePicture(title_image);
        RecordLayer("TitlePicture");
    }
    else
    {
        DrawSolidBox(0, 0, 320, 200, 0x000000FF);
        RecordLayer("TitleBlack");
    }
}

void DrawLevelScreen()
{
    // The console player's palette effect, then the HUD script's "draw_all", which draws the
    // 3D view (hud.render_world), the automap and the status bar.
    UpdatePlayerPaletteEffect();
    if (ShouldUseLuaHud())
        RunLuaDrawAllHook();
    else
        RunCOALDrawAllHook();
    if (save_thumbnail_requested)
    {
        QueueSaveThumbnail();
        RecordLayer("SaveThumbnail");
        save_thumbnail_requested = false;
        draw_menus_this_frame = false;
    }
    DrawHudMessages();  // the debug overlays first, then the messages
    RecordLayer("HudMessages");
    RtsDrawOverlay();
    RecordLayer("RtsOverlay");
}

void DrawGameStateScreen()
{
    draw_menus_this_frame = true;
    switch (game_state)
    {
        case kGameStateTitleScreen:
            DrawTitleScreen();
            break;
        case kGameStateLevel:
            DrawLevelScreen();
            break;
        case kGameStateIntermission:
            IntermissionDraw();
            RecordLayer("Intermission");
            break;
        case kGameStateFinale:
            FinaleDrawer();
            RecordLayer("Finale");
            break;
        default:
            break;
    }
}

// The wipe over the screen just drawn: a running wipe steps (and ends when it is over); a
// requested one captures this frame as its starting picture.
void DrawScreenWipeLayer()
{
    if (screen_wipe_active)
    {
        RecordLayer("ScreenWipe");
        if (DrawScreenWipeStep())
        {
            EndScreenWipe();
            screen_wipe_active = false;
        }
    }
    if (screen_wipe_pending)
    {
        screen_wipe_pending = false;
        screen_wipe_active = true;
        ScheduleScreenWipe(wipe_method);
    }
}

void DrawPausePicture()
{
    if (!paused)
        return;
    if (pause_image == nullptr)
        pause_image = ImageLookup("M_PAUSE", kImageKindGraphic, 0);
    if (pause_image == nullptr)
        return;
    const float w = pause_image->width_ * pause_image->scale_x_;
    const float h = pause_image->height_ * pause_image->scale_y_;
    DrawStretchedImage(160 - w / 2, 10, w, h, pause_image);
    RecordLayer("PausePicture");
}

void DrawMenuLayer()
{
    if (!draw_menus_this_frame || !menu_active)
        return;
    DrawMenus();
    RecordLayer("Menus");
}

void DrawConsoleLayer()
{
    if (playing_movie)
        return;
    if (console_visible || console_wipe_active)
        RecordLayer("Console");
    DrawConsole();
}

void DrawOverlayLayer()
{
    if (!screen_wipe_pending && DrawVideoOverlay())
        RecordLayer("VideoOverlay");
}

void DrawBrightnessLayer()
{
    if (DrawBrightnessQuad())
        RecordLayer("Brightness");
}

void QueueScreenshots()
{
    if (screenshot_requested)
    {
        screenshot_requested = false;
        render_backend->OnFrameFinished([] { TakeScreenshot(true); });
        RecordLayer("Screenshot");
        return;
    }
    if (screenshot_interval > 0 && game_state >= kGameStateLevel)
    {
        KRI_ASSERT(single_tics);
        if (level_time % screenshot_interval == 0)
        {
            render_backend->OnFrameFinished([] { TakeScreenshot(false); });
            RecordLayer("Screenshot");
        }
    }
}

void PollTicCommandsLayer()
{
    PollTicCommands();
}

struct FrameLayer
{
    const char *name;
    void (*draw)();
};

// A playing movie in place of the game state's screen, the wipe, the pause picture and the
// menus.
void DrawMovieOrScreen(void (*draw)())
{
    if (!playing_movie)
        draw();
}

void DrawMovieLayer()
{
    if (!playing_movie)
        return;
    MovieDrawer();
    RecordLayer("Movie");
}

void DrawGameStateLayer() { DrawMovieOrScreen(DrawGameStateScreen); }
void DrawScreenWipeOrMovie() { DrawMovieOrScreen(DrawScreenWipeLayer); }
void DrawPauseOrMovie() { DrawMovieOrScreen(DrawPausePicture); }
void DrawMenusOrMovie() { DrawMovieOrScreen(DrawMenuLayer); }

// The layers of a frame after StartFrame and BeginDrawFrame, in this order. A playing movie
// draws only itself in place of all of them up to the menus, and no console.
const FrameLayer kFrameLayers[] = {
    {"Movie", DrawMovieLayer},
    {"GameStateScreen", DrawGameStateLayer},
    {"ScreenWipe", DrawScreenWipeOrMovie},
    {"PausePicture", DrawPauseOrMovie},
    {"Menus", DrawMenusOrMovie},
    {"PollTicCommands", PollTicCommandsLayer},
    {"Console", DrawConsoleLayer},
    {"VideoOverlay", DrawOverlayLayer},
    {"Brightness", DrawBrightnessLayer},
    {"Screenshots", QueueScreenshots},
};
}  // namespace

std::vector<std::string> *frame_layer_trace = nullptr;

bool DrawVideoOverlay()
{
    if (video_overlay.text_ == "None")
        return false;
    const auto found = overlay_images.find(video_overlay.text_);
    if (found == overlay_images.end() || found->second == 0)
        return false;
    // The overlay's size, asked of GL; the binding the render state knows of is put back.
    GLint width = 0;
    GLint height = 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, found->second);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (width <= 0 || height <= 0)
        return false;
    DrawScreenTexture(0, 0, static_cast<float>(screenwidth), static_cast<float>(screenheight),
                      found->second, kOpacityComplex, 0, 0,
                      static_cast<float>(screenwidth) / width,
                      static_cast<float>(screenheight) / height, GetDrawAlpha());
    return true;
}

bool DrawBrightnessQuad()
{
    const float g = gamma_correction.float_value_;
    if (g == 0)
        return false;
    const int grey = static_cast<int>((g < 0 ? 1 + g : g) * 255.0f);
    const uint32_t level = static_cast<uint32_t>(std::max(0, std::min(grey, 255)));
    const uint32_t alpha = static_cast<uint32_t>(255.0f * GetDrawAlpha()) & 0xFF;
    const PackedColour colour = level << 24 | level << 16 | level << 8 | alpha;
    const int blending = g < 0 ? kBlendingNegativeGamma : kBlendingPositiveGamma;
    StartUnitBatch(false);
    UnitVertex *v = BeginRenderUnit(GL_QUADS, 4, kTextureEnvironmentDisable, 0, kTextureEnvironmentDisable, 0,
                                    0, blending, kPackedColourNone);
    const float corners[4][2] = {{0, 0},
                                 {0, static_cast<float>(screenheight)},
                                 {static_cast<float>(screenwidth), static_cast<float>(screenheight)},
                                 {static_cast<float>(screenwidth), 0}};
    for (int i = 0; i < 4; i++)
    {
        v[i] = {};
        v[i].rgba = colour;
        v[i].position[0] = corners[i][0];
        v[i].position[1] = corners[i][1];
    }
    EndRenderUnit(4);
    FinishUnitBatch();
    return true;
}

void DisplayScreen()
{
    StartFrame();
    BeginDrawFrame();
    for (const FrameLayer &layer : kFrameLayers)
        layer.draw();
    FinishFrame();
}

namespace
{
// The routine behind the TriggerScreenWipe seam (core/program_seams.h).
void TriggerScreenWipeRoutine()
{
    // Without a window (tests of the game flow) there is no picture to wipe from.
    if (game_state == kGameStateNothing || wipe_method == 0 || sdl_window == nullptr)
        return;
    screen_wipe_pending = true;
    DisplayScreen();
}
}  // namespace

void BindMainLoopSeams()
{
    program_seams.trigger_screen_wipe = TriggerScreenWipeRoutine;
}

void RunMainLoopPass()
{
    PumpEvents();
    // A test plan runs on without the window's focus: other windows may take it.
    if ((app_state & kApplicationActive) || test_plan_active)
    {
        RunTestPlanPass();
        if (app_state & kApplicationQuit)
            return;
        DoBigGameStuff();  // pending game actions, between frames
        if (ShouldTestPlanDrawFrame())
            DisplayScreen();
        else
            PollTicCommands();  // the frame's input layer, without the frame
        if (!IsTestPlanHoldingTics())
            RunTics(GetTicsToRun());
        RenderPacedAudioPass();
        return;
    }
    if (busy_wait.value_ == 0)
        SleepMilliseconds(kInactiveSleepMilliseconds);
}

void RunMainLoop()
{
    while (!(app_state & kApplicationQuit))
        RunMainLoopPass();
}
